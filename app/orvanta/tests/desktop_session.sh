# What the window tests share. Source it after setting $work (and $tilebuild
# for build_stores); define fail() or call fresh_work. It gives:
#   fresh_work [LOG...]          an empty $work, and a fail() that prints its message
#                                and the last 40 lines of each LOG in $work (default:
#                                log), then ends the test
#   skip REASON, skip_machine REASON   the skips of testsupport/skip.sh
#   require_tools TOOL...        skips (77) when one is not installed
#   require_data FILE...         skips (77) when the shared data is absent
#   require_khumbu               $dem and $peaks of the Khumbu (Gokyo Ri, Everest), required
#   require_liechtenstein [FILE...]  $dem and $peaks of Liechtenstein (Vaduz), required
#                                with the shared FILEs
#   build_stores ARG...          orvanta-tilebuild ARGs into $work/content and $work/stores
#   desktop_session              XDG folders in $work, software GL and an Xvfb
#                                display of its own; the PIDs in pids are
#                                stopped at exit, then stop_more if defined
#   wait_until SECONDS CMD...    runs CMD every 0.2 s until it succeeds; false when it did
#                                not within SECONDS times the test time scale
#                                (ORVANTA_TEST_TIME_SCALE, as the C++ tests' waits)
#   scaled SECONDS               SECONDS times the test time scale (testsupport/time_scale.sh)
#   start_window LINK WxH [ARG...]
#                                $app at LINK in a WxH window over the stores in
#                                ${app_dir:-$work/stores} (documents ${doc_dir:-$work/documents},
#                                caches $work/caches), with a ready report ($ready) and
#                                a probe ($probe); its output in ${applog:-$work/log};
#                                $orvanta is its PID, stopped at exit
#   gokyo_link                   the link most window tests open: Gokyo Ri, 12 m up
#   khumbu_session [LOG...]      require_khumbu, fresh_work, the Khumbu's stores built
#                                and desktop_session
#   open_gokyo WxH               start_window at $gokyo_link, then the ready report
#                                ($seq), the window found and the pointer away
#   wait_ready AFTER SECONDS     prints the ready report's sequence once it is beyond AFTER
#   wait_label NAME [SECONDS]    waits until the ready report lists a label named NAME
#   wait_ended [SECONDS]         waits until the program ($orvanta) ended
#   find_window                  $window: the program's window, once it is mapped, focused
#   away                         the pointer off the controls, to the window's lower right
#   shot NAME                    the window ($window) as $work/shots/NAME.png
#   has|gone|centre NAME [S]     a control by its --ui-probe name ($probe), within S seconds
#   settle [S]                   waits until the window has handled the input sent so
#                                far and drawn it: after a marker its loop went idle
#                                (or, in a view that keeps drawing, drew a few turns)
#   handled [S]                  waits until a turn of the loop has handled the input
#                                sent so far and drawn a frame (a held button keeps
#                                the window from going idle)
#   click_name NAME [S]          clicks that control, then settles
#   map_shot NAME                shot NAME once the shown map's tiles arrived and were drawn
#   menu ENTRY                   opens the side menu and clicks that entry
#   tap NAME                     clicks that control (drawn within 60 s), then moves away
#   type_into NAME TEXT          focuses that text field and types TEXT
#   showing NAME SHOT            waits for that control and saves the window as SHOT
#   press TEXT [S]               clicks the engine's dialog button with that text, then settles
#   hold KEY                     presses KEY as a person does (held 80 ms), then settles
#   locale_text KEY              the program's text KEY in the language $lang (en, de, ...)
#   content_server ROOT          nginx for the content tree ROOT on a free loopback port
#                                ($port, its access log with each Range in $access_log);
#                                start_nginx starts it, stop_nginx stops it
#   serve_demo_programs          the shipped demo programs ($source_dir/data/demo) in
#                                $demo_programs, served by such an nginx till the end
#   news_due_settings            settings of an update from news 4700 (the news pager
#                                is due) with the content server on $port
#   stand_in_opener              an xdg-open first in PATH that notes its arguments in
#                                $work/xdg-open.log and opens nothing
#   served PATTERN [AFTER]       waits until the access log, past its first AFTER lines,
#                                holds a request matching PATTERN (grep)
#   start_staller | stop_staller a server on $port that takes connections and never
#                                answers them; stop_content_servers stops both
#   areas                        the offline areas recorded in $XDG_DATA_HOME's store
#   until_running SECONDS CMD... wait_until CMD holds, but false at once when the program ended
#   wait_areas N                 waits until the store records N areas
#   backend_session              the test backend on loopback in $work/backend (the
#                                environment of the call sets its limits), stopped at
#                                exit; skips (77) where it cannot run; $backend_ctl,
#                                $url and $appid, and the program's settings in
#                                $work/config pointed at it
#   account_window               $app in a 1024x640 window without stores, with a probe
#                                ($probe), its output in $work/stdout and stderr; $orvanta
#                                is its PID, stopped at exit; $window found
#   terrain_loaded N             waits until the program's log (${applog:-$work/log})
#                                tells the terrain of more than N viewpoints loaded
#   upright PICTURE SOURCE WxH   true when PICTURE, both shrunk to WxH, is closer to
#                                SOURCE than to SOURCE upside down (by half at least);
#                                prints both differences

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../../testsupport/skip.sh"
source "$here/../../../testsupport/place_photo.sh"
source "$here/../../../testsupport/time_scale.sh"
pids=()

