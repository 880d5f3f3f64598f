#!/usr/bin/env bash
# Places where a first start once ended on a slope with no summit labelled
# and nothing said: Schruns, in the Montafon beyond the Liechtenstein peak
# list, and places at the edges of the Liechtenstein elevation file. Each
# panorama either labels a summit or says in words why none is labelled
# (the sentence the window shows, in the label report); Schruns says one.
# Skipped (77) without the shared data or graphics.
# Usage: silent_places_test.sh <orvanta-headless> <orvanta-tilebuild> <shared dir> <work dir>
set -uo pipefail
driver=$1
tilebuild=$2
shared=$3
work=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=vaduz_stores.sh
source "$here/vaduz_stores.sh"

said=0
for place in "Schruns 47.08,9.92" "south-edge 47.003,9.60" "north-edge 47.995,9.55" "east-edge 47.14,9.995"; do
    name=${place% *}
    drive --frames 1500 --width 512 --height 288 --viewpoint "${place#* }" --azimuth arrival \
        --labels "$work/$name.json"
    result=$(python3 - "$work/$name.json" "$here/../../../data/locales/en.json" <<'PY'
import json, sys
report = json.load(open(sys.argv[1]))
sentences = {v for k, v in json.load(open(sys.argv[2])).items() if k.startswith("nolabels_")}
names = [label["name"] for label in report["labels"]]
reason = report.get("noLabelsReason", "")
if names and not reason:
    print("labelled", ", ".join(names))
elif reason in sentences and not names:
    print("said", reason)
else:
    print("neither", names, repr(reason))
PY
)
    echo "$name: $result"
    case $result in
        labelled*) ;;
        said\ ?*) said=$((said + 1)) ;;
        *) fail "$name: $result" ;;
    esac
    if [ "$name" = Schruns ]; then
        case $result in said*) ;; *) fail "Schruns labels a summit: the place is no longer silent" ;; esac
    fi
done
echo "every place labels a summit or says why not ($said said why)"
