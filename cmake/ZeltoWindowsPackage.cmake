# Makes the Windows package folder and checks it (cmake -P):
#   -DPROGRAM=zeltopro.exe -DPACKAGE=<folder> -DPREFIX=<libraries' prefix>
#   -DOBJDUMP=<objdump> -DSTRIP=<strip> -DASSETS=<data/assets>
#   [-DDOCS=/usr/share/doc] [-DCOMMON_LICENSES=/usr/share/common-licenses]
# The folder holds the program, every DLL it needs from the prefix (found by
# following the imports that objdump -p lists), Qt's platform plugin, style and
# icon reader when Qt is in, and assets/. An import that is neither one of
# these nor a Windows system DLL fails the build: the program would not start
# on a machine without it. The packaged program leaves its debugging
# information behind (the build folder's copy keeps it).
#
# licenses/ carries the copyright and licence text of every library in the
# program: the libraries are built from Debian's source packages, whose
# copyright files the machine's own packages of the same sources hold, with the
# full texts of the common licences they refer to.
cmake_minimum_required(VERSION 3.25)
foreach(var PROGRAM PACKAGE PREFIX OBJDUMP STRIP ASSETS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "ZeltoWindowsPackage: ${var} not given")
  endif()
endforeach()

# Windows' own DLLs (lower case), on every Windows 10 and later.
set(system_dlls
  advapi32 authz bcrypt comctl32 comdlg32 crypt32 d2d1 d3d11 d3d9 d3dcompiler_47 dwmapi dwrite dxgi gdi32
  imm32 kernel32 mpr msvcrt netapi32 ntdll ole32 oleaut32 setupapi shcore shell32 shlwapi user32 userenv
  uxtheme version winmm ws2_32 wtsapi32)

file(REMOVE_RECURSE ${PACKAGE})
file(MAKE_DIRECTORY ${PACKAGE})
file(COPY ${PROGRAM} DESTINATION ${PACKAGE})
get_filename_component(program_name ${PROGRAM} NAME)
execute_process(COMMAND ${STRIP} --strip-debug ${PACKAGE}/${program_name} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${STRIP} --strip-debug ${PACKAGE}/${program_name} failed")
endif()

set(queue ${PACKAGE}/${program_name})
set(carried "")
set(bad "")
while(queue)
  list(POP_FRONT queue file)
  execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump -p ${file} failed")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
  get_filename_component(file_name ${file} NAME)
  foreach(line ${imports})
    string(REGEX REPLACE "^DLL Name: " "" dll "${line}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" lower)
    string(REGEX REPLACE "\\.dll$" "" stem "${lower}")
    if(stem IN_LIST system_dlls OR stem MATCHES "^api-ms-win-")
      continue()
    endif()
    if(lower IN_LIST carried)
      continue()
    endif()
    if(EXISTS ${PREFIX}/bin/${dll})
      file(COPY ${PREFIX}/bin/${dll} DESTINATION ${PACKAGE})
      list(APPEND carried ${lower})
      list(APPEND queue ${PACKAGE}/${dll})
      # Qt finds its plugins in these folders beside the program.
      if(lower STREQUAL "qt6gui.dll")
        foreach(plugin platforms/qwindows.dll imageformats/qico.dll)
          get_filename_component(dir ${plugin} DIRECTORY)
          file(COPY ${PREFIX}/plugins/${plugin} DESTINATION ${PACKAGE}/${dir})
          list(APPEND queue ${PACKAGE}/${plugin})
        endforeach()
      elseif(lower STREQUAL "qt6widgets.dll")
        file(COPY ${PREFIX}/plugins/styles/qwindowsvistastyle.dll DESTINATION ${PACKAGE}/styles)
        list(APPEND queue ${PACKAGE}/styles/qwindowsvistastyle.dll)
      endif()
    else()
      list(APPEND bad "${file_name} imports ${dll}")
    endif()
  endforeach()
endwhile()
if(bad)
  list(JOIN bad "\n  " text)
  message(FATAL_ERROR "Package ${PACKAGE}: DLLs neither in Windows nor in the package:\n  ${text}")
endif()

file(COPY ${ASSETS}/ DESTINATION ${PACKAGE}/assets)

if(NOT DEFINED DOCS)
  set(DOCS /usr/share/doc)
endif()
if(NOT DEFINED COMMON_LICENSES)
  set(COMMON_LICENSES /usr/share/common-licenses)
endif()
# Library name in licenses/ = the machine's package holding its copyright file.
set(license_docs
  opencv=libopencv-core[0-9]* fftw3=libfftw3-double3 icu=libicu[0-9]* pcre2=libpcre2-8-0 libzip=libzip[0-9]*
  libpng=libpng16-16 libjpeg-turbo=libjpeg62-turbo zlib=zlib1g fmt=libfmt[0-9]* nlohmann-json=nlohmann-json3-dev
  qt6-base=libqt6core6)
set(referenced "")
set(missing "")
foreach(entry ${license_docs})
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 lib)
  list(GET pair 1 pattern)
  file(GLOB found LIST_DIRECTORIES false ${DOCS}/${pattern}/copyright)
  if(NOT found)
    list(APPEND missing "${lib} (${DOCS}/${pattern}/copyright)")
    continue()
  endif()
  list(GET found 0 copyright)
  configure_file(${copyright} ${PACKAGE}/licenses/${lib}.txt COPYONLY)
  file(READ ${copyright} text)
  string(REGEX MATCHALL "/usr/share/common-licenses/[A-Za-z0-9.+-]+" refs "${text}")
  list(APPEND referenced ${refs})
endforeach()
list(REMOVE_DUPLICATES referenced)
foreach(ref ${referenced})
  get_filename_component(name ${ref} NAME)
  string(REGEX REPLACE "[.]$" "" name "${name}")
  if(EXISTS ${COMMON_LICENSES}/${name})
    configure_file(${COMMON_LICENSES}/${name} ${PACKAGE}/licenses/common/${name}.txt COPYONLY)
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " text)
  message(FATAL_ERROR "Package ${PACKAGE}: no copyright file for\n  ${text}\n(scripts/setup installs the packages)")
endif()
list(LENGTH carried count)
message(STATUS "Package ${PACKAGE}: ${program_name} with ${count} DLLs beside it (${carried}), assets/, licenses/")
