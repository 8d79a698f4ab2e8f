#!/bin/sh
# The Debian package works without the build tree. Makes the package from
# this build (cpack -G DEB), checks its files and that its Depends name the
# package of every library its programs link, extracts it into a temporary
# root, registers the server library from there in a temporary registry, and
# with the source and build folders hidden (a private mount namespace, where
# one can be had) and the loader watched: draws the chart page with the root's
# page host, the same picture as the build tree draws, and runs a program
# built against the root's CMake package.
#
#   sh deb_package_test.sh BUILD_DIR SOURCE_DIR VERSION
set -eu

build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "deb_package_test: $*" >&2
    exit 1
}

# The package and what it holds. cpack writes the list of the files it
# staged over build/install_manifest.txt, the list of what `cmake --install`
# put in place: that one is kept.
manifest="$build/install_manifest.txt"
[ ! -f "$manifest" ] || cp -p "$manifest" "$work/install_manifest.txt"
packed=yes
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1 || packed=no
if [ -f "$work/install_manifest.txt" ]; then
    mv "$work/install_manifest.txt" "$manifest"
else
    rm -f "$manifest"
fi
[ "$packed" = yes ] || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb="$work/pkg/qvimage_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "cpack made no $deb: $(ls "$work/pkg")"
root="$work/root"
dpkg-deb -x "$deb" "$root"

expected="bin/qvreg bin/pagehost bin/install.sh bin/uninstall.sh
lib/libqvImage.so lib/libqvcom.so include/qvcom/runtime.h include/qvImage/IqvImageObject.h
lib/pkgconfig/qvcom.pc lib/cmake/qvcom/qvcomConfig.cmake lib/cmake/qvcom/qvcomConfigVersion.cmake
share/qvImage/fonts.conf share/qvImage/examples/chart.asp"
for program in setup imagedemo; do
    [ -x "$build/bin/$program" ] && expected="$expected bin/$program"
done
for f in $expected; do
    [ -e "$root/usr/$f" ] || fail "the package lacks /usr/$f"
done
[ -z "$(find "$root" -mindepth 1 -maxdepth 1 ! -name usr)" ] || fail "the package installs outside /usr"

# Depends: the fonts and the package of every library a packaged file links.
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
for p in fontconfig fonts-liberation fonts-dejavu-core fonts-wqy-zenhei; do
    echo "$depends" | grep -qx "$p" || fail "Depends lacks $p: $(dpkg-deb -f "$deb" Depends)"
done
find "$root/usr/bin" "$root/usr/lib" -type f | while read -r file; do
    head -c 4 "$file" | grep -q ELF || continue
    for lib in $(objdump -p "$file" | awk '$1 == "NEEDED" { print $2 }'); do
        path=$(ldd "$file" | awk -v lib="$lib" '$1 == lib { print $3 } $1 ~ "/" lib "$" { print $1 }')
        [ -n "$path" ] && [ "$path" != "not" ] || fail "$file: $lib is not found"
        case $path in "$root"/*) continue ;; esac
        owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null) ||
            fail "$file: no package holds $path"
        owner=${owner%%:*}
        echo "$depends" | grep -qx "$owner" || fail "$file links $lib of $owner, which Depends lacks"
    done
done

export QVCOM_REGISTRY="$work/registry"
"$root/usr/bin/qvreg" "$root/usr/lib/libqvImage.so" >/dev/null

# Runs a command with the source and build folders out of sight and the
# loader's record in $work/loaded.*.
mkdir "$work/empty"
if unshare -m true 2>/dev/null; then
    namespace="unshare -m"
elif unshare -rm true 2>/dev/null; then
    namespace="unshare -rm"
else
    namespace=""
    echo "deb_package_test: no mount namespace here; the build tree stays visible" >&2
fi
isolated() {
    if [ -n "$namespace" ]; then
        $namespace sh -c 'mount --bind "$1" "$2" && mount --bind "$1" "$3" && shift 3 &&
                          LD_DEBUG=files LD_DEBUG_OUTPUT="$0" exec "$@"' \
            "$work/loaded" "$work/empty" "$build" "$source" "$@"
    else
        LD_DEBUG=files LD_DEBUG_OUTPUT="$work/loaded" "$@"
    fi
}

isolated "$root/usr/bin/pagehost" run "$root/usr/share/qvImage/examples/chart.asp" --query format=bmp \
    >"$work/chart.bmp" || fail "the packaged pagehost failed on chart.asp"
bmp_number() {
    od -An -t d4 -j "$1" -N 4 "$work/chart.bmp" | tr -d ' '
}
[ "$(head -c 2 "$work/chart.bmp")" = BM ] || fail "chart.asp did not send a BMP"
[ "$(bmp_number 2)" = "$(wc -c <"$work/chart.bmp")" ] || fail "the BMP's size field is not its length"
size="$(bmp_number 18) x $(bmp_number 22)"
[ "$size" = "400 x 300" ] || [ "$size" = "400 x -300" ] || fail "the chart is $size, not 400 x 300"

QVCOM_REGISTRY="$work/build-registry" "$build/bin/qvreg" "$build/lib/libqvImage.so" >/dev/null
QVCOM_REGISTRY="$work/build-registry" "$build/bin/pagehost" run "$source/examples/chart.asp" \
    --query format=bmp >"$work/build-chart.bmp"
cmp -s "$work/chart.bmp" "$work/build-chart.bmp" ||
    fail "the package draws the chart otherwise than the build tree (fonts.conf not found?)"

# find_package(qvcom) and pkg-config against the root.
cmake -S "$source/tests/package/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$root/usr" \
    >"$work/consumer.log" 2>&1 && cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1 ||
    { cat "$work/consumer.log" >&2; fail "a program using find_package(qvcom) did not build"; }
grep -qx "qvcom_DIR:PATH=$root/usr/lib/cmake/qvcom" "$work/consumer/CMakeCache.txt" ||
    fail "find_package(qvcom) did not find the package's files"
[ "$(isolated "$work/consumer/consumer")" = "64 x 32" ] || fail "the program using the runtime failed"
pc() {
    PKG_CONFIG_PATH="$root/usr/lib/pkgconfig" pkg-config "$@" qvcom
}
[ "$(cd "$(pc --variable=includedir)" && pwd)" = "$root/usr/include" ] &&
    [ "$(cd "$(pc --variable=libdir)" && pwd)" = "$root/usr/lib" ] && pc --libs | grep -q -- -lqvcom ||
    fail "pkg-config qvcom gives $(pc --cflags --libs)"

# Everything the runs loaded came from the root or the system.
loaded=$(cat "$work"/loaded.*)
for lib in libqvcom.so libqvImage.so; do
    echo "$loaded" | grep -q "calling init: $root/usr/lib/$lib" || fail "$lib was not loaded from the package"
done
if echo "$loaded" | grep -F -e "$build" -e "$source"; then
    fail "the lines above loaded from the build or source folder"
fi
echo "deb_package_test: $(basename "$deb") works on its own"
