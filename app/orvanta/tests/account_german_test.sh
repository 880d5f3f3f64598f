#!/usr/bin/env bash
# The account screens in German (LANGUAGE and LANG de) under a virtual X
# server, against the test backend on loopback with one login a window: a
# wrong password, the login past the limit and a login with the backend
# gone each end in an alert in German, and nothing the window draws then is
# English (english_texts.py reads the --ui-probe report); the backend's own
# words stay in the log. Screenshots in <work dir>/shots.
# Skipped (77) without Xvfb, xdotool, ImageMagick or the backend.
# Usage: account_german_test.sh <orvanta> <work dir> <source dir>
set -uo pipefail
app=$1
work=$2
source_dir=$3
source "$(dirname "$0")/desktop_session.sh"
require_tools Xvfb xdotool xprop import python3 curl
fresh_work stdout stderr
locales=$source_dir/data/locales
desktop_session
ORVANTA_LOGINS_PER_WINDOW=1 ORVANTA_RATE_WINDOW_SECONDS=600 backend_session
# The account, made as another client would (a sign-up is no login).
email="konto.$$@beispiel.test"
curl -s -m "$(scaled 60)" -H "X-Parse-Application-Id: $appid" -H "Content-Type: application/json" \
    -d "{\"username\": \"$email\", \"email\": \"$email\", \"password\": \"secret1\"}" "$url/users" |
    grep -q sessionToken || fail "the account could not be made"

export LANGUAGE=de LANG=de_DE.UTF-8
unset LC_ALL LC_MESSAGES
account_window

de() { python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$locales/de.json" "$1"; }
# Whether the window drew the text $1 in full.
drew() {
    python3 -c 'import json, sys; sys.exit(sys.argv[2] not in json.load(open(sys.argv[1])).get("texts", []))' \
        "$probe" "$1"
}
# The alert after a login: drawn with the German text of key $1 and no
# English anywhere (the typed address is no word to translate); closed.
login_alert() {
    tap "account:login"
    has "alert:*" 60 || fail "no alert for $2"
    settle
    shot "$2"
    wait_until 30 drew "$(de "$1")" || fail "$2: the alert does not say the German text of $1"
    drew "$(de error)" || fail "$2: the alert is not headed $(de error)"
    local found
    found=$(python3 "$here/english_texts.py" "$probe" "$locales" de --allow "$email") ||
        fail "$2: English in the German window: $(echo "$found" | tr '\n' ' ')"
    xdotool key Return
    gone "alert:*" 60 || fail "Enter did not close the alert of $2"
}

xdotool key F10
has "panel:menu" 60 || fail "no side menu"
tap "menu:$(de account)"
tap "account:login"
type_into "account:field:email" "$email"
tap "account:email"
has "account:login:off" 60 || fail "no e-mail login screen"
type_into "account:field:password" "wrong12"
login_alert account_login_failed wrong-password
login_alert backend_too_many login-limit
"$backend_ctl" stop-server "$work/backend" >>"$work/backend.log" 2>&1 || fail "the backend server did not stop"
login_alert backend_unreachable unreachable
# The backend's own words went to the log.
grep -aq "Too many logins" "$work/stdout" "$work/stderr" || fail "the backend's refusal is not in the log"
echo "German throughout"
