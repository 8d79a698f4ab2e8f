#!/bin/sh
# Configures and builds the project into build/ (extra arguments go to cmake).
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja "$@" >/dev/null
cmake --build build