# Every wait of the window tests: a limit only ends a broken test, and a slow
# machine (a sanitizer build, two cores) stretches it by the time scale.
now_ms() { local t=${EPOCHREALTIME//[.,]/}; echo $(( t / 1000 )); }
wait_until() {
    local end
    end=$(( $(now_ms) + $(awk -v t="$(scaled "$1")" 'BEGIN { printf "%d", t * 1000 }') ))
    shift
    while true; do
        "$@" && return 0
        (( $(now_ms) >= end )) && return 1
        sleep 0.2
    done
}

fresh_work() {
    fail_logs=("${@:-log}")
    rm -rf "$work"
    mkdir -p "$work"
    fail() {
        echo "FAIL: $*"
        local f
        for f in "${fail_logs[@]}"; do
            [ -f "$work/$f" ] && { echo "--- $f"; tail -40 "$work/$f"; }
        done
        exit 1
    }
}

require_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/packages/desktop.txt)"
    done
}

require_data() {
    local f
    for f in "$@"; do
        [ -e "$f" ] || skip "no shared data ($f)"
    done
}

require_khumbu() {
    dem=$shared/dem/N27E086.hgt
    peaks=$shared/peaks/himalaya_peaks.csv
    require_data "$dem" "$peaks"
}

require_liechtenstein() {
    dem=$shared/dem/N47E009.hgt
    peaks=$shared/peaks/liechtenstein_peaks_osm_2013-08-03.csv
    require_data "$dem" "$peaks" "$@"
}

build_stores() {
    "$tilebuild" --out "$work/content" --stores "$work/stores" "$@" >>"$work/tilebuild.log" 2>&1
}

cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    # Servers a test started are stopped before the wait, which they would
    # otherwise hold up for ever.
    if declare -F stop_more >/dev/null; then stop_more; fi
    wait 2>/dev/null
}

desktop_session() {
    mkdir -p "$work/run" "$work/config/orvanta" "$work/data" "$work/cache" "$work/shots"
    chmod 700 "$work/run"
    export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
    export XDG_CACHE_HOME=$work/cache LIBGL_ALWAYS_SOFTWARE=1
    export ORVANTA_LOG_LEVEL=${ORVANTA_LOG_LEVEL:-info} PYTHONDONTWRITEBYTECODE=1
    unset WAYLAND_DISPLAY
    trap cleanup EXIT
    # Xvfb picks a free display number and tells it on a pipe.
    local displayfd number
    exec {displayfd}<> <(:)
    Xvfb -displayfd "$displayfd" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    read -r -t "$(scaled 30)" -u "$displayfd" number || fail "Xvfb did not start"
    export DISPLAY=:$number
}

gokyo_link="orvanta://?lat=27.96155&lng=86.68295&name=Gokyo%20Ri&off=12"

khumbu_session() {
    require_khumbu
    fresh_work "$@"
    build_stores --dem "$dem" --peaks "$peaks" || fail "the stores could not be built"
    desktop_session
}

open_gokyo() {
    start_window "$gokyo_link" "$1"
    seq=$(wait_ready 0 300) || fail "the panorama did not become ready"
    find_window
    away
}

start_window() {
    local link=$1 size=$2
    shift 2
    ready=${ready:-$work/ready.json}
    probe=${probe:-$work/probe.json}
    "$app" "$link" --app-dir "${app_dir:-$work/stores}" --doc-dir "${doc_dir:-$work/documents}" \
        --cache-dir "$work/caches" --width "${size%x*}" --height "${size#*x}" \
        --ready-file "$ready" --ui-probe "$probe" "$@" >"${applog:-$work/log}" 2>&1 &
    orvanta=$!
    pids=("$orvanta" "${pids[@]}")
}

