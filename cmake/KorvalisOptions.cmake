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
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${KL_DEPS} PRIVATE korvalis_warnings)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${KL_DEPS})
  endif()
endfunction()

if(KORVALIS_BUILD_FUZZ)
  # Every library of a fuzz build carries coverage and the address/undefined checks.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
