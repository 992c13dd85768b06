# cmake -DEXE=... -DVERSION=... -P check_resources.cmake: fails unless EXE carries exactly one
# application manifest, and it is one of ours (UTF-8 code page, no elevation), and a version
# resource that names the file and VERSION. A second manifest would be a toolchain's default,
# and which of the two Windows reads is not defined.
cmake_minimum_required(VERSION 3.25)
file(STRINGS ${EXE} manifests REGEX "<assembly ")
list(LENGTH manifests count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "${EXE} carries ${count} manifests, not one")
endif()
file(STRINGS ${EXE} settings REGEX "activeCodePage|requestedExecutionLevel")
foreach(wanted ">UTF-8</activeCodePage>" "level=\"asInvoker\" uiAccess=\"false\"")
  string(FIND "${settings}" "${wanted}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the manifest of ${EXE} does not say ${wanted}")
  endif()
endforeach()
# The version resource's texts are UTF-16. Only plain words are kept: a bracket in some other
# run of bytes would hold the list's separators together.
file(STRINGS ${EXE} texts ENCODING UTF-16LE REGEX "^[A-Za-z0-9. ]+$")
foreach(wanted "FileDescription" "Setup loader" "ProductVersion" "${VERSION}")
  list(FIND texts "${wanted}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the version resource of ${EXE} lacks \"${wanted}\"")
  endif()
endforeach()
