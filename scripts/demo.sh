#!/bin/sh
# The main job: builds everything, registers the server library in a private
# registry under build/, runs the example page and writes its picture.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
sh scripts/build.sh
export QVCOM_REGISTRY="$PWD/build/registry"
./build/bin/qvreg build/lib/libqvImage.so
mkdir -p out
./build/bin/pagehost run examples/picture.asp > out/picture.bmp
echo "Wrote $PWD/out/picture.bmp"
