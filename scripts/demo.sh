#!/bin/sh
# The main job: builds everything, registers the server library in a private
# registry under build/, and serves the example pages. Open the address it
# prints; stop it with Ctrl-C. PORT picks another port; extra arguments go
# to pagehost serve (--threads N, --timeout S, ...).
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
sh scripts/build.sh
export QVCOM_REGISTRY="$PWD/build/registry"
./build/bin/qvreg build/lib/libqvImage.so
mkdir -p out
./build/bin/pagehost run examples/chart.asp > out/chart.jpg
echo "Wrote $PWD/out/chart.jpg"
echo "Serving the examples: open http://127.0.0.1:${PORT:-8080}/index.html"
exec ./build/bin/pagehost serve examples --port "${PORT:-8080}" "$@"
