# One static library per subsystem folder, its tests in tests/ linked into
# one GoogleTest program test_<name> registered with CTest; every test
# program links the shared test helpers (testsupport/).
#
#   orvanta_library(core LIBS <targets the library and its users need>
#                        PRIVATE_LIBS <targets only the library's sources use>
#                        TEST_LIBS <extra targets for the tests only>
#                        [DIRS <sub-folders holding its sources>]
#                        [TESTS <folder of its tests, default tests>])
#
# Sources are every .cpp/.c below the folder (or below DIRS) except tests/,
# fuzz/ and sub-folders with a CMakeLists.txt of their own (another library);
# new files are picked up at the next build without editing the list. Its
# headers reach only the libraries that link it (OrvantaHeaders.cmake).
# Two libraries may share a folder through DIRS and TESTS.

# Every target of the project builds without a warning; CI makes each one an
# error (ORVANTA_WERROR, which scripts/build takes from the environment).
option(ORVANTA_WERROR "Treat a warning in the project's own code as an error" OFF)

function(orvanta_warnings target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wno-missing-field-initializers>
    $<$<BOOL:${ORVANTA_WERROR}>:-Werror>)
endfunction()

# A GoogleTest program that skipped a case (GTEST_SKIP, ORVANTA_SKIP) and
# failed none counts as skipped in CTest, as a script that exits 77, so that
# CI's check of the skips (tools/testskips/ci_skips.py) judges it. CTest's
# skip outranks the exit status: the expression matches gtest's closing list
# of the skipped cases only where nothing follows it but the note of
# disabled tests, and a failed case or a sanitizer's report at exit would
# follow it. A program registered through orvanta_gtest_test() that ends
# with another status than 0 without a word (a crash as it ends) gets a
# last line from its runner (test_program.sh) and fails.
set(ORVANTA_GTEST_SKIPPED
  "\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)*(\n  YOU HAVE [0-9]+ DISABLED TESTS?\n\n)?$")
function(orvanta_gtest_skips test)
  set_tests_properties(${test} PROPERTIES SKIP_REGULAR_EXPRESSION "${ORVANTA_GTEST_SKIPPED}")
endfunction()

# A GoogleTest program as a CTest test, its skips judged as above:
# orvanta_gtest_test(NAME name COMMAND program args... [WORKING_DIRECTORY dir])
set(ORVANTA_TEST_PROGRAM ${CMAKE_CURRENT_LIST_DIR}/test_program.sh)
function(orvanta_gtest_test)
  cmake_parse_arguments(ARG "" "NAME;WORKING_DIRECTORY" "COMMAND" ${ARGN})
  if(ARG_WORKING_DIRECTORY)
    set(folder WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY})
  endif()
  add_test(NAME ${ARG_NAME} COMMAND ${ORVANTA_TEST_PROGRAM} ${ARG_COMMAND} ${folder})
  orvanta_gtest_skips(${ARG_NAME})
endfunction()

function(orvanta_library name)
  cmake_parse_arguments(ARG "" "TESTS" "LIBS;PRIVATE_LIBS;TEST_LIBS;DIRS" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS .)
  endif()
  if(NOT ARG_TESTS)
    set(ARG_TESTS tests)
  endif()
  set(sources)
  set(dirs)
  foreach(dir ${ARG_DIRS})
    get_filename_component(dir ${CMAKE_CURRENT_SOURCE_DIR}/${dir} ABSOLUTE)
    list(APPEND dirs ${dir})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND sources ${found})
  endforeach()
  list(FILTER sources EXCLUDE REGEX "/(tests|fuzz)/")
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list_file ${nested})
    get_filename_component(nested_dir ${list_file} DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${nested_dir}/")
  endforeach()
  orvanta_unity(${name} compiled ${sources})
  add_library(${name} STATIC ${compiled})
  orvanta_precompile(${name} ${sources})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} Threads::Threads PRIVATE ${ARG_PRIVATE_LIBS})
  orvanta_export_headers(${name} DIRS ${dirs} TESTS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_TESTS}
    LIBS ${ARG_LIBS} ${ARG_PRIVATE_LIBS} ${ARG_TEST_LIBS})
  orvanta_warnings(${name})

  orvanta_record_layer(${name} "${dirs}" ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_TESTS})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_TESTS}/*.cpp)
  if(tests)
    orvanta_unity(test_${name} compiled ${tests})
    add_executable(test_${name} ${compiled})
    # Its sources are batches in the build folder; the tests' own folder is
    # where they come from.
    set_property(TARGET test_${name} PROPERTY ORVANTA_SOURCE_FOLDER ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_TESTS})
    orvanta_precompile(test_${name} ${tests})
    target_link_libraries(test_${name} PRIVATE ${name} ${name}_test_headers ${ARG_TEST_LIBS}
      GTest::gtest_main GTest::gmock)
    if(NOT name STREQUAL "testsupport")
      target_link_libraries(test_${name} PRIVATE testsupport)
    endif()
    orvanta_warnings(test_${name})
    orvanta_gtest_test(NAME ${name} COMMAND $<TARGET_FILE:test_${name}> --gtest_color=no
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  orvanta_fuzzers(${name})
endfunction()

# The tests of test_<name> that FILTER selects, run again as an unprivileged
# user when ctest runs as root (read-only folders are read-only for root
# only by a mount): orvanta_unprivileged_test(core "ReadOnly*"). The program
# runs from a copy outside the build folder, which it is told.
function(orvanta_unprivileged_test name filter)
  orvanta_gtest_test(NAME ${name}_unprivileged
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/unprivileged.sh $<TARGET_FILE:test_${name}>
      --gtest_color=no --gtest_filter=${filter}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name}_unprivileged PROPERTIES SKIP_RETURN_CODE 77
    ENVIRONMENT ORVANTA_BUILD_TREE=${PROJECT_BINARY_DIR})
endfunction()

# A tool or program: orvanta_executable(name SOURCES a.cpp LIBS core data)
function(orvanta_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  orvanta_warnings(${name})
endfunction()
