# The test time scale of the test scripts; source it. A limit only ends a
# broken test, and a slow or busy machine (a sanitizer build, two cores)
# stretches every limit by this factor:
#   scaled SECONDS          SECONDS times the factor
#   scaled_whole SECONDS    the same rounded up to whole seconds
# ORVANTA_TEST_TIME_SCALE, unset for 1, is a positive decimal number up to
# 1000 (3, 2.5); a factor below 1 counts as 1. Anything else ends the script
# that sources this with an error naming the variable. The other readers
# keep the same rule: testsupport/WaitUntil.h (C++),
# testsupport/time_scale.py (Python), cmake/OrvantaTimeScale.cmake (CTest).
orvanta_time_scale=$(awk -v s="${ORVANTA_TEST_TIME_SCALE-1}" 'BEGIN {
    if (s !~ /^[0-9]+(\.[0-9]+)?$/ || s + 0 <= 0 || s + 0 > 1000) exit 1
    print (s + 0 < 1 ? 1 : s)
}') || {
    echo "ORVANTA_TEST_TIME_SCALE must be a positive decimal number up to 1000" \
         "(e.g. 3 or 2.5), not '${ORVANTA_TEST_TIME_SCALE-}'" >&2
    exit 2
}
scaled() { awk -v t="$1" -v s="$orvanta_time_scale" 'BEGIN { print t * s }'; }
scaled_whole() { awk -v t="$(scaled "$1")" 'BEGIN { w = int(t); print (w < t ? w + 1 : w) }'; }
