#!/bin/sh
# Installs every Debian package that building, testing and running the project need.
# Idempotent and quiet when everything is present. Run as root.
set -eu

PACKAGES="
build-essential cmake ninja-build pkg-config git dpkg-dev file clang-format
libgtest-dev libgmock-dev libbenchmark-dev
python3 python3-pil libjpeg-turbo-progs
duktape-dev libcpp-httplib-dev nginx wrk
libpng-dev zlib1g-dev libjpeg62-turbo-dev libtiff-dev
libfreetype-dev libfontconfig-dev fontconfig
fonts-liberation fonts-dejavu-core fonts-wqy-zenhei fonts-symbola
qt6-base-dev
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing packages:$missing" >&2
    echo "install-deps: run this script as root to install them" >&2
    exit 1
fi

echo "install-deps: installing$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# shellcheck disable=SC2086
apt-get install -y -qq --no-install-recommends $missing >/dev/null
