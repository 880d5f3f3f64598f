# The order of building: every library links and includes only libraries
# before it in this list, and its test program links only those too. The
# `layering` test checks this against the libraries' links and the include
# lines of their sources and tests (tools/layering/check_layers.py).
set(ORVANTA_LAYERS
  testsupport  # what every test program shares: log capture, waiting on a condition
  base         # text, viewpoint and picture rules that the engine and the shells share
  gfx          # the rendering layer
  core         # engine root, settings, queues
  astro        # sun, moon and time zones
  data         # terrain data and tile storage, elevation sampling
  ui           # widget toolkit and 2-D drawing (engine/ui)
  os_linux     # the platform's glyph drawing for the toolkit
  map          # map style, vector tiles, the map tile loader and its targets
  render       # camera, position calculators, terrain textures, meshes, elevation loading
  poi          # points of interest, marks and export
  overlays     # panorama overlays, labels, sheets, dialogs, menu, views (engine/ui)
  panorama     # the renderers that compose a screen (engine/render/panorama)
  controllers  # screen controllers, snapshots, photo index
  demo         # demo mode
  appfactory   # the application's component factory (app/Common/factory)
  bridge       # the one door from a shell to the engine (app/Common/bridge)
  shell        # the desktop shell's logic (app/shell)
  share        # the photo hand-over program from file managers (app/share)
  cloud        # the shell's HTTP side of downloads, accounts and sync
  devices      # the desktop's camera, location, motion, photo files (app/devices)
  screens      # the application's screens as plain models (app/screens)
  desktop      # the desktop program's window, views and wiring (app/orvanta)
  orvanta-headless)  # the headless driver, a shell without a window (tools/headless)

# Everything below the bridge is the engine, but for the foundations below:
# what lies above reaches the engine only through the bridge, which links it
# privately.

# Libraries a test program may link although they lie above its library: the
# platform's half of the toolkit (glyph drawing), which the application plugs
# in from above and the toolkit's picture tests draw with.
set(ORVANTA_TEST_PLUG_INS os_linux)

# Libraries below the engine that every layer, above the bridge too, may use:
# rules with no engine state that a shell would otherwise write again, and
# the tests' own helpers.
set(ORVANTA_FOUNDATIONS testsupport base)

# Called by orvanta_library: the folders of a library's sources and tests.
function(orvanta_record_layer name dirs tests)
  set_property(GLOBAL APPEND PROPERTY ORVANTA_LAYER_LIBRARIES ${name})
  set_property(TARGET ${name} PROPERTY ORVANTA_SOURCE_DIRS "${dirs}")
  set_property(TARGET ${name} PROPERTY ORVANTA_TEST_DIR "${tests}")
endfunction()

# Writes the library graph (one line per library and field, one per other
# program or library) once every library is known.
function(orvanta_write_layers)
  get_property(libraries GLOBAL PROPERTY ORVANTA_LAYER_LIBRARIES)
  string(CONCAT text "order\t${ORVANTA_LAYERS}\ntest_plug_ins\t${ORVANTA_TEST_PLUG_INS}\n"
    "foundations\t${ORVANTA_FOUNDATIONS}\n")
  foreach(library ${libraries})
    get_target_property(links ${library} LINK_LIBRARIES)
    get_target_property(public_links ${library} INTERFACE_LINK_LIBRARIES)
    get_target_property(dirs ${library} ORVANTA_SOURCE_DIRS)
    get_target_property(tests ${library} ORVANTA_TEST_DIR)
    string(APPEND text "library\t${library}\nlinks\t${links}\npublic_links\t${public_links}\n"
      "dirs\t${dirs}\ntests\t${tests}\n")
    if(TARGET test_${library})
      get_target_property(test_links test_${library} LINK_LIBRARIES)
      string(APPEND text "test_links\t${test_links}\n")
    endif()
  endforeach()
  # Every other program (test programs, tools, fuzzers, benchmarks) with the
  # folder of its first source and what it links, and every other library
  # of the build with what it hands on to its users, one line each.
  orvanta_targets(targets ${PROJECT_SOURCE_DIR})
  foreach(target ${targets})
    if(target IN_LIST libraries)
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      get_target_property(links ${target} LINK_LIBRARIES)
      get_target_property(folder ${target} ORVANTA_SOURCE_FOLDER)
      if(NOT folder)
        get_target_property(sources ${target} SOURCES)
        list(GET sources 0 first)
        get_target_property(target_dir ${target} SOURCE_DIR)
        get_filename_component(first ${first} ABSOLUTE BASE_DIR ${target_dir})
        get_filename_component(folder ${first} DIRECTORY)
      endif()
      string(APPEND text "program\t${target}\t${folder}\t${links}\n")
    elseif(type MATCHES "LIBRARY$")
      get_target_property(public_links ${target} INTERFACE_LINK_LIBRARIES)
      string(APPEND text "other_library\t${target}\t${public_links}\n")
    endif()
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/library-graph.txt "${text}")
endfunction()

# Sets out_var to the targets defined in `dir` and below.
function(orvanta_targets out_var dir)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    orvanta_targets(below ${subdir})
    list(APPEND found ${below})
  endforeach()
  set(${out_var} ${found} PARENT_SCOPE)
endfunction()

cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL orvanta_write_layers)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME layering
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/layering/check_layers.py
          ${PROJECT_BINARY_DIR}/library-graph.txt ${PROJECT_SOURCE_DIR})
# The check itself, on a small tree of its own.
add_test(NAME layering_check
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/layering/tests/test_check_layers.py)
# The compiler's side: a file of any target above the bridge that includes
# an engine header, in any form the preprocessor takes, is not compiled, nor
# one outside the test programs that names the bridge tests' peer; each
# source is probed with its own command line.
add_test(NAME layering_compiler
  COMMAND ${Python3_EXECUTABLE}
          ${PROJECT_SOURCE_DIR}/tools/layering/tests/compiler_refuses_engine_headers.py
          ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
# Two compilers at a time, counted so by CTest: it fills gaps beside the
# other tests. Among the longest, it starts first (a fresh build folder has no
# times of earlier runs to order by).
set_tests_properties(layering_compiler PROPERTIES PROCESSORS 2 COST 900)
# The compiler's side on a small tree and build of its own.
add_test(NAME layering_compiler_check
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/layering/tests/test_compiler_probe.py)
