#!/bin/sh
# Load on the chart page: wrk against one pagehost instance directly, then
# against nginx (the shipped site, packaging/nginx/qvimage.conf) in front of two
# instances, all on this machine and on loopback addresses. Prints requests per
# second, non-2xx answers, socket errors, the 99th percentile of latency and
# each instance's resident memory before and after.
#
#   sh bench/load_chart.sh [BUILD_DIR]        (default build/; needs nginx and wrk)
#
# DURATION (default 30s), CONNECTIONS (default 64) and TIMEOUT (default 10s,
# pagehost's own time limit of a page; wrk's default of 2 s would count slower
# answers as socket errors and leave them out of the latency) change the run.
set -eu
cd "$(dirname "$0")/.."
duration=${DURATION:-30s}
connections=${CONNECTIONS:-64}
timeout=${TIMEOUT:-10s}
for program in nginx wrk python3; do
    command -v "$program" >/dev/null || [ -x "/usr/sbin/$program" ] || {
        echo "load_chart: $program is missing (sh scripts/install-deps.sh installs it)" >&2
        exit 1
    }
done

. bench/serving_setup.sh
begin_serving "${1:-build}"

rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

# Runs wrk on URL and prints one line of figures.
load() {
    label=$1
    url=$2
    wrk -t2 -c"$connections" -d"$duration" --timeout "$timeout" --latency "$url" >"$work/wrk.txt"
    awk -v label="$label" '
        /Requests\/sec:/ { rps = $2 }
        /Non-2xx or 3xx responses:/ { non2xx = $5 }
        /Socket errors:/ { sockets = $0; sub(/.*Socket errors: /, "", sockets) }
        $1 == "99%" { p99 = $2 }
        / requests in / { total = $1 }
        END {
            printf "%-22s %8s requests  %9s req/s  non-2xx %s  socket errors %s  p99 %s\n",
                   label, total, rps, (non2xx == "" ? 0 : non2xx),
                   (sockets == "" ? "none" : sockets), p99
        }' "$work/wrk.txt"
}

start_pagehost first examples
first_pid=$pid
first_port=$port
start_pagehost second examples
second_pid=$pid
second_port=$port

start_nginx "$first_port" "$second_port"

echo "wrk -t2 -c$connections -d$duration --timeout $timeout --latency on /chart.asp ($(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg))"
echo "memory at start: first instance $(rss_kib "$first_pid") KiB, second $(rss_kib "$second_pid") KiB"
load "direct (one instance)" "http://127.0.0.1:$first_port/chart.asp"
echo "memory after direct: first instance $(rss_kib "$first_pid") KiB"
load "nginx (two instances)" "http://127.0.0.1:$nginx_port/chart.asp"
echo "memory at end: first instance $(rss_kib "$first_pid") KiB, second $(rss_kib "$second_pid") KiB"
# The time pagehost itself spent on each page, from the request logs' last field.
sed -n 's/.*"GET \/chart.asp[^"]*" 200 [0-9]* \([0-9.]*\)ms$/\1/p' "$work/first.log" "$work/second.log" |
    sort -n | awk '{ t[NR] = $1 } END {
        p99 = int(NR * 0.99)
        if (p99 < 1) p99 = 1
        if (NR) printf "time in pagehost per page: median %.1f ms, p99 %.1f ms (%d pages)\n",
                       t[int((NR + 1) / 2)], t[p99], NR }'
