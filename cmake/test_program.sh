#!/bin/sh
# Runs a GoogleTest program for CTest (orvanta_gtest_test). CTest counts a
# program whose output ends with gtest's list of skipped cases as skipped,
# whatever its exit status: a program that ends with another status than 0
# after that list (a crash or an exit while it ends) says so here on a last
# line, so that the list no longer ends the output and the program fails.
# Usage: test_program.sh PROGRAM ARG...
"$@"
status=$?
[ "$status" -eq 0 ] || echo "the test program ended with status $status"
exit "$status"
