# A content server for the window tests: nginx on a free loopback port over
# $work/content (a tree that orvanta-tilebuild wrote). Source it after desktop_session.sh, with $work set and
# fail() defined; it gives:
#   content_server               $port (a free loopback port) and the nginx
#                                configuration in $work/nginx, access log
#                                '$request "$http_range" $status $bytes'
#   start_nginx / stop_nginx     starts it and waits until status.json answers / stops it
#   start_staller / stop_staller a server on $port that takes connections and
#                                never answers them
# stop_content_servers stops both; call it from stop_more.

content_server() {
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    mkdir -p "$work/nginx/logs"
    cat >"$work/nginx/nginx.conf" <<EOF
daemon off;
worker_processes 1;
pid nginx.pid;
error_log logs/error.log warn;
events { worker_connections 64; }
http {
    log_format dl '\$request "\$http_range" \$status \$body_bytes_sent';
    access_log logs/access.log dl;
    client_body_temp_path body; proxy_temp_path proxy; fastcgi_temp_path fcgi;
    uwsgi_temp_path uwsgi; scgi_temp_path scgi;
    types { application/json json; application/octet-stream ovtiles; }
    default_type application/octet-stream;
    server { listen 127.0.0.1:$port; root $work/content; }
}
EOF
}

nginx_pid=
start_nginx() {
    /usr/sbin/nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/logs/stderr.log" &
    nginx_pid=$!
    for _ in $(seq 100); do
        curl -sf "http://127.0.0.1:$port/status.json" >/dev/null && return 0
        sleep 0.1
    done
    fail "nginx did not start"
}
stop_nginx() {
    [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
    nginx_pid=
}

staller_pid=
start_staller() {
    python3 - "$port" "$work/staller.ready" <<'PY' &
import socket, sys
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", int(sys.argv[1])))
server.listen(64)
open(sys.argv[2], "w").close()
held = []
while True:
    held.append(server.accept()[0])  # read nothing, answer nothing
PY
    staller_pid=$!
    for _ in $(seq 100); do
        [ -f "$work/staller.ready" ] && return 0
        sleep 0.1
    done
    fail "the stalling server did not start"
}
stop_staller() {
    [ -n "$staller_pid" ] && kill "$staller_pid" 2>/dev/null && wait "$staller_pid" 2>/dev/null
    staller_pid=
    rm -f "$work/staller.ready"
}

stop_content_servers() { stop_nginx; stop_staller; }
