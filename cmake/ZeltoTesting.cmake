# Test helpers shared by every folder under tests/.
#
# zelto_add_test_dir(<dir> [ROOMS <room>...] LIBS <libs...>) turns every
# "*_test.cpp" in <dir> (or in its rooms' sub-folders) into one GoogleTest
# executable. The CTest label comes from the file name:
#   *_sim_test.cpp  -> sim   (simulated platform, rendered scenes)
#   *_x11_test.cpp  -> x11   (needs the Xvfb fixture)
#   *_gui_test.cpp  -> gui   (Qt, offscreen platform)
#   *_wine_test.cpp -> wine  (Windows build, run under Wine)
#   anything else   -> unit
include(GoogleTest)

function(zelto_test_label file out)
  get_filename_component(name ${file} NAME_WE)
  if(name MATCHES "_sim_test$")
    set(${out} sim PARENT_SCOPE)
  elseif(name MATCHES "_x11_test$")
    set(${out} x11 PARENT_SCOPE)
  elseif(name MATCHES "_gui_test$")
    set(${out} gui PARENT_SCOPE)
  elseif(name MATCHES "_wine_test$")
    set(${out} wine PARENT_SCOPE)
  else()
    set(${out} unit PARENT_SCOPE)
  endif()
endfunction()

# The test units themselves gain little from -O2 but pay for it in the
# compiler; the code they test (the layers, tests/support's game world) keeps
# the build type's optimisation.
set(ZELTO_TEST_OPTIMIZE -O1 CACHE STRING "Optimisation of the test units (empty: the build type's own)")

# zelto_test_build(<target>): how a test program's own units compile.
function(zelto_test_build target)
  if(ZELTO_TEST_OPTIMIZE)
    target_compile_options(${target} PRIVATE ${ZELTO_TEST_OPTIMIZE})
  endif()
endfunction()

# ZELTO_TEST_LABELS limits the test programs configured to those labels (the
# sanitizer builds run only the unit and sim ones, so they build no others).
# Each label's programs build together as the target zelto_tests_<label>.
set(ZELTO_TEST_LABELS "" CACHE STRING "The test labels to build (unit;sim;x11;gui;wine); empty for all")

# zelto_test_wanted(<label> <out>): whether programs of <label> are built here.
function(zelto_test_wanted label out)
  if(NOT ZELTO_TEST_LABELS OR label IN_LIST ZELTO_TEST_LABELS)
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

# zelto_test_program(<target> <label>): counts <target> among its label's programs.
function(zelto_test_program target label)
  if(NOT TARGET zelto_tests_${label})
    add_custom_target(zelto_tests_${label})
  endif()
  add_dependencies(zelto_tests_${label} ${target})
endfunction()

# Extra per-label test properties (for example the Xvfb fixture for x11 tests)
# can be registered by the folders that provide them. A label may also name a
# launcher that runs its test programs (ZELTO_LABEL_LAUNCHER_<label>).
set_property(GLOBAL PROPERTY ZELTO_LABEL_PROPERTIES_gui "")

# x11 tests share one private X desktop (Xvfb with openbox) that the fixture
# "x11_desktop" of tests/platform starts and stops; they take turns on it, as
# they move the one cursor and focus. The launcher gives them its DISPLAY.
set(ZELTO_X11_DESKTOP ${CMAKE_SOURCE_DIR}/tests/platform/x11_desktop)
set(ZELTO_X11_STATE_DIR ${CMAKE_BINARY_DIR}/x11-desktop)
set_property(GLOBAL PROPERTY ZELTO_LABEL_PROPERTIES_x11
  FIXTURES_REQUIRED x11_desktop RESOURCE_LOCK x11_desktop)
set_property(GLOBAL PROPERTY ZELTO_LABEL_LAUNCHER_x11
  ${ZELTO_X11_DESKTOP} run ${ZELTO_X11_STATE_DIR})

# The Windows build runs its test programs in one Wine session (Xvfb and a
# lasting wineserver) that the fixture "wine_session" starts and stops. Each
# program is one test: starting even a warm Wine costs more than most test cases.
set(ZELTO_WINE_SESSION ${CMAKE_SOURCE_DIR}/tests/platform_win32/wine_session)
set(ZELTO_WINE_STATE_DIR ${CMAKE_BINARY_DIR}/wine)

