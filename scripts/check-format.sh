#!/bin/sh
# Checks that the C++ sources are formatted as .clang-format says: lists the
# files that are not and fails if there are any. With --fix it formats them.
#   sh scripts/check-format.sh          check (the ctest test "format" runs this)
#   sh scripts/check-format.sh --fix    format every source file in place
set -eu
cd "$(dirname "$0")/.."

fix=false
case "${1-}" in
--fix) fix=true ;;
"") ;;
*) echo "usage: sh scripts/check-format.sh [--fix]" >&2; exit 2 ;;
esac

# Other versions of clang-format lay the same code out differently.
CLANG_FORMAT=${CLANG_FORMAT:-clang-format}
version=$("$CLANG_FORMAT" --version 2>/dev/null | sed -n 's/.*clang-format version \([0-9]*\)\..*/\1/p') || true
if [ "$version" != 14 ]; then
    echo "check-format: needs clang-format 14 (Debian 12's clang-format; scripts/install-deps.sh" \
         "installs it), found '${version:-none}'" >&2
    exit 1
fi

if [ ! -f .clang-format ]; then
    echo "check-format: no .clang-format in $(pwd)" >&2
    exit 1
fi

# The tracked sources and new ones not yet added; outside a git checkout,
# every source below the folder but the build trees.
list_sources() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' |
            while read -r file; do [ ! -f "$file" ] || echo "$file"; done
    else
        find . -path './build*' -prune -o -path ./out -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print |
            sed 's|^\./||'
    fi
}

if $fix; then
    list_sources | xargs -r "$CLANG_FORMAT" -i --style=file
    exit 0
fi

output=$(list_sources | xargs -r "$CLANG_FORMAT" --dry-run --style=file 2>&1) || {
    printf '%s\n' "$output" >&2
    echo "check-format: clang-format failed" >&2
    exit 1
}
unformatted=$(printf '%s\n' "$output" |
    sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
if [ -n "$unformatted" ]; then
    echo "check-format: not formatted as .clang-format says (sh scripts/check-format.sh --fix formats them):"
    printf '%s\n' "$unformatted" | sed 's/^/  /'
    exit 1
fi
echo "check-format: every source file is formatted"
