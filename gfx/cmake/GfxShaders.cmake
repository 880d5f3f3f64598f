# gfx_embed_shaders(<target> TABLE <symbol> SOURCES <files> [DEPENDS <files>])
#
# Embeds GLSL ES 3.00 sources into <target> as a table `const gfx::EmbeddedShader
# <symbol>[]`, declared in the generated header "<symbol>.h". Files ending in .vert
# are vertex shaders, .frag fragment shaders; the file name without extension is the
# shader's name. A line `#include "file"` is replaced by that file (relative to the
# including file's folder), so variants can be small files that define a few macros
# and include a shared body. List included files under DEPENDS.

set(GFX_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedShaders.cmake CACHE INTERNAL "")

function(gfx_embed_shaders target)
  cmake_parse_arguments(ARG "" "TABLE" "SOURCES;DEPENDS" ${ARGN})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/gfx_shaders_${ARG_TABLE})
  set(cpp ${dir}/${ARG_TABLE}.cpp)
  set(header ${dir}/${ARG_TABLE}.h)
  set(sources)
  foreach(src ${ARG_SOURCES})
    get_filename_component(abs ${src} ABSOLUTE)
    list(APPEND sources ${abs})
  endforeach()
  string(REPLACE ";" "|" joined "${sources}")
  add_custom_command(
    OUTPUT ${cpp} ${header}
    COMMAND ${CMAKE_COMMAND} -DTABLE=${ARG_TABLE} -DOUT_CPP=${cpp} -DOUT_H=${header}
            "-DSOURCES=${joined}" -P ${GFX_EMBED_SCRIPT}
    DEPENDS ${sources} ${ARG_DEPENDS} ${GFX_EMBED_SCRIPT}
    COMMENT "Embedding shaders ${ARG_TABLE}"
    VERBATIM)
  target_sources(${target} PRIVATE ${cpp})
  target_include_directories(${target} PRIVATE ${dir})
endfunction()