# True (printing the sequence) once the ready report is beyond $1, or (printing
# nothing) once the program has ended.
ready_beyond() {
    local seq
    if [ -f "$ready" ]; then
        # The report is written whole (renamed into place), one key a line.
        seq=$(sed -n 's/^ *"sequence": *\([0-9]*\).*/\1/p' "$ready" 2>/dev/null)
        [ -n "$seq" ] && (( seq > $1 )) && { echo "$seq"; return 0; }
    fi
    ! kill -0 "$orvanta" 2>/dev/null
}
wait_ready() {
    local seq
    seq=$(wait_until "$2" ready_beyond "$1") && [ -n "$seq" ] && echo "$seq"
}
label_reported() {
    python3 - "$ready" "$1" <<'PY'
import json, sys
try:
    labels = json.load(open(sys.argv[1]))["labels"]
except (OSError, ValueError, KeyError):
    sys.exit(1)
sys.exit(0 if any(l["name"] == sys.argv[2] for l in labels) else 1)
PY
}
wait_label() { until_running "${2:-60}" label_reported "$1"; }
window_ended() { ! kill -0 "$orvanta" 2>/dev/null; }
wait_ended() { wait_until "${1:-60}" window_ended; }

find_window() {
    window=$(xdotool search --sync --limit 1 --name '^Orvanta$') || fail "no window named Orvanta"
    xdotool windowfocus --sync "$window" 2>/dev/null
}
away() { xdotool mousemove --window "$window" 1010 630; }

shot() { import -window "$window" "PNG32:$work/shots/$1.png" || fail "no screenshot $1"; }
upright() {
    local straight turned
    difference() {
        convert "$1" \( "$2" "${@:4}" \) -resize "$3!" -compose difference -composite \
            -colorspace gray -format "%[fx:mean]" info:
    }
    straight=$(difference "$@") turned=$(difference "$@" -flip)
    echo "$(basename "$1") differs from $(basename "$2") by $straight, from it upside down by $turned"
    python3 -c "import sys; sys.exit(not float(sys.argv[1]) * 2 < float(sys.argv[2]))" "$straight" "$turned"
}
has() { python3 "$here/ui_probe.py" has "$probe" "$1" "${2:-30}"; }
told() { python3 "$here/ui_probe.py" told "$probe" "$1" "${2:-30}"; }
gone() { python3 "$here/ui_probe.py" gone "$probe" "$1" "${2:-30}"; }
centre() { python3 "$here/ui_probe.py" center "$probe" "$1" "${2:-30}"; }
click_name() {
    local xy
    xy=$(centre "$1" "${2:-30}") || fail "no control \"$1\" is drawn"
    # shellcheck disable=SC2086
    xdotool mousemove --window "$window" $xy click 1
    settle
}
# Clicks the control named $1 (as the interface reports it) once it is drawn,
# waits until the window took the click and moves the pointer away.
tap() { click_name "$1" 60; away; }
# Focuses the text field named $1 and types $2; the typing waits for a frame
# to have taken the click (ImGui gives the characters of one frame to the
# field active in it).
type_into() {
    click_name "$1" 60
    xdotool type --delay 20 "$2"
    settle
}
# Waits for the control $1 (a disabled account button is "<name>:off") and
# saves the screen as $2.
showing() { has "$1" 60 || return 1; settle; shot "$2"; }
press() {
    local at
    at=$(centre "engine:$1" "${2:-60}") ||
        fail "no button \"$1\" (drawn: $(python3 "$here/ui_probe.py" names "$probe" | tr '\n' '|'))"
    # shellcheck disable=SC2086
    xdotool mousemove --window "$window" $at click 1
    settle
    away
}
# A key as a person presses it: down, held 80 ms, up; then the window has
# handled it and drawn what follows.
hold() {
    xdotool keydown "$1" sleep 0.08 keyup "$1"
    settle
}
# A text of the program's table for the language $lang.
locale_text() {
    python3 -c 'import json, sys; print(json.load(open(sys.argv[1], encoding="utf-8"))[sys.argv[2]])' \
        "$here/../../../data/locales/$lang.json" "$1"
}
# The marker is a property set on the window: the X server hands its change
# to the program after the input sent before it, and the program's probe
# report tells the marker back once its loop has settled (drawing nothing
# more, or a few turns drawn without input in a view that keeps drawing). The count lives in a file, so a settle in a subshell counts too.
settle() { send_marker settled "${1:-30}" || fail "the window did not settle"; }
handled() { send_marker taken "${1:-30}" || fail "the window did not take the input"; }
send_marker() {
    local marker
    marker=$(( $(cat "$work/settle.count" 2>/dev/null || echo 0) + 1 ))
    echo "$marker" >"$work/settle.count"
    xprop -id "$window" -f _ORVANTA_SETTLE 32c -set _ORVANTA_SETTLE "$marker" ||
        fail "no settle marker set on the window"
    python3 "$here/ui_probe.py" "$1" "$probe" "$marker" "$2"
}
# Waits until the map's tiles have arrived (the view reports "map:loading"
# while any is on its way) and the window has drawn them, then takes the shot.
map_shot() {
    settle 120
    gone "map:loading" 120 || return 1
    settle
    shot "$1"
}
menu() {
    # The menu stays open under a screen that closed; F10 would close it.
    settle
    has "menu:Find a place" 1 || { xdotool key F10; settle; }
    # Screen rows stand in the menu's search group, which opens first.
    has "menu:$1" 3 || click_name "menu:Find a place"
    has "menu:$1" || fail "no side panel entry $1"
    click_name "menu:$1"
}

