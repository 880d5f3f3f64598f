# Each library's headers are staged in the build folder, one symbolic link a
# header, under the names its users include them by: a header in
# engine/data is "data/X.h" and "engine/data/X.h", one in app/shell
# "shell/X.h" and "app/shell/X.h", one in base "base/X.h". The staged folder
# is the library's only public include folder, so a library's sources and
# tests find the headers of the libraries they link (CMake hands a public
# include folder on along public links) and no others: a header of a library
# not depended on is not found however its include is written.
#
# Headers of a library's tests are staged apart; a test program sees those of
# its own library and of the libraries that library links.

set(ORVANTA_HEADER_SUFFIXES h hh hpp hxx inl inc ipp)

# Sets out_var to the headers below the given folders, leaving out the
# folders of other libraries (those with a CMakeLists.txt of their own) and
# what EXCLUDE_REGEX matches. Symbolic links are left out: a header that is
# a link to another library's header would hand that header on.
function(orvanta_find_headers out_var)
  cmake_parse_arguments(ARG "" "EXCLUDE_REGEX" "DIRS" ${ARGN})
  set(found)
  foreach(dir ${ARG_DIRS})
    set(patterns)
    foreach(suffix ${ORVANTA_HEADER_SUFFIXES})
      list(APPEND patterns ${dir}/*.${suffix})
    endforeach()
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${patterns})
    file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${dir}/*/CMakeLists.txt)
    foreach(list_file ${nested})
      get_filename_component(nested_dir ${list_file} DIRECTORY)
      list(FILTER headers EXCLUDE REGEX "^${nested_dir}/")
    endforeach()
    if(ARG_EXCLUDE_REGEX)
      list(FILTER headers EXCLUDE REGEX "${ARG_EXCLUDE_REGEX}")
    endif()
    foreach(header ${headers})
      if(NOT IS_SYMLINK ${header})
        list(APPEND found ${header})
      endif()
    endforeach()
  endforeach()
  set(${out_var} ${found} PARENT_SCOPE)
endfunction()

# Links each header into the folder `stage` under its include names and
# removes what an earlier configure staged there that is gone since.
function(orvanta_stage_headers stage)
  set(wanted)
  foreach(header ${ARGN})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${header})
    set(names ${relative})
    if(relative MATCHES "^(engine|app|tools)/(.+)$")
      list(APPEND names ${CMAKE_MATCH_2})
    endif()
    foreach(name ${names})
      set(link ${stage}/${name})
      list(APPEND wanted ${link})
      if(IS_SYMLINK ${link})
        file(READ_SYMLINK ${link} target)
        if(target STREQUAL header)
          continue()
        endif()
        file(REMOVE ${link})
      endif()
      get_filename_component(parent ${link} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${header} ${link} SYMBOLIC)
    endforeach()
  endforeach()
  file(GLOB_RECURSE staged LIST_DIRECTORIES false ${stage}/*)
  foreach(link ${staged})
    if(NOT link IN_LIST wanted)
      file(REMOVE ${link})
    endif()
  endforeach()
endfunction()

# Stages the headers of `target` below DIRS and makes the staged folder its
# public include folder. TESTS names the folder of its tests: their headers
# go to the interface target <target>_test_headers, which hands on those of
# the libraries in LIBS; a test program links it.
function(orvanta_export_headers target)
  cmake_parse_arguments(ARG "" "TESTS" "DIRS;LIBS" ${ARGN})
  set(stage ${PROJECT_BINARY_DIR}/include/${target})
  orvanta_find_headers(headers DIRS ${ARG_DIRS} EXCLUDE_REGEX "/(tests|fuzz)/")
  orvanta_stage_headers(${stage} ${headers})
  target_include_directories(${target} PUBLIC ${stage})

  set(test_stage ${PROJECT_BINARY_DIR}/include-tests/${target})
  set(test_headers)
  if(ARG_TESTS AND IS_DIRECTORY ${ARG_TESTS})
    orvanta_find_headers(test_headers DIRS ${ARG_TESTS})
  endif()
  orvanta_stage_headers(${test_stage} ${test_headers})
  add_library(${target}_test_headers INTERFACE)
  target_include_directories(${target}_test_headers INTERFACE ${test_stage})
  foreach(library ${ARG_LIBS})
    if(NOT library MATCHES "::")
      target_link_libraries(${target}_test_headers INTERFACE
        $<TARGET_NAME_IF_EXISTS:${library}_test_headers>)
    endif()
  endforeach()
endfunction()
