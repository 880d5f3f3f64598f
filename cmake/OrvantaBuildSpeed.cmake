# What keeps a cold build short on a small machine: sources compiled in
# batches (each header parsed and each template instantiated once per batch
# instead of once per source), lighter debug information where nobody steps
# through the code (CI), and mold as the linker where it is installed.
# scripts/buildtime measures the result.

# Off by default: on one JSON-heavy source it saves about a sixth of the
# compile time, on a test source that includes the engine's own headers
# nothing, and each target pays for its own precompiled header.
option(ORVANTA_PCH "Precompile the heavy third-party headers of each library and test program" OFF)
set(ORVANTA_DEBUG_INFO "full" CACHE STRING
    "Debug information: full (-g), lines (-g1, enough for backtraces) or none (-g0)")
set_property(CACHE ORVANTA_DEBUG_INFO PROPERTY STRINGS full lines none)
option(ORVANTA_MOLD "Link with mold where it is installed" ON)
option(ORVANTA_UNITY "Compile the sources of each library and test program in batches" ON)
if(ORVANTA_UNITY)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
endif()
set(ORVANTA_UNITY_BATCH 8 CACHE STRING "Sources per batch of ORVANTA_UNITY")

if(ORVANTA_DEBUG_INFO STREQUAL "lines")
  # Comes after the build type's -g on the command line, so it wins.
  add_compile_options(-g1)
elseif(ORVANTA_DEBUG_INFO STREQUAL "none")
  add_compile_options(-g0)
elseif(NOT ORVANTA_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "ORVANTA_DEBUG_INFO must be full, lines or none, not ${ORVANTA_DEBUG_INFO}")
endif()

if(ORVANTA_MOLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=mold ORVANTA_HAVE_MOLD)
  if(ORVANTA_HAVE_MOLD)
    add_link_options(-fuse-ld=mold)
  endif()
endif()

# The headers worth precompiling: each costs seconds per source that
# includes it. The standard headers come along with any of them.
set(ORVANTA_PCH_HEADERS spdlog/spdlog.h fmt/format.h nlohmann/json.hpp gtest/gtest.h gmock/gmock.h
    benchmark/benchmark.h)
set(ORVANTA_PCH_STANDARD algorithm functional map memory string vector)
# A header is precompiled for a target once this many of its sources include it.
set(ORVANTA_PCH_MIN_USERS 3)

# Precompiles the heavy headers that at least ORVANTA_PCH_MIN_USERS of the
# given sources include, for the C++ sources of the target. A header only
# the target's own sources include is compiled with the definitions they
# already see, so nothing changes for them but the time.
function(orvanta_precompile target)
  if(NOT ORVANTA_PCH)
    return()
  endif()
  set(pattern "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
  set(found)
  foreach(source ${ARGN})
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    file(STRINGS ${source} lines REGEX "${pattern}")
    foreach(line ${lines})
      if(line MATCHES "${pattern}")
        list(APPEND found "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endforeach()
  set(headers)
  foreach(header ${ORVANTA_PCH_HEADERS})
    set(users ${found})
    list(FILTER users INCLUDE REGEX "^${header}$")
    list(LENGTH users count)
    if(count GREATER_EQUAL ORVANTA_PCH_MIN_USERS)
      list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:<${header}$<ANGLE-R>>")
    endif()
  endforeach()
  if(headers)
    set(standard)
    foreach(header ${ORVANTA_PCH_STANDARD})
      list(APPEND standard "$<$<COMPILE_LANGUAGE:CXX>:<${header}$<ANGLE-R>>")
    endforeach()
    target_precompile_headers(${target} PRIVATE ${standard} ${headers})
  endif()
endfunction()

# Sets out_var to what the target compiles in place of the given sources:
# batch files of up to ORVANTA_UNITY_BATCH sources each, and the sources
# that must stay alone (tools/build/unity_batches.py says which and why).
# The grouping is redone at every configure; new sources come in through the
# folders' CONFIGURE_DEPENDS globs.
function(orvanta_unity target out_var)
  if(NOT ORVANTA_UNITY)
    set(${out_var} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/build/unity_batches.py
      ${CMAKE_CURRENT_BINARY_DIR}/unity ${target} ${ORVANTA_UNITY_BATCH} ${PROJECT_SOURCE_DIR} ${ARGN}
    OUTPUT_VARIABLE compiled
    RESULT_VARIABLE failed
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed)
    message(FATAL_ERROR "unity batches of ${target} failed")
  endif()
  string(REPLACE "\n" ";" compiled "${compiled}")
  # gcc takes a source that a batch file includes for a header, and a type
  # defined in a header that uses a type of an anonymous namespace (a test
  # fixture under TEST_F, a helper) for one that other files would see
  # differently. No other file includes a batch's sources.
  set(batches ${compiled})
  list(FILTER batches INCLUDE REGEX "^${CMAKE_CURRENT_BINARY_DIR}/unity/")
  set_source_files_properties(${batches} PROPERTIES
    COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>")
  set(${out_var} ${compiled} PARENT_SCOPE)
endfunction()
