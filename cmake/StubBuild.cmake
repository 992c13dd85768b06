# How the stub executable is built: every distribution file carries it, so its size is paid on
# every download. The stub links copies of the project's libraries built for it alone (the
# tests and the tools keep the libraries as they are): optimised for size, with link-time
# optimisation where the compiler has it, the C++ runtime trimmed (stub_runtime/), zlib's
# inflate alone built from its sources (third_party/zlib, stub_zlib), and on Linux, with
# LOADER_MUSL, musl as the C library in place of glibc.
#
#   loader_build_stub(<target>)   makes <target> (an executable already defined with its own
#                                 sources and libraries) the stub, as above.
#
# A stub's link map is written beside it (<target>.map), for bench/stub-size.sh.

include_guard(GLOBAL)
include(CheckIPOSupported)

option(LOADER_MUSL "Build the Linux stub against musl (Debian's musl-dev for the target) instead of the system's C library" OFF)

check_ipo_supported(RESULT LOADER_STUB_LTO OUTPUT lto_why LANGUAGES CXX)

# The flags of the stub's own code: size first, and every function and datum in a section of
# its own, so that the link drops what nothing calls.
set(LOADER_STUB_COMPILE_OPTIONS -Os -ffunction-sections -fdata-sections)

if(LOADER_MUSL)
  if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    message(FATAL_ERROR "LOADER_MUSL builds a Linux stub; this build is for ${CMAKE_SYSTEM_NAME}")
  endif()
  # Debian's musl-dev (musl-dev:arm64 for the cross build): headers and the static C library
  # under the target's musl triple, and the compiler driver's settings file (musl-gcc.specs)
  # that puts them in glibc's place.
  set(musl_triple ${CMAKE_SYSTEM_PROCESSOR}-linux-musl)
  find_path(LOADER_MUSL_INCLUDE_DIR features.h PATHS /usr/include/${musl_triple}
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  find_file(LOADER_MUSL_SPECS musl-gcc.specs PATHS /usr/lib/${musl_triple}
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT LOADER_MUSL_INCLUDE_DIR OR NOT LOADER_MUSL_SPECS)
    message(FATAL_ERROR "LOADER_MUSL: no musl for ${musl_triple} (install musl-dev for the target, "
                        "musl-dev:arm64 for aarch64)")
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "LOADER_MUSL needs GCC: its C++ runtime (libsupc++, libgcc_eh) is the one the stub links")
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
                  OUTPUT_VARIABLE gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

  # The include path, whole and in order: for C++, the settings of the C++ headers for musl
  # (stub_runtime/musl/include) and the C++ library's headers (those of the compiler's own list
  # that hold them); then for both languages the compiler's own headers and musl's. zlib's two
  # headers come with stub_zlib (third_party/zlib).
  set(musl_cxx_path ${PROJECT_SOURCE_DIR}/stub_runtime/musl/include)
  foreach(dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    if(dir MATCHES "/c\\+\\+/")
      list(APPEND musl_cxx_path ${dir})
    endif()
  endforeach()
  list(APPEND LOADER_STUB_COMPILE_OPTIONS -nostdinc)
  foreach(dir IN LISTS musl_cxx_path)
    list(APPEND LOADER_STUB_COMPILE_OPTIONS "$<$<COMPILE_LANGUAGE:CXX>:-isystem${dir}>")
  endforeach()
  foreach(dir IN ITEMS ${gcc_include} ${LOADER_MUSL_INCLUDE_DIR})
    list(APPEND LOADER_STUB_COMPILE_OPTIONS "-isystem${dir}")
  endforeach()
endif()

# The copy of one of the project's libraries for the stub, with the stub's flags; OUT names it.
# What is no static library of the project (project_warnings, a system library) is used as it
# is, and the system's zlib becomes stub_zlib.
function(_loader_stub_library lib out)
  if(lib STREQUAL "ZLIB::ZLIB")
    set(${out} stub_zlib PARENT_SCOPE)
    return()
  endif()
  if(NOT TARGET ${lib})
    set(${out} ${lib} PARENT_SCOPE)
    return()
  endif()
  get_target_property(type ${lib} TYPE)
  get_target_property(imported ${lib} IMPORTED)
  if(imported OR NOT type STREQUAL "STATIC_LIBRARY")
    set(${out} ${lib} PARENT_SCOPE)
    return()
  endif()
  set(copy ${lib}_stub)
  set(${out} ${copy} PARENT_SCOPE)
  if(TARGET ${copy})
    return()
  endif()

  get_target_property(dir ${lib} SOURCE_DIR)
  get_target_property(sources ${lib} SOURCES)
  set(files)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} OUTPUT_VARIABLE file)
    list(APPEND files ${file})
  endforeach()
  add_library(${copy} STATIC EXCLUDE_FROM_ALL ${files})
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS
                   INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS)
    get_target_property(value ${lib} ${property})
    if(value)
      set_property(TARGET ${copy} PROPERTY ${property} ${value})
    endif()
  endforeach()
  loader_stub_flags(${copy})

  # The same dependencies, each as the stub's copy: what the library passes on (its interface)
  # publicly, the rest privately.
  get_target_property(links ${lib} LINK_LIBRARIES)
  get_target_property(public ${lib} INTERFACE_LINK_LIBRARIES)
  foreach(dep IN LISTS links)
    _loader_stub_library(${dep} mapped)
    if(public AND dep IN_LIST public)
      target_link_libraries(${copy} PUBLIC ${mapped})
    else()
      target_link_libraries(${copy} PRIVATE ${mapped})
    endif()
  endforeach()
