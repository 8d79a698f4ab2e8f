#!/bin/sh
# The hostile clients of bench/hostile_clients.py against nginx (the shipped
# site) in front of one `pagehost serve`, all on loopback addresses.
#
#   sh bench/hostile_behind_nginx.sh [BUILD_DIR] [--short]   (default build/; needs nginx)
set -eu
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
shift || true
work=$(mktemp -d)
pids=""
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

export QVCOM_REGISTRY="$work/registry"
"$build/bin/qvreg" "$build/lib/libqvImage.so" >/dev/null
python3 bench/hostile_clients.py --make-site "$work/site"
"$build/bin/pagehost" serve "$work/site" --port 0 --timeout 2 >"$work/pagehost.out" 2>"$work/pagehost.log" &
pagehost_pid=$!
pids="$pids $pagehost_pid"
port=""
for _ in $(seq 100); do
    port=$(sed -n 's/^Serving .*:\([0-9]*\)\/$/\1/p' "$work/pagehost.out")
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { echo "hostile_behind_nginx: pagehost did not start" >&2; exit 1; }

. bench/nginx_front.sh
start_nginx "$work" "$port"
echo "nginx on 127.0.0.1:$nginx_port in front of pagehost on port $port ($(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg))"
python3 bench/hostile_clients.py --target "127.0.0.1:$nginx_port" --pid "$pagehost_pid" "$@"
