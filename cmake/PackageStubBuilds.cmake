# Read by CPack before it makes a package: the cross builds named in CPACK_LOADER_STUB_BUILDS
# (build folders whose install holds their stub alone: loader.exe, loader-aarch64) are
# installed into the package beside this build's files. Given when packing, so that the
# release build's own configuration does not depend on the cross builds:
#   cpack --config build/release/CPackConfig.cmake -G DEB \
#         -D "CPACK_LOADER_STUB_BUILDS=$PWD/build/mingw;$PWD/build/aarch64"
foreach(dir IN LISTS CPACK_LOADER_STUB_BUILDS)
  if(NOT IS_ABSOLUTE "${dir}" OR NOT EXISTS "${dir}/cmake_install.cmake")
    message(FATAL_ERROR "CPACK_LOADER_STUB_BUILDS: ${dir} is not the absolute path of a configured build folder")
  endif()
  # CPack may read this file once for each generator.
  list(FIND CPACK_INSTALL_CMAKE_PROJECTS "${dir}" known)
  if(known EQUAL -1)
    list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${dir}" setup_loader ALL /)
  endif()
endforeach()
