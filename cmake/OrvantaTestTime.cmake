# The time limits of the tests stretch with ORVANTA_TEST_TIME_SCALE as their
# own waits do (a sanitizer build, a slow or busy machine): the factor in the
# environment when the build is configured, rounded up to a whole number. A
# limit only ends a broken test.
include(${CMAKE_CURRENT_LIST_DIR}/OrvantaTimeScale.cmake)
orvanta_read_time_scale(ORVANTA_TEST_TIME_FACTOR)

function(orvanta_stretch_test_timeouts_now)
  get_directory_property(tests TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} TIMEOUT limit)
    if(limit)
      math(EXPR limit "${limit} * ${ORVANTA_TEST_TIME_FACTOR}")
      set_tests_properties(${test} PROPERTIES TIMEOUT ${limit})
    endif()
  endforeach()
endfunction()

# Stretches the TIMEOUT of every test the calling folder adds, once the
# folder is read (so the call may stand anywhere in it).
function(orvanta_stretch_test_timeouts)
  if(ORVANTA_TEST_TIME_FACTOR GREATER 1)
    cmake_language(DEFER CALL orvanta_stretch_test_timeouts_now)
  endif()
endfunction()

# The top folder's own tests (the fuzz harnesses' build).
orvanta_stretch_test_timeouts()
