# Sourced by the bench scripts that serve pages: a private folder, the build's
# library registered in a registry of its own, pagehost instances and nginx with
# the shipped site (packaging/nginx/qvimage.conf) in front of them, all on this
# machine and on loopback addresses, all stopped and removed at the end.
#
#   begin_serving BUILD_DIR              sets work; registers BUILD_DIR's library
#   start_pagehost NAME SITE [OPTION ...] sets port and pid; the log is $work/NAME.log
#   start_nginx PORT [PORT ...]          sets nginx_port

begin_serving() {
    build=$(cd "$1" && pwd)
    work=$(mktemp -d)
    pids=""
    trap end_serving EXIT INT TERM
    export QVCOM_REGISTRY="$work/registry"
    "$build/bin/qvreg" "$build/lib/libqvImage.so" >/dev/null
}

end_serving() {
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}

start_pagehost() {
    name=$1
    site=$2
    shift 2
    "$build/bin/pagehost" serve "$site" --port 0 "$@" >"$work/$name.out" 2>"$work/$name.log" &
    pid=$!
    pids="$pids $pid"
    port=""
    for _ in $(seq 100); do
        port=$(sed -n 's/^Serving .*:\([0-9]*\)\/$/\1/p' "$work/$name.out")
        [ -n "$port" ] && return 0
        sleep 0.1
    done
    echo "pagehost did not start: $(cat "$work/$name.log")" >&2
    exit 1
}

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

start_nginx() {
    upstreams=""
    for instance_port in "$@"; do
        upstreams="$upstreams server 127.0.0.1:$instance_port \\1;"
    done
    nginx_port=$(free_port)
    sed -e "s/server 127.0.0.1:8080 \([^;]*\);/$upstreams/" \
        -e "s/listen 80;/listen 127.0.0.1:$nginx_port;/" \
        -e "/listen \[::\]:80;/d" packaging/nginx/qvimage.conf >"$work/site.conf"
    user=""
    [ "$(id -u)" -eq 0 ] && user="user root root;"
    cat >"$work/nginx.conf" <<EOF
$user
worker_processes auto;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path $work/body;
    proxy_temp_path $work/proxy;
    fastcgi_temp_path $work/fastcgi;
    uwsgi_temp_path $work/uwsgi;
    scgi_temp_path $work/scgi;
    include $work/site.conf;
}
EOF
    nginx=$(command -v nginx || echo /usr/sbin/nginx)
    "$nginx" -p "$work" -c "$work/nginx.conf" -e "$work/error.log" -g "daemon off;" &
    pids="$pids $!"
    for _ in $(seq 100); do
        python3 -c "import socket; socket.create_connection(('127.0.0.1', $nginx_port), 1)" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "nginx did not start: $(cat "$work/error.log")" >&2
    exit 1
}