endfunction()

# The stub's flags on TARGET, with link-time optimisation unless NO_LTO is given.
function(loader_stub_flags target)
  cmake_parse_arguments(PARSE_ARGV 1 STUB "NO_LTO" "" "")
  target_compile_options(${target} PRIVATE ${LOADER_STUB_COMPILE_OPTIONS})
  if(LOADER_STUB_LTO AND NOT STUB_NO_LTO)
    set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION ON)
  endif()
endfunction()

function(loader_build_stub target)
  get_target_property(links ${target} LINK_LIBRARIES)
  set(mapped_links)
  foreach(dep IN LISTS links)
    _loader_stub_library(${dep} mapped)
    list(APPEND mapped_links ${mapped})
  endforeach()
  set_property(TARGET ${target} PROPERTY LINK_LIBRARIES ${mapped_links} stub_runtime)
  loader_stub_flags(${target})

  # A distribution file runs where neither our C++ runtime nor zlib is installed: static.
  # Symbols are stripped.
  target_link_options(${target} PRIVATE -static -Os -Wl,--gc-sections -s
                      "-Wl,-Map=$<TARGET_FILE:${target}>.map")
  if(LOADER_STUB_LINK_CXX_COMPILER)
    # The toolchain names another driver of the same compiler for the stub's link (the
    # MinGW-w64 one: another thread model of the C++ runtime). The rule is the directory's:
    # the stub is the only program linked in its folder.
    # CMake puts a target's linker launcher in front of <CMAKE_CXX_COMPILER>, which the rule no
    # longer names: the stub's own (loader.exe's SOURCE_DATE_EPOCH) goes in front here.
    set(driver "")
    get_target_property(launcher ${target} CXX_LINKER_LAUNCHER)
    if(launcher)
      foreach(word IN LISTS launcher)
        string(APPEND driver "\"${word}\" ")
      endforeach()
    endif()
    string(APPEND driver "${LOADER_STUB_LINK_CXX_COMPILER}")
    string(REPLACE "<CMAKE_CXX_COMPILER>" "${driver}" rule "${CMAKE_CXX_LINK_EXECUTABLE}")
    set(CMAKE_CXX_LINK_EXECUTABLE "${rule}" PARENT_SCOPE)
  endif()
  if(LOADER_MUSL)
    # musl's start files and C library in glibc's place (musl-gcc.specs), the C++ runtime's
    # language support alone (no C++ library: the stub uses none of its compiled parts), and
    # the index of the unwind tables that the unwinder looks up (stub_runtime/musl), which the
    # driver leaves out of a static link.
    target_link_options(${target} PRIVATE "-specs=${LOADER_MUSL_SPECS}" -Wl,--eh-frame-hdr)
    # Linked by the C driver, which adds no C++ library, and without the C++ library that
    # CMake would add for the C++ objects.
    set_property(TARGET ${target} PROPERTY LINKER_LANGUAGE C)
    set(CMAKE_CXX_IMPLICIT_LINK_LIBRARIES "" PARENT_SCOPE)
    target_link_libraries(${target} PRIVATE supc++)
  endif()
endfunction()
