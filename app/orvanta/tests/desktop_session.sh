# What the window tests share. Source it after setting $work (and $tilebuild
# for build_stores) and defining fail(); it gives:
#   require_tools TOOL...        skips (77) when one is not installed
#   require_data FILE...         skips (77) when the shared data is absent
#   require_khumbu               $dem and $peaks of the Khumbu (Gokyo Ri, Everest), required
#   build_stores ARG...          orvanta-tilebuild ARGs into $work/content and $work/stores
#   desktop_session              XDG folders in $work, software GL and an Xvfb
#                                display of its own; the PIDs in pids are
#                                stopped at exit, then stop_more if defined
#   wait_ready AFTER SECONDS     prints the ready report's sequence once it is beyond AFTER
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
#   menu ROW                     opens the side menu's screen row ROW (of the search group)

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
pids=()

require_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null && continue
        echo "skipped: $tool is not installed (scripts/packages/desktop.txt)"
        exit 77
    done
}

require_data() {
    local f
    for f in "$@"; do
        [ -e "$f" ] || { echo "skipped: no shared data ($f)"; exit 77; }
    done
}

require_khumbu() {
    dem=$shared/dem/N27E086.hgt
    peaks=$shared/peaks/himalaya_peaks.csv
    require_data "$dem" "$peaks"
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
    read -r -t 30 -u "$displayfd" number || fail "Xvfb did not start"
    export DISPLAY=:$number
}

wait_ready() {
    local after=$1 limit=$2 start=$SECONDS seq
    while (( SECONDS - start < limit )); do
        if [ -f "$ready" ]; then
            seq=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["sequence"])' "$ready" 2>/dev/null)
            [ -n "$seq" ] && (( seq > after )) && { echo "$seq"; return 0; }
        fi
        kill -0 "$orvanta" 2>/dev/null || return 1
        sleep 0.2
    done
    return 1
}

find_window() {
    window=$(xdotool search --sync --limit 1 --name '^Orvanta$') || fail "no window named Orvanta"
    xdotool windowfocus --sync "$window" 2>/dev/null
}
away() { xdotool mousemove --window "$window" 1010 630; }

shot() { import -window "$window" "PNG32:$work/shots/$1.png" || fail "no screenshot $1"; }
has() { python3 "$here/ui_probe.py" has "$probe" "$1" "${2:-30}"; }
gone() { python3 "$here/ui_probe.py" gone "$probe" "$1" "${2:-30}"; }
centre() { python3 "$here/ui_probe.py" center "$probe" "$1" "${2:-30}"; }
click_name() {
    local xy
    xy=$(centre "$1" "${2:-30}") || fail "no control \"$1\" is drawn"
    # shellcheck disable=SC2086
    xdotool mousemove --window "$window" $xy click 1
    settle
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
menu() {
    # The menu stays open under a screen that closed; F10 would close it.
    settle
    has "menu:Find a place" 1 || xdotool key F10
    # Screen rows stand in the menu's search group, which opens first.
    has "menu:$1" 3 || click_name "menu:Find a place"
    has "menu:$1" || fail "no side panel entry $1"
    click_name "menu:$1"
}