# The programs that take minutes under Wine run in parts (GoogleTest's shards),
# each its own test, so that they run side by side and each ends well within
# the timeout: <name>=<parts>. The timeout is generous: Wine runs the programs
# several times slower than Linux, and a loaded machine slower still; it is
# there to end a program that hangs.
set(ZELTO_WINE_SHARDS
  vision/screens_sim_test=12 vision/glyph_reader_sim_test=4 vision/gems_sim_test=3 vision/field_band_sim_test=2
  bot/machine_sim_test=4 bot/startup_sim_test=4 bot/context_sim_test=2 platform_sim/sim_game_sim_test=2
  vision/color_test=2 bot/collect_world_sim_test=3 bot/harvest_collect_sim_test=3 bot/harvest_world_sim_test=3
  bot/harvester_sim_test=3 bot/navigation_world_sim_test=3 bot/session_world_sim_test=8 bot/harvest_step_sim_test=2)

# zelto_add_wine_test(<name> <target> [args...]): runs the Windows program
# <target> under Wine as the test <name> (label wine), or as <name>.1 ..
# <name>.N when ZELTO_WINE_SHARDS splits it in N parts.
function(zelto_add_wine_test name target)
  set(shards 1)
  foreach(entry ${ZELTO_WINE_SHARDS})
    if(entry MATCHES "^${name}=([0-9]+)$")
      set(shards ${CMAKE_MATCH_1})
    endif()
  endforeach()
  foreach(shard RANGE 1 ${shards})
    set(test ${name})
    set(environment "")
    if(shards GREATER 1)
      set(test ${name}.${shard})
      math(EXPR index "${shard} - 1")
      set(environment GTEST_TOTAL_SHARDS=${shards} GTEST_SHARD_INDEX=${index})
    endif()
    add_test(NAME ${test}
             COMMAND ${ZELTO_WINE_SESSION} run ${ZELTO_WINE_STATE_DIR} $<TARGET_FILE:${target}> ${ARGN})
    set_tests_properties(${test} PROPERTIES LABELS wine FIXTURES_REQUIRED wine_session TIMEOUT 1500
                                            ENVIRONMENT "${environment}")
  endforeach()
endfunction()

# zelto_test_sources(<out> <dir> [ROOMS <room>...]): the "*_test.cpp" files of
# <dir>, or of its rooms' sub-folders where it mirrors a layer split into rooms.
function(zelto_test_sources out dir)
  cmake_parse_arguments(ARG "" "" "ROOMS" ${ARGN})
  set(globs ${dir}/*_test.cpp)
  if(ARG_ROOMS)
    set(globs "")
    foreach(room ${ARG_ROOMS})
      list(APPEND globs ${dir}/${room}/*_test.cpp)
    endforeach()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# A test's target and CTest prefix follow the layer's folder, not its room, so
# that a unit's tests keep their names when it moves between rooms.
function(zelto_add_test_dir dir)
  cmake_parse_arguments(ARG "" "" "LIBS;ROOMS" ${ARGN})
  if(ARG_ROOMS)
    zelto_test_sources(sources ${dir} ROOMS ${ARG_ROOMS})
  else()
    zelto_test_sources(sources ${dir})
  endif()
  get_filename_component(folder ${dir} NAME)
  foreach(src ${sources})
    get_filename_component(name ${src} NAME_WE)
    set(target test_${folder}_${name})
    zelto_test_label(${src} label)
    # On Windows the programs that need no desktop of their own (the unit and
    # sim ones) run under Wine; the X11 and Qt-offscreen ones are Linux's.
    if(WIN32 AND label MATCHES "^(x11|gui)$")
      continue()
    endif()
    set(program_label ${label})
    if(WIN32)
      set(program_label wine)
    endif()
    zelto_test_wanted(${program_label} wanted)
    if(NOT wanted)
      continue()
    endif()
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    zelto_test_build(${target})
    zelto_test_program(${target} ${program_label})
    if(WIN32)
      zelto_add_wine_test(${folder}/${name} ${target} --gtest_color=no)
      continue()
    endif()
    get_property(extra GLOBAL PROPERTY ZELTO_LABEL_PROPERTIES_${label})
    get_property(launcher GLOBAL PROPERTY ZELTO_LABEL_LAUNCHER_${label})
    if(launcher)
      set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
    endif()
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      TEST_PREFIX "${folder}/"
      PROPERTIES LABELS ${label} ${extra})
  endforeach()
endfunction()
