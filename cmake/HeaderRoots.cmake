# What keeps the layers apart: a target sees the headers of the libraries it links, and no
# others. The source root is on no include path. Instead each target that has headers gets an
# include root of its own in the build tree, made anew at every configure, which holds a
# symbolic link to each of its headers under the header's path from the source root; only that
# root goes on its include path. So `#include "runtime/short_string.h"` is found by runtime's
# own sources and by whatever links runtime (PUBLIC) and by nothing else: an include of a header
# of a library that a target does not link fails to build, with the header named as not found.
#
# A header belongs to exactly one target. A file's own folder is searched first for a quoted
# include, so no source file sits in the source root itself, where "host/host.h" would be found
# beside it.

# target_header_root(TARGET PUBLIC|PRIVATE|INTERFACE HEADER...): HEADERs (paths from the current
# source folder) are TARGET's; with PUBLIC or INTERFACE what links TARGET sees them too. Once
# per target.
function(target_header_root target scope)
  get_target_property(had ${target} SETUP_LOADER_HEADER_ROOT)
  if(had)
    message(FATAL_ERROR "target_header_root(${target}): its headers are named once")
  endif()
  if(NOT scope MATCHES "^(PUBLIC|PRIVATE|INTERFACE)$" OR NOT ARGN)
    message(FATAL_ERROR "target_header_root(${target} PUBLIC|PRIVATE|INTERFACE HEADER...)")
  endif()
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  # Made anew, so that a header taken off the list is no longer found through an old link.
  file(REMOVE_RECURSE ${root})
  foreach(header IN LISTS ARGN)
    cmake_path(ABSOLUTE_PATH header BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE source)
    cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
    if(NOT EXISTS ${source} OR relative MATCHES "^\\.\\./")
      message(FATAL_ERROR "target_header_root(${target}): no header ${source} in the source tree")
    endif()
    cmake_path(GET relative PARENT_PATH folder)
    file(MAKE_DIRECTORY ${root}/${folder})
    file(CREATE_LINK ${source} ${root}/${relative} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${root})
  set_target_properties(${target} PROPERTIES SETUP_LOADER_HEADER_ROOT ${root})
endfunction()
