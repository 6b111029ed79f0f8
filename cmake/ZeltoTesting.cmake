# Test helpers shared by every folder under tests/.
#
# zelto_add_test_dir(<dir> [ROOMS <room>...] LIBS <libs...>) turns the
# "*_test.cpp" files in <dir> (or in its rooms' sub-folders) into GoogleTest
# programs, one per label. The CTest label comes from the file name:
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

# The test units run little code of their own: unoptimised they compile about
# a fifth faster than at -O1. The code they test (the layers, tests/support's
# game world) keeps the build type's optimisation.
set(ZELTO_TEST_OPTIMIZE -O0 CACHE STRING "Optimisation of the test units (empty: the build type's own)")

# Most of a test unit's compile time goes to the headers it shares with the
# others (GoogleTest, OpenCV, JSON, the support fixtures): compiled a few files
# to a unit, a program parses them once per batch. 0 compiles each file alone.
set(ZELTO_TEST_UNITY_BATCH 8 CACHE STRING "Test sources compiled together in one unit (0: each alone)")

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

# What the Windows build leaves out of a program under Wine: <name>=<GoogleTest
# pattern>. The stop-anywhere sweep replays a whole session for each point
# where a stop can land; its logic is the same on both systems, so the Linux
# build runs the sweep and Wine one sample of its points.
set(ZELTO_WINE_LEAVE_OUT bot/stop_anywhere_sim_test=Shards/StopAnywhereThenStart.*)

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
  if(ZELTO_TEST_LIST)
    zelto_listed_tests(listed)
    set(kept "")
    foreach(src ${sources})
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${src})
      if(rel IN_LIST listed)
        list(APPEND kept ${src})
      endif()
    endforeach()
    set(sources ${kept})
  endif()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# ZELTO_TEST_LIST names a file of "unit: test files..." lines (paths under
# tests/, "#" comments); when set, only the listed test files are built. The
# thread-sanitizer preset builds its list of the threaded units' tests.
set(ZELTO_TEST_LIST "" CACHE FILEPATH "Build only the test files this list names (empty: all)")
if(ZELTO_TEST_LIST)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZELTO_TEST_LIST})
endif()

# zelto_listed_tests(<out>): the test files ZELTO_TEST_LIST names.
function(zelto_listed_tests out)
  file(STRINGS ${ZELTO_TEST_LIST} lines)
  set(files "")
  foreach(line ${lines})
    string(REGEX REPLACE "#.*" "" line "${line}")
    if(line MATCHES "^[^:]+:(.*)$")
      string(STRIP "${CMAKE_MATCH_1}" tests)
      separate_arguments(tests UNIX_COMMAND "${tests}")
      list(APPEND files ${tests})
    endif()
  endforeach()
  list(REMOVE_ITEM files "-")
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# zelto_test_filter(<out> <source>): the GoogleTest filter that selects the
# tests of <source> alone inside a program of several sources (a suite may
# span sources): each test by name, plain, parameterised (Prefix/Suite.Name/N)
# or typed (Suite/N.Name).
function(zelto_test_filter out source)
  file(READ ${source} text)
  set(space "[ \t\r\n]*")
  set(word "[A-Za-z0-9_]+")
  string(REGEX MATCHALL "(^|\n)[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)${space}\\(${space}${word}${space},${space}${word}"
         tests "${text}")
  set(patterns "")
  foreach(test ${tests})
    string(REGEX MATCH "(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)${space}\\(${space}(${word})${space},${space}(${word})" _ "${test}")
    set(kind ${CMAKE_MATCH_1})
    set(suite ${CMAKE_MATCH_2})
    set(name ${CMAKE_MATCH_3})
    if(kind STREQUAL "TEST_P")
      list(APPEND patterns "*/${suite}.${name}/*" "${suite}.${name}/*")
    elseif(kind MATCHES "^TYPED_TEST")
      list(APPEND patterns "${suite}/*.${name}" "*/${suite}/*.${name}")
    else()
      list(APPEND patterns "${suite}.${name}")
    endif()
  endforeach()
  if(NOT patterns)
    message(FATAL_ERROR "${source}: no test found (TEST, TEST_F, TEST_P at the start of a line)")
  endif()
  list(REMOVE_DUPLICATES patterns)
  string(JOIN ":" filter ${patterns})
  set(${out} ${filter} PARENT_SCOPE)
endfunction()

