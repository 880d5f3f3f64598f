# The test time scale of CTest's time limits: ORVANTA_TEST_TIME_SCALE as
# the build is configured, unset for 1, is a positive decimal number up to
# 1000 (3, 2.5); a factor below 1 counts as 1. Anything else stops the
# configuration with an error naming the variable. The other readers keep
# the same rule: testsupport/WaitUntil.h (C++), testsupport/time_scale.sh
# (shell), testsupport/time_scale.py (Python).
#
# Sets out_var to the factor rounded up to a whole number (CTest's limits
# are whole seconds here). `cmake -P` on this file prints it.
function(orvanta_read_time_scale out_var)
  set(factor 1)
  if(DEFINED ENV{ORVANTA_TEST_TIME_SCALE})
    set(text "$ENV{ORVANTA_TEST_TIME_SCALE}")
    set(refused "ORVANTA_TEST_TIME_SCALE must be a positive decimal number up to 1000 (e.g. 3 or 2.5), not '${text}'")
    if(NOT text MATCHES "^([0-9]+)(\\.([0-9]+))?$")
      message(FATAL_ERROR "${refused}")
    endif()
    set(fraction "${CMAKE_MATCH_3}")
    # Leading zeros gone, so that math() reads the whole part as decimal.
    string(REGEX REPLACE "^0+([0-9])" "\\1" whole "${CMAKE_MATCH_1}")
    string(LENGTH "${whole}" digits)
    if(digits GREATER 4 OR whole GREATER 1000 OR (whole EQUAL 1000 AND fraction MATCHES "[1-9]")
       OR (whole EQUAL 0 AND NOT fraction MATCHES "[1-9]"))
      message(FATAL_ERROR "${refused}")
    endif()
    set(factor ${whole})
    if(fraction MATCHES "[1-9]" OR whole EQUAL 0)
      math(EXPR factor "${factor} + 1")
    endif()
  endif()
  set(${out_var} ${factor} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  orvanta_read_time_scale(factor)
  message("${factor}")
endif()
