# Fuzz harnesses: every fuzz/<name>.cpp beside a library defines
# LLVMFuzzerTestOneInput for one decoder of outside input and becomes the
# program fuzz_<name>.
#
# Normal build: the harness is linked with a replay driver and registered with
# CTest, which runs it over its seed corpus (fuzz/seeds/<name>) and every
# input that ever failed (fuzz/regressions/<name>), so CI holds the fixes
# without running a fuzzer.
# ORVANTA_FUZZ=ON (clang): the harness is linked with libFuzzer under ASan and
# UBSan; scripts/fuzz builds and runs them.

option(ORVANTA_FUZZ "Build the fuzz harnesses with libFuzzer (clang only)" OFF)
if(ORVANTA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORVANTA_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow
                      -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer
                      ${ORVANTA_UBSAN_IGNORELIST})
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

add_library(orvanta_fuzz_replay OBJECT ${PROJECT_SOURCE_DIR}/tools/fuzz/FuzzReplayMain.cpp)
# Its replaced operator new comes from testsupport's header; nothing is linked.
target_include_directories(orvanta_fuzz_replay PRIVATE
  $<TARGET_PROPERTY:testsupport,INTERFACE_INCLUDE_DIRECTORIES>)
orvanta_warnings(orvanta_fuzz_replay)

# Every harness at once: `ninja fuzz_harnesses`.
add_custom_target(fuzz_harnesses)

# gcc links what clang does not (a cloned function called from another
# file) and takes code clang refuses, and the fuzzers and the sanitizer
# build use clang: a normal gcc build checks that every harness also builds
# and links with clang, and that clang compiles every other translation unit
# (a syntax-only pass), in a folder of its own, unoptimised and without debug
# information (skipped when clang is not installed). With ORVANTA_WERROR a
# clang warning in the project's own code fails it too: CI's gcc build sees
# gcc's warnings only.
if(NOT ORVANTA_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_test(NAME clang_harnesses_and_syntax
    COMMAND ${PROJECT_SOURCE_DIR}/tools/fuzz/build_harnesses_with_clang.sh
            ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/clang-harnesses ${ORVANTA_WERROR})
  set_tests_properties(clang_harnesses_and_syntax PROPERTIES
    SKIP_RETURN_CODE 77 TIMEOUT 3600 PROCESSORS 2 COST 1000)
endif()

function(orvanta_fuzzers library)
  file(GLOB harnesses CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  foreach(source ${harnesses})
    get_filename_component(name ${source} NAME_WE)
    # A folder with two libraries globs its harnesses twice: the first, and
    # lower, library takes them.
    if(TARGET fuzz_${name})
      continue()
    endif()
    add_executable(fuzz_${name} ${source})
    add_dependencies(fuzz_harnesses fuzz_${name})
    target_link_libraries(fuzz_${name} PRIVATE ${library})
    target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tools/fuzz)
    orvanta_warnings(fuzz_${name})
    if(ORVANTA_FUZZ)
      target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    else()
      target_link_libraries(fuzz_${name} PRIVATE orvanta_fuzz_replay)
      add_test(NAME fuzz_${name}
        COMMAND fuzz_${name} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/seeds/${name}
                ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/regressions/${name})
    endif()
  endforeach()
endfunction()