content_server() {
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    mkdir -p "$work/nginx/logs"
    access_log=$work/nginx/logs/access.log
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
    server { listen 127.0.0.1:$port; root $1; }
}
EOF
}
# The shipped demo programs served by nginx on loopback where the program
# looks for them ($demo_programs); stopped when the test ends.
serve_demo_programs() {
    demo_programs=$work/www/app/earth/demomode/programs
    mkdir -p "$(dirname "$demo_programs")"
    cp -r "$source_dir/data/demo" "$demo_programs"
    content_server "$work/www"
    stop_more() { stop_nginx; }
    start_nginx
}

# Settings of an update from news 4700 (the news pager is due) that take
# the content from the server of serve_demo_programs.
news_due_settings() {
    cat >"$work/config/orvanta/settings.json" <<EOF
{"newsid": 4700, "content.serverurl": "http://127.0.0.1:$port"}
EOF
}

# A stand-in for the desktop's opener: pages and folders the program would
# open go nowhere; their arguments are noted in $work/xdg-open.log.
stand_in_opener() {
    mkdir -p "$work/bin"
    cat >"$work/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$work/xdg-open.log"
EOF
    chmod +x "$work/bin/xdg-open"
    export PATH=$work/bin:$PATH
}

nginx_pid=
start_nginx() {
    /usr/sbin/nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/logs/stderr.log" &
    nginx_pid=$!
    wait_until 10 curl -s -o /dev/null "http://127.0.0.1:$port/" || fail "nginx did not start"
}
stop_nginx() {
    [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
    nginx_pid=
}

# nginx writes a request's line once its last byte went out, which may be
# after the program took the answer and said so in its log.
served_now() {
    tail -n +"$(($2 + 1))" "${access_log:-$work/nginx/logs/access.log}" 2>/dev/null | grep -q -- "$1"
}
served() { wait_until 30 served_now "$1" "${2:-0}"; }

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
    wait_until 10 test -f "$work/staller.ready" || fail "the stalling server did not start"
}
stop_staller() {
    [ -n "$staller_pid" ] && kill "$staller_pid" 2>/dev/null && wait "$staller_pid" 2>/dev/null
    staller_pid=
    rm -f "$work/staller.ready"
}

stop_content_servers() { stop_nginx; stop_staller; }

areas() {
    local store
    store=$(find "$XDG_DATA_HOME" -name offlinedata.areas 2>/dev/null | head -1)
    [ -n "$store" ] || { echo 0; return; }
    sqlite3 "$store" 'SELECT count(*) FROM offlineareas;' 2>/dev/null || echo 0
}
# Waits until the check holds, or the program ended (then false at once).
check_or_ended() { "$@" || ! kill -0 "$orvanta" 2>/dev/null; }
until_running() {
    local limit=$1
    shift
    wait_until "$limit" check_or_ended "$@"
    "$@"
}
areas_are() { [ "$(areas)" = "$1" ]; }
wait_areas() { until_running 600 areas_are "$1"; }
terrain_beyond() { (( $(grep -c 'dem loading finished' "${applog:-$work/log}") > $1 )); }
terrain_loaded() { until_running 600 terrain_beyond "$1"; }

backend_session() {
    backend_ctl=$source_dir/app/cloud/server/backend-ctl
    stop_more() { "$backend_ctl" stop "$work/backend" >/dev/null 2>&1; }
    local status=0
    "$backend_ctl" start "$work/backend" >"$work/backend.log" 2>&1 || status=$?
    [ $status -eq 77 ] && skip "the test backend cannot run here (PostgreSQL 15 or parse-server missing)"
    [ $status -eq 0 ] || { cat "$work/backend.log"; fail "the backend did not start"; }
    url=$(sed -n 's/^ORVANTA_BACKEND_URL=//p' "$work/backend/backend.env")
    appid=$(sed -n 's/^ORVANTA_APP_ID=//p' "$work/backend/backend.env")
    cat >"$work/config/orvanta/settings.json" <<JSON
{"backend.serverurl": "$url", "backend.appid": "$appid", "account.dontaskforcreation": true}
JSON
}

account_window() {
    probe=$work/probe.json
    "$app" --app-dir "$work/support" --doc-dir "$work/documents" --cache-dir "$work/caches" \
        --width 1024 --height 640 --ui-probe "$probe" >"$work/stdout" 2>"$work/stderr" &
    orvanta=$!
    pids=("$orvanta" "${pids[@]}")
    find_window
}
