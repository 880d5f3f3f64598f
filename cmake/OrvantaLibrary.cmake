# One static library per subsystem folder, its tests in tests/ linked into
# one GoogleTest program test_<name> registered with CTest.
#
#   orvanta_library(core LIBS <targets the library needs>
#                        TEST_LIBS <extra targets for the tests only>)
#
# Sources are every .cpp/.c below the folder except tests/; new files are
# picked up at the next build without editing the list.

function(orvanta_warnings target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wno-missing-field-initializers>)
endfunction()

function(orvanta_library name)
  cmake_parse_arguments(ARG "" "" "LIBS;TEST_LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER sources EXCLUDE REGEX "/(tests|fuzz)/")
  add_library(${name} STATIC ${sources})
  orvanta_precompile(${name} ${sources})
  target_include_directories(${name} PUBLIC
    ${PROJECT_SOURCE_DIR}/engine ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/app)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} Threads::Threads)
  orvanta_warnings(${name})

  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(tests)
    add_executable(test_${name} ${tests})
    orvanta_precompile(test_${name} ${tests})
    target_link_libraries(test_${name} PRIVATE ${name} ${ARG_TEST_LIBS}
      GTest::gtest_main GTest::gmock)
    target_compile_definitions(test_${name} PRIVATE
      ORVANTA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      ORVANTA_SHARED_DIR="${ORVANTA_SHARED_DIR}"
      ORVANTA_BINARY_DIR="${PROJECT_BINARY_DIR}")
    orvanta_warnings(test_${name})
    add_test(NAME ${name} COMMAND test_${name} --gtest_color=no
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  orvanta_fuzzers(${name})
endfunction()

# A tool or program: orvanta_executable(name SOURCES a.cpp LIBS core data)
function(orvanta_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  orvanta_warnings(${name})
endfunction()
