# Sourced by the headless tests that run on Vaduz: with driver, tilebuild,
# shared and work set, it skips (77) without the shared elevation data or
# peak list, makes an empty work folder, defines fail and builds the local
# stores into $work/stores.
source "$(dirname "${BASH_SOURCE[0]}")/../../../testsupport/skip.sh"
dem=$shared/dem/N47E009.hgt
peaks=$shared/peaks/liechtenstein_peaks_osm_2013-08-03.csv
if [ ! -f "$dem" ] || [ ! -f "$peaks" ]; then
    skip "no shared elevation data or peak list"
fi
rm -rf "$work"
mkdir -p "$work"

fail() {
    echo "FAIL: $*"
    for f in stdout stderr; do [ -f "$work/$f" ] && { echo "--- $f"; tail -40 "$work/$f"; }; done
    exit 1
}

"$tilebuild" --out "$work/content" --stores "$work/stores" --dem "$dem" --peaks "$peaks" \
    >"$work/tilebuild.log" 2>&1 || fail "the stores could not be built"

# Runs the driver with the options given on these stores (documents and
# caches in the work folder), its output in $work/stdout and stderr; skips
# (77) where there are no graphics and fails on any other error.
drive() {
    "$driver" "$@" --app-dir "$work/stores" --doc-dir "$work/documents" --cache-dir "$work/caches" \
        >"$work/stdout" 2>"$work/stderr"
    local status=$?
    if [ "$status" -eq 77 ]; then
        skip "no graphics here"
    fi
    [ "$status" -eq 0 ] || fail "exit status $status"
}
