#!/usr/bin/env bash
# An account kept in another spelling (made in the database as
# Alt.<n>@Beispiel.test, as a server before the address rule stored it),
# reached from the window under a virtual X server against the test backend
# on loopback: typed as stored with a trailing blank (a pasted address), the
# continue button enables and leads to the login, which logs in; typed in
# lower case, the login offers the reset, which mails the stored address, and
# logs in again. Screenshots in <work dir>/shots.
# Skipped (77) without Xvfb, xdotool, ImageMagick or the backend.
# Usage: account_spelling_test.sh <orvanta> <work dir> <source dir>
set -uo pipefail
app=$1
work=$2
source_dir=$3
source "$(dirname "$0")/desktop_session.sh"
require_tools Xvfb xdotool xprop import python3 curl
fresh_work stdout stderr
desktop_session
backend_session
env_value() { sed -n "s/^$1=//p" "$work/backend/backend.env"; }

# The account, signed up as another client would, then given the spelling an
# older server kept.
stored="Alt.$$@Beispiel.test"
lower=$(echo "$stored" | tr '[:upper:]' '[:lower:]')
curl -s -m "$(scaled 60)" -H "X-Parse-Application-Id: $appid" -H "Content-Type: application/json" \
    -d "{\"username\": \"$lower\", \"email\": \"$lower\", \"password\": \"secret1\"}" "$url/users" |
    grep -q sessionToken || fail "the account could not be made"
PGPASSWORD=$(env_value ORVANTA_DATABASE_PASSWORD) /usr/lib/postgresql/15/bin/psql -h 127.0.0.1 \
    -p "$(env_value ORVANTA_DATABASE_PORT)" -U orvanta -d orvanta -v ON_ERROR_STOP=1 -Atq \
    -c "UPDATE \"_User\" SET username = '$stored', email = '$stored' WHERE username = '$lower'" ||
    fail "the account's spelling could not be set"
mails=$(env_value ORVANTA_MAIL_FILE)

account_window
logins() { cat "$work/stdout" "$work/stderr" | grep -ac "app: login successful"; }
resets() { grep -c "\"kind\":\"passwordReset\",\"to\":\"$stored\"" "$mails" 2>/dev/null; }
# From the logged-out screen to the e-mail login of the address typed as $1.
to_login() {
    tap "account:login"
    showing "account:google" "$2-chooser" || fail "$2: no chooser"
    type_into "account:field:email" "$1"
    showing "account:email" "$2-typed" || fail "$2: the continue button did not enable for [$1]"
    tap "account:email"
    showing "account:login:off" "$2-login" || fail "$2: no e-mail login screen (the account was not found)"
}
# Logs in with the right password (the $1-th login) and out again.
log_in_and_out() {
    type_into "account:field:password" "secret1"
    tap "account:login"
    wanted=$1
    logged_in() { [ "$(logins)" -ge "$wanted" ]; }
    wait_until 60 logged_in || fail "$2: the right password did not log in"
    showing "account:logout" "$2-logged-in" || fail "$2: no logged-in screen"
    tap "account:logout"
    has "alert:Yes" 60 || fail "$2: no logout question"
    tap "alert:Yes"
    showing "account:login" "$2-logged-out" || fail "$2: not logged out"
}

xdotool key F10
has "panel:menu" 60 || fail "no side menu"
tap "menu:Account"
has "account:login" 60 || fail "no logged-out screen"

to_login "$stored " as-stored
log_in_and_out 1 as-stored

to_login "$lower" lower-case
tap "account:forgot"
showing "alert:*" reset-requested || fail "no answer to the reset request"
mailed() { [ "$(resets)" -ge 1 ]; }
wait_until 30 mailed || fail "no reset mail to $stored"
xdotool key Return
gone "alert:*" 60 || fail "Enter did not close the reset alert"
log_in_and_out 2 lower-case
echo "screenshots in $work/shots"
echo "ok"
