#!/bin/sh
# The hostile clients of bench/hostile_clients.py against nginx (the shipped
# site) in front of one `pagehost serve`, all on loopback addresses.
#
#   sh bench/hostile_behind_nginx.sh [BUILD_DIR] [--short]   (default build/; needs nginx)
set -eu
cd "$(dirname "$0")/.."
. bench/serving_setup.sh
begin_serving "${1:-build}"
shift || true
python3 bench/hostile_clients.py --make-site "$work/site"
start_pagehost pagehost "$work/site" --timeout 2
start_nginx "$port"
echo "nginx on 127.0.0.1:$nginx_port in front of pagehost on port $port ($(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg))"
python3 bench/hostile_clients.py --target "127.0.0.1:$nginx_port" --pid "$pid" "$@"
