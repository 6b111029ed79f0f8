# Test helpers shared by every folder under tests/.
#
# zelto_add_test_dir(<dir> LIBS <libs...>) turns every "*_test.cpp" in <dir>
# into one GoogleTest executable. The CTest label comes from the file name:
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

# Extra per-label test properties (for example the Xvfb fixture for x11 tests)
# can be registered by the folders that provide them.
set_property(GLOBAL PROPERTY ZELTO_LABEL_PROPERTIES_x11 "")
set_property(GLOBAL PROPERTY ZELTO_LABEL_PROPERTIES_gui "")

function(zelto_add_test_dir dir)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  foreach(src ${sources})
    get_filename_component(name ${src} NAME_WE)
    get_filename_component(folder ${dir} NAME)
    set(target test_${folder}_${name})
    zelto_test_label(${src} label)
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    get_property(extra GLOBAL PROPERTY ZELTO_LABEL_PROPERTIES_${label})
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      TEST_PREFIX "${folder}/"
      PROPERTIES LABELS ${label} ${extra})
  endforeach()
endfunction()
