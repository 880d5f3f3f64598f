# The skips of the test scripts; source it.
#   skip REASON            what a machine may lack but CI installs (a tool, the
#                          shared data, graphics): "skipped: REASON", exit 77;
#                          where everything the tests need is installed
#                          (ORVANTA_NO_SKIPS=1, as CI sets) the test fails instead
#   skip_machine REASON    a condition CI does not promise either (privileges
#                          of the container): "skipped on this machine: REASON",
#                          exit 77, also in CI
skip() {
    if [ "${ORVANTA_NO_SKIPS:-}" = 1 ]; then
        echo "FAIL: skipped where it must run (ORVANTA_NO_SKIPS=1): $*"
        exit 1
    fi
    echo "skipped: $*"
    exit 77
}
skip_machine() {
    echo "skipped on this machine: $*"
    exit 77
}