# zelto_test_suite_names(<out> <source>): the suites <source> holds tests of.
function(zelto_test_suite_names out source)
  file(STRINGS ${source} lines REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)[ \t]*\\(")
  set(suites "")
  foreach(line ${lines})
    if(line MATCHES "^[ \t]*[A-Z_]+[ \t]*\\([ \t]*([A-Za-z0-9_]+)")
      list(APPEND suites ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  set(${out} ${suites} PARENT_SCOPE)
endfunction()

# zelto_test_bins(<prefix> <sources...>): parts the sources into programs
# whose files share no suite name: GoogleTest refuses two fixtures under one
# suite name, which two files' private fixtures may well have. Sets
# <prefix>_count and <prefix>_1 .. <prefix>_<count> in the caller.
function(zelto_test_bins prefix)
  set(count 0)
  foreach(src ${ARGN})
    zelto_test_suite_names(suites ${src})
    set(placed 0)
    set(n 0)
    while(n LESS count AND NOT placed)
      math(EXPR n "${n} + 1")
      set(clash OFF)
      foreach(suite ${suites})
        if(suite IN_LIST suites_${n})
          set(clash ON)
        endif()
      endforeach()
      if(NOT clash)
        list(APPEND bin_${n} ${src})
        list(APPEND suites_${n} ${suites})
        set(placed ${n})
      endif()
    endwhile()
    if(NOT placed)
      math(EXPR count "${count} + 1")
      set(bin_${count} ${src})
      set(suites_${count} ${suites})
    endif()
  endforeach()
  set(${prefix}_count ${count} PARENT_SCOPE)
  foreach(n RANGE 1 ${count})
    set(${prefix}_${n} ${bin_${n}} PARENT_SCOPE)
  endforeach()
endfunction()

# zelto_add_test_programs(<target> <folder> <label> SOURCES <files...> LIBS <libs...>
#                         [PROPERTIES <test properties...>]): the sources'
# programs: <target>, and <target>_2 and on where their suite names clash.
function(zelto_add_test_programs target folder label)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  zelto_test_bins(bins ${ARG_SOURCES})
  foreach(n RANGE 1 ${bins_count})
    set(program ${target})
    if(n GREATER 1)
      set(program ${target}_${n})
    endif()
    zelto_add_test_program(${program} ${folder} ${label} SOURCES ${bins_${n}} LIBS ${ARG_LIBS}
      PROPERTIES ${ARG_PROPERTIES})
  endforeach()
endfunction()

# zelto_test_target(<out> <folder> <name>): the test program that holds the
# tests of <folder>/<name>.cpp (empty when this build has none).
function(zelto_test_target out folder name)
  get_property(target GLOBAL PROPERTY ZELTO_TEST_TARGET_${folder}_${name})
  set(${out} "${target}" PARENT_SCOPE)
endfunction()

# zelto_add_test_program(<target> <folder> <label> SOURCES <files...> LIBS <libs...>
#                        [PROPERTIES <test properties...>]):
# one test program of <folder> for the sources of one label. The tests keep
# their names: on Linux each GoogleTest test is its own CTest test
# "<folder>/<Suite>.<Name>"; under Wine each source stays one test
# "<folder>/<file>" (or its parts) that runs only that source's suites.
function(zelto_add_test_program target folder label)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  set(program_label ${label})
  if(WIN32)
    set(program_label wine)
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  zelto_test_build(${target})
  if(ZELTO_TEST_UNITY_BATCH GREATER 0)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZELTO_TEST_UNITY_BATCH})
    # A fixture in one file's anonymous namespace is "from a header" to the
    # files after it in the batch; each file's tests still stay its own.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  zelto_test_program(${target} ${program_label})
  foreach(src ${ARG_SOURCES})
    get_filename_component(name ${src} NAME_WE)
    set_property(GLOBAL PROPERTY ZELTO_TEST_TARGET_${folder}_${name} ${target})
    if(WIN32)
      zelto_test_filter(filter ${src})
      foreach(entry ${ZELTO_WINE_LEAVE_OUT})
        if(entry MATCHES "^${folder}/${name}=(.+)$")
          string(APPEND filter ":-${CMAKE_MATCH_1}")
        endif()
      endforeach()
      zelto_add_wine_test(${folder}/${name} ${target} --gtest_color=no --gtest_filter=${filter})
    endif()
  endforeach()
  if(WIN32)
    return()
  endif()
  get_property(extra GLOBAL PROPERTY ZELTO_LABEL_PROPERTIES_${label})
  get_property(launcher GLOBAL PROPERTY ZELTO_LABEL_LAUNCHER_${label})
  if(launcher)
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
  endif()
  # Listing the tests takes a program's start; on a loaded machine that can
  # pass CTest's default of 5 s.
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    TEST_PREFIX "${folder}/"
    PROPERTIES LABELS ${label} ${extra} ${ARG_PROPERTIES})
endfunction()

# zelto_add_test_dir(<dir> [ROOMS <room>...] LIBS <libs...>): the folder's
# test programs, one per label (test_<folder>_<label>): each source is its own
# unit, but the programs link once per label rather than once per file, which
# is most of a test build's linking. A test's target and CTest prefix follow
# the layer's folder, not its room, so that a unit's tests keep their names
# when it moves between rooms.
function(zelto_add_test_dir dir)
  cmake_parse_arguments(ARG "" "" "LIBS;ROOMS" ${ARGN})
  if(ARG_ROOMS)
    zelto_test_sources(sources ${dir} ROOMS ${ARG_ROOMS})
  else()
    zelto_test_sources(sources ${dir})
  endif()
  get_filename_component(folder ${dir} NAME)
  set(labels "")
  foreach(src ${sources})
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
    list(APPEND labels ${label})
    list(APPEND sources_${label} ${src})
  endforeach()
  list(REMOVE_DUPLICATES labels)
  foreach(label ${labels})
    zelto_add_test_programs(test_${folder}_${label} ${folder} ${label} SOURCES ${sources_${label}}
      LIBS ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  endforeach()
endfunction()
