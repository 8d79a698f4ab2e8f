# Sourced by the bench scripts: nginx with the shipped site
# (packaging/nginx/qvimage.conf) in front of pagehost instances on this
# machine, on loopback addresses, with every file of its own in WORK.
#
#   start_nginx WORK PORT [PORT ...]   sets nginx_port and adds nginx to $pids

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

start_nginx() {
    nginx_work=$1
    shift
    upstreams=""
    for instance_port in "$@"; do
        upstreams="$upstreams server 127.0.0.1:$instance_port \\1;"
    done
    nginx_port=$(free_port)
    sed -e "s/server 127.0.0.1:8080 \([^;]*\);/$upstreams/" \
        -e "s/listen 80;/listen 127.0.0.1:$nginx_port;/" \
        -e "/listen \[::\]:80;/d" packaging/nginx/qvimage.conf >"$nginx_work/site.conf"
    user=""
    [ "$(id -u)" -eq 0 ] && user="user root root;"
    cat >"$nginx_work/nginx.conf" <<EOF
$user
worker_processes auto;
pid $nginx_work/nginx.pid;
error_log $nginx_work/error.log;
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path $nginx_work/body;
    proxy_temp_path $nginx_work/proxy;
    fastcgi_temp_path $nginx_work/fastcgi;
    uwsgi_temp_path $nginx_work/uwsgi;
    scgi_temp_path $nginx_work/scgi;
    include $nginx_work/site.conf;
}
EOF
    nginx=$(command -v nginx || echo /usr/sbin/nginx)
    "$nginx" -p "$nginx_work" -c "$nginx_work/nginx.conf" -e "$nginx_work/error.log" -g "daemon off;" &
    pids="$pids $!"
    for _ in $(seq 100); do
        python3 -c "import socket; socket.create_connection(('127.0.0.1', $nginx_port), 1)" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "nginx did not start: $(cat "$nginx_work/error.log")" >&2
    exit 1
}
