# What the window tests of a first start share, beside desktop_session.sh:
# a content server and the looks at the panorama a person takes. Source it
# after desktop_session.sh, with $work, $window, $ready, $probe and
# $orvanta set where the functions need them; it gives:
#   start_nginx | stop_nginx     nginx on $port (a free loopback port, chosen
#                                here) serving $work/content, its access log
#                                one line a request with the Range header;
#                                stopped at exit
#   press TEXT [S]               clicks the engine's dialog button with that text
#   areas | wait_areas N         the offline areas recorded (sqlite3)
#   terrain_loaded N             waits until one more viewpoint's terrain than N was loaded
#   ready_after XDOTOOL-ARGS     the ready report's sequence once the view settled after the input
#   labelled                     the last ready report names labels in the window (printed)
#   look_for_labels              zooms out, looks up, turns left, until labelled

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/nginx/logs"
cat >"$work/nginx/nginx.conf" <<CONF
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
CONF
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
stop_more() { stop_nginx; }

# Clicks the engine's dialog button with that text once it is drawn.
press() {
    local at
    at=$(python3 "$here/ui_probe.py" center "$probe" "engine:$1" "${2:-60}") ||
        fail "no button \"$1\" (drawn: $(python3 "$here/ui_probe.py" names "$probe" | tr '\n' '|'))"
    # shellcheck disable=SC2086
    xdotool mousemove --window "$window" $at click 1
    settle
    xdotool mousemove --window "$window" 1000 560
}
areas() {
    local store
    store=$(find "$work/data" -name offlinedata.areas | head -1)
    [ -n "$store" ] || { echo 0; return; }
    sqlite3 "$store" 'SELECT count(*) FROM offlineareas;'
}

wait_areas() {
    for _ in $(seq 1200); do
        [ "$(areas)" = "$1" ] && return 0
        kill -0 "$orvanta" 2>/dev/null || return 1
        sleep 0.5
    done
    return 1
}
# The settled view after what a person does (xdotool arguments): the ready
# report once the view came to rest (the window reports a settled view after
# input; a slow display may report between the key presses).
ready_after() {
    local last=0 next
    [ -f "$ready" ] && last=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["sequence"])' "$ready")
    xdotool "$@"
    last=$(wait_ready "$last" 600) || return 1
    while next=$(wait_ready "$last" 2); do last=$next; done
    echo "$last"
}

# Looks around as a person does for the summits' names: zooms out (at the
# start the high peaks stand above the label band), looks up when that is
# not enough (from Kala Patthar Everest stands about 19 degrees above the
# eye, still inside the band when zoomed out), then turns to the left step
# by step, at most once round, until the settled view is labelled.
look_for_labels() {
    ready_after mousemove --window "$window" 512 300 click --repeat 12 --delay 40 5 >/dev/null ||
        return 1
    labelled && return 0
    ready_after key --delay 40 Up Up Up >/dev/null || return 1
    for _ in $(seq 12); do
        labelled && return 0
        ready_after key --delay 40 Left Left Left Left >/dev/null || return 1
    done
    labelled
}

# Waits until the terrain of one more viewpoint was loaded than $1.
terrain_loaded() {
    for _ in $(seq 1200); do
        (( $(grep -c 'dem loading finished' "$work/log") > $1 )) && return 0
        kill -0 "$orvanta" 2>/dev/null || return 1
        sleep 0.5
    done
    return 1
}

# The last ready report names peak labels inside the window (printed).
labelled() {
    python3 - "$ready" <<'PY'
import json, sys
report = json.load(open(sys.argv[1]))
labels = [l["name"] for l in report["labels"]
          if 0 <= l["x"] < report["width"] and 0 <= l["y"] < report["height"]]
print("labels:", labels)
sys.exit(0 if labels else 1)
PY
}
