#!/bin/sh
# install.sh and uninstall.sh of the build tree against a private registry:
# each run twice, once from another directory and once from their own, as
# setup runs them.
set -eu
bin=$(cd "$1" && pwd -P)
library="$(cd "$bin/../lib" && pwd -P)/libqvImage.so"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QVCOM_REGISTRY="$work/registry"

fail() { echo "FAIL: $*" >&2; exit 1; }
registered() { [ -f "$QVCOM_REGISTRY" ] && grep -qF "$library" "$QVCOM_REGISTRY"; }

cd "$work"
out=$(sh "$bin/install.sh" --no-packages 2>&1) || fail "install.sh: $out"
echo "$out" | grep -q "is registered" || fail "install.sh did not say what it did: $out"
registered || fail "install.sh left the library out of the registry"
out=$(cd "$bin" && sh install.sh --no-packages 2>&1) || fail "install.sh, second run: $out"
registered || fail "the second install.sh lost the registration"

out=$(sh "$bin/uninstall.sh" 2>&1) || fail "uninstall.sh: $out"
echo "$out" | grep -q "no longer registered" || fail "uninstall.sh did not say what it did: $out"
registered && fail "uninstall.sh left the library in the registry"
out=$(cd "$bin" && sh uninstall.sh 2>&1) || fail "uninstall.sh, second run: $out"

if sh "$bin/install.sh" --no-such-option >/dev/null 2>&1; then
    fail "install.sh accepted an unknown option"
fi
echo "install.sh and uninstall.sh: registered, re-registered, unregistered twice"
