# The Windows cross build's side of the tree (included by the root list for a
# MinGW-w64 build).
#
# The whole program needs the libraries scripts/build-windows-deps cross-builds
# into ZELTO_MINGW_PREFIX: all static except Qt, whose DLLs go beside the
# program. Without that prefix the build defaults to ZELTO_PLATFORM_ONLY (the
# base and platform layers and their tests).

set(ZELTO_MINGW_PREFIX /opt/zelto-mingw CACHE PATH "The libraries scripts/build-windows-deps cross-built")
if(NOT DEFINED ZELTO_PLATFORM_ONLY)
  if(EXISTS ${ZELTO_MINGW_PREFIX}/zelto-deps.stamp)
    set(ZELTO_PLATFORM_ONLY OFF CACHE BOOL "Build only the platform layer and its tests")
  else()
    message(STATUS "No Windows libraries in ${ZELTO_MINGW_PREFIX} (scripts/build-windows-deps builds them): "
                   "building the base and platform layers only")
    set(ZELTO_PLATFORM_ONLY ON CACHE BOOL "Build only the platform layer and its tests")
  endif()
endif()

# An imported target for a static library of the prefix: its headers, the
# macro its users define, and the library with what a static link of it needs.
function(zelto_prefix_library name)
  cmake_parse_arguments(ARG "" "DEFINE" "LINK" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${ZELTO_MINGW_PREFIX}/include
    INTERFACE_LINK_LIBRARIES "${ARG_LINK}")
  if(ARG_DEFINE)
    set_target_properties(${name} PROPERTIES INTERFACE_COMPILE_DEFINITIONS ${ARG_DEFINE})
  endif()
endfunction()

# Finds the prefix's libraries under the names src/ asks for, with what a static
# link of each needs; and the built-in table packer, built for the host since
# the build runs it. A macro: the search paths hold for the whole tree.
macro(zelto_windows_libraries)
  if(NOT EXISTS ${ZELTO_MINGW_PREFIX}/zelto-deps.stamp)
    message(FATAL_ERROR "The Windows libraries are missing from ${ZELTO_MINGW_PREFIX}: run scripts/build-windows-deps "
                        "(or configure with -DZELTO_PLATFORM_ONLY=ON)")
  endif()
  list(PREPEND CMAKE_FIND_ROOT_PATH ${ZELTO_MINGW_PREFIX})
  list(PREPEND CMAKE_PREFIX_PATH ${ZELTO_MINGW_PREFIX})
  set(ENV{PKG_CONFIG_LIBDIR} ${ZELTO_MINGW_PREFIX}/lib/pkgconfig)
  unset(ENV{PKG_CONFIG_PATH})
  # Qt's tools (moc, uic, rcc) are the host's, of the same version.
  if(NOT DEFINED QT_HOST_PATH)
    set(QT_HOST_PATH /usr)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE_HOST}/cmake)
    if(NOT CMAKE_LIBRARY_ARCHITECTURE_HOST)
      set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
    endif()
  endif()

  set(mingw_lib /usr/${ZELTO_MINGW_TRIPLE}/lib)
  set(deps_lib ${ZELTO_MINGW_PREFIX}/lib)
  # Debian's MinGW zlib, the static one (its import library would want a DLL).
  set(ZLIB_INCLUDE_DIR /usr/${ZELTO_MINGW_TRIPLE}/include CACHE PATH "")
  set(ZLIB_LIBRARY ${mingw_lib}/libz.a CACHE FILEPATH "")

  # The libraries found through pkg-config, as static libraries: their users
  # define the STATIC macros and link what they link.
  zelto_prefix_library(PkgConfig::LIBZIP DEFINE ZIP_STATIC
                       LINK ${deps_lib}/libzip.a bcrypt advapi32 ${mingw_lib}/libz.a)
  zelto_prefix_library(PkgConfig::PCRE2 DEFINE PCRE2_STATIC LINK ${deps_lib}/libpcre2-8.a)
  zelto_prefix_library(PkgConfig::FFTW3F LINK ${deps_lib}/libfftw3f.a)

  # ICU's static libraries carry an "s" (libsicuuc.a) that FindICU looks for
  # only with MSVC; the data library (stub data: the case folding and
  # character properties asked for are built into the common library) is
  # linked explicitly.
  set(ICU_INCLUDE_DIR ${ZELTO_MINGW_PREFIX}/include CACHE PATH "")
  set(ICU_UC_LIBRARY_RELEASE ${deps_lib}/libsicuuc.a CACHE FILEPATH "")
  set(ICU_I18N_LIBRARY_RELEASE ${deps_lib}/libsicuin.a CACHE FILEPATH "")
  zelto_prefix_library(ICU::uc DEFINE U_STATIC_IMPLEMENTATION LINK ${deps_lib}/libsicuuc.a ${deps_lib}/libsicudt.a)
  zelto_prefix_library(ICU::i18n LINK ${deps_lib}/libsicuin.a ICU::uc)

  # The packer runs during the build, so it is built for this machine.
  include(ExternalProject)
  set(host_tools ${CMAKE_BINARY_DIR}/host-tools)
  ExternalProject_Add(zelto_host_tools
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/cmake/host-tools
    BINARY_DIR ${host_tools}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DZELTO_SOURCE_DIR=${PROJECT_SOURCE_DIR}
               -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${host_tools}/pack/zelto_pack
    USES_TERMINAL_BUILD ON)
  add_executable(zelto_pack IMPORTED GLOBAL)
  set_target_properties(zelto_pack PROPERTIES IMPORTED_LOCATION ${host_tools}/pack/zelto_pack)
  add_dependencies(zelto_pack zelto_host_tools)
endmacro()

# zeltopro.exe as it ships: its files beside it (the packaged program's paths
# unit, linked ahead of the core's, which the tests keep), and the package
# folder: the program, the DLLs it imports, Qt's plugins, assets/. Every import
# is checked (objdump -p): a Windows system DLL or one the package carries.
function(zelto_windows_package)
  add_library(zelto_packaged_paths OBJECT ${PROJECT_SOURCE_DIR}/src/core/paths.cpp)
  target_link_libraries(zelto_packaged_paths PRIVATE zelto_platform)
  target_compile_definitions(zelto_packaged_paths PRIVATE ZELTO_IS_EXE=1 ZELTO_PROJECT_ROOT="")
  target_link_libraries(zeltopro PRIVATE zelto_packaged_paths)

  find_program(ZELTO_OBJDUMP NAMES ${ZELTO_MINGW_TRIPLE}-objdump REQUIRED)
  find_program(ZELTO_STRIP NAMES ${ZELTO_MINGW_TRIPLE}-strip REQUIRED)
  set(package ${CMAKE_BINARY_DIR}/package)
  add_custom_target(zelto_package ALL
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:zeltopro> -DPACKAGE=${package}
            -DPREFIX=${ZELTO_MINGW_PREFIX} -DOBJDUMP=${ZELTO_OBJDUMP} -DSTRIP=${ZELTO_STRIP} -DASSETS=${PROJECT_SOURCE_DIR}/data/assets
            -P ${PROJECT_SOURCE_DIR}/cmake/ZeltoWindowsPackage.cmake
    DEPENDS zeltopro
    COMMENT "Package folder ${package}"
    VERBATIM)
endfunction()
