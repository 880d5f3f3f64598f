# orvanta_icon_font(<target>): builds icomoon.ttf from iconfont/svg at build time
# with fontforge and tells <target> where it lies in the build folder
# (ORVANTA_ICON_FONT_IN_BUILD).
function(orvanta_icon_font target)
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/iconfont)
  file(GLOB svgs CONFIGURE_DEPENDS ${dir}/svg/*.svg)
  set(out ${PROJECT_BINARY_DIR}/resources/fonts/icomoon.ttf)
  find_program(FONTFORGE fontforge REQUIRED)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/resources/fonts
    COMMAND ${FONTFORGE} -quiet -lang=py -script ${dir}/build_icon_font.py ${dir}/svg ${out}
    DEPENDS ${svgs} ${dir}/build_icon_font.py
    COMMENT "Building the icon font icomoon"
    VERBATIM)
  add_custom_target(${target}_icon_font DEPENDS ${out})
  add_dependencies(${target} ${target}_icon_font)
  file(RELATIVE_PATH in_build ${PROJECT_BINARY_DIR} ${out})
  target_compile_definitions(${target} PRIVATE ORVANTA_ICON_FONT_IN_BUILD="${in_build}")
endfunction()
