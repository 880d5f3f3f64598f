# What the window tests of a first start share, beside desktop_session.sh:
# a content server and the looks at the panorama a person takes. Source it
# after desktop_session.sh, with $work, $window, $ready, $probe and
# $orvanta set where the functions need them; it gives:
#   the content server of desktop_session.sh for $work/content (start_nginx,
#                                stop_nginx, stopped at exit)
#   ready_after XDOTOOL-ARGS     the ready report's sequence once the view settled after the input
#   labelled                     the last ready report names labels in the window (printed)
#   look_for_labels              zooms out, looks up, turns left, until labelled
#   first_start_window           $app started from empty stores on this server, its position
#                                fixed on Kala Patthar ($orvanta, $window, $ready, $probe)

content_server "$work/content"
stop_more() { stop_nginx; }

first_start_window() {
    ready=$work/ready.json
    probe=$work/probe.json
    cat >"$work/config/orvanta/settings.json" <<EOF
{"content.serverurl": "http://127.0.0.1:$port",
 "location.source": "fixed", "location.latitude": 27.99583, "location.longitude": 86.82861,
 "location.accuracy": 10, "location.altitude": 5644, "location.access": "allowed"}
EOF
    "$app" --width 1024 --height 576 --ready-file "$ready" --ui-probe "$probe" >"$work/log" 2>&1 &
    orvanta=$!
    pids=("$orvanta" "${pids[@]}")
    find_window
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
