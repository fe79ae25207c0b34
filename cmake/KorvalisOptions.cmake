# Project-wide compile options and helpers shared by every subsystem.
add_library(korvalis_warnings INTERFACE)
target_compile_options(korvalis_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)

if(KORVALIS_SANITIZE)
  set(_san_flags "")
  foreach(_s IN LISTS KORVALIS_SANITIZE)
    list(APPEND _san_flags "-fsanitize=${_s}")
  endforeach()
  list(APPEND _san_flags -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${_san_flags})
  add_link_options(${_san_flags})
endif()

# korvalis_precompile(target [QT] [GTEST]): the headers that most files of a target parse
# (the standard library, and Qt Widgets or GoogleTest) are parsed once. Targets of the same
# kind share one precompiled header, made by a small target of its own with their flags.
# Every file still includes what it uses, so a build without (KORVALIS_PCH=OFF) is the same.
option(KORVALIS_PCH "Precompile the headers most files share" ON)
function(korvalis_precompile target)
  cmake_parse_arguments(KP "QT;GTEST" "" "" ${ARGN})
  if(NOT KORVALIS_PCH)
    return()
  endif()
  set(_owner korvalis_pch)
  set(_headers <algorithm> <cstdint> <functional> <memory> <string> <vector>)
  set(_libs)
  if(KP_QT)
    string(APPEND _owner _qt)
    list(APPEND _headers <QApplication> <QFontMetrics> <QIcon> <QImage> <QMouseEvent> <QPainter>
                         <QPointer> <QString> <QTimer> <QWidget>)
    list(APPEND _libs Qt6::Widgets)
  endif()
  if(KP_GTEST)
    string(APPEND _owner _gtest)
    list(APPEND _headers <gtest/gtest.h>)
    list(APPEND _libs GTest::gtest)
  endif()
  if(NOT TARGET ${_owner})
    set(_anchor ${PROJECT_BINARY_DIR}/${_owner}.cpp)
    if(NOT EXISTS ${_anchor})
      file(WRITE ${_anchor} "// Carries the shared precompiled header.\n")
    endif()
    add_library(${_owner} STATIC ${_anchor})
    target_link_libraries(${_owner} PRIVATE ${_libs})
    target_precompile_headers(${_owner} PRIVATE ${_headers})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${_owner})
endfunction()

# korvalis_headers(target PUBLIC|PRIVATE|INTERFACE): the headers of the calling folder (not its
# subfolders) become reachable as "folder/Name.h" to the target, and with PUBLIC or INTERFACE
# to whatever links it. Each target gets a folder of links to exactly those headers; the
# repository root is on no include path, so an include of a library the target does not link
# fails to build.
function(korvalis_headers target scope)
  file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(_root ${PROJECT_BINARY_DIR}/include_roots/${target})
  file(GLOB _headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(REMOVE_RECURSE ${_root})
  file(MAKE_DIRECTORY ${_root}/${_rel})
  foreach(_h IN LISTS _headers)
    get_filename_component(_n ${_h} NAME)
    file(CREATE_LINK ${_h} ${_root}/${_rel}/${_n} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${_root})
endfunction()

# korvalis_library(name [DEPS ...] [EXCLUDE file ...]): one static library per subsystem
# folder, made of every .cpp file in that folder (not its subfolders) except EXCLUDE.
function(korvalis_library name)
  cmake_parse_arguments(KL "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(_ex IN LISTS KL_EXCLUDE)
    list(REMOVE_ITEM _sources ${CMAKE_CURRENT_SOURCE_DIR}/${_ex})
  endforeach()
  if(_sources)
    add_library(${name} STATIC ${_sources})
    korvalis_headers(${name} PUBLIC)
    target_link_libraries(${name} PUBLIC ${KL_DEPS} PRIVATE korvalis_warnings)
  else()
    add_library(${name} INTERFACE)
    korvalis_headers(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${KL_DEPS})
  endif()
endfunction()

if(KORVALIS_BUILD_FUZZ)
  # Every library of a fuzz build carries coverage and the address/undefined checks.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
