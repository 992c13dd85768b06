# What `cmake --install` puts where, and the CMake package that lets another project make a
# distribution file a target of its own build. Included at the end of the top CMakeLists, when
# every target exists.
include(CMakePackageConfigHelpers)

# The layout under the prefix. distpack finds its stubs relative to its own folder, so that a
# moved prefix keeps working.
set(LOADER_INSTALL_BINDIR bin)
set(LOADER_INSTALL_STUBDIR lib/setup-loader)
set(LOADER_INSTALL_DOCDIR share/doc/setup-loader)
set(LOADER_INSTALL_MANDIR share/man/man1)
set(LOADER_INSTALL_CMAKEDIR lib/cmake/SetupLoader)
set(LOADER_INSTALL_LIBDIR lib)
set(LOADER_INSTALL_INCLUDEDIR include)

if(CMAKE_CROSSCOMPILING AND NOT WIN32)
  # A cross build for Linux on another processor (which has no tools) adds its stub beside the
  # native one as loader-<processor>, where distpack build --stub-arch and
  # SetupLoader::loader_<processor> find it.
  install(PROGRAMS $<TARGET_FILE:loader> DESTINATION ${LOADER_INSTALL_STUBDIR}
          RENAME loader-${CMAKE_SYSTEM_PROCESSOR})
  return()
endif()
if(WIN32 OR NOT TARGET distpack)
  # The cross build for Windows adds the Windows stub, loader.exe, and the Windows demo-setup,
  # demo-setup.exe, beside the native build's files in the same prefix, where distpack build
  # --windows and SetupLoader::loader_windows and SetupLoader::demo-setup_windows find them. A
  # build without the tools installs its stub alone.
  install(TARGETS loader RUNTIME DESTINATION ${LOADER_INSTALL_STUBDIR})
  if(TARGET demo-setup)
    install(TARGETS demo-setup RUNTIME DESTINATION ${LOADER_INSTALL_STUBDIR})
  endif()
  return()
endif()

file(RELATIVE_PATH stub_dir_from_bin /${LOADER_INSTALL_BINDIR} /${LOADER_INSTALL_STUBDIR})
target_compile_definitions(distpack PRIVATE DISTPACK_STUB_DIR="${stub_dir_from_bin}")

install(TARGETS distpack EXPORT SetupLoaderTargets RUNTIME DESTINATION ${LOADER_INSTALL_BINDIR})
install(TARGETS loader demo-setup EXPORT SetupLoaderTargets RUNTIME DESTINATION ${LOADER_INSTALL_STUBDIR})
# The setup programs' library, SetupLoader::setup_program: one archive and its two headers.
install(TARGETS setup_program_package EXPORT SetupLoaderTargets ARCHIVE DESTINATION ${LOADER_INSTALL_LIBDIR})
install(FILES setup_program/setup_file.h setup_program/setup_program.h DESTINATION ${LOADER_INSTALL_INCLUDEDIR}/setup_program)
configure_file(${PROJECT_SOURCE_DIR}/tools/distpack/distpack.1.in ${PROJECT_BINARY_DIR}/distpack.1 @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/distpack.1 DESTINATION ${LOADER_INSTALL_MANDIR})
# The copyright file in Debian's machine-readable form, with the license's text from LICENSE.
# The holder is a setting, a placeholder until a real one is given.
set(LOADER_COPYRIGHT_HOLDER "The setup-loader developers"
    CACHE STRING "The holder named in the copyright lines of the installed copyright file")
file(READ LICENSE license)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE)
if(NOT license MATCHES "^Copyright \\(C\\) ([0-9]+) [^\n]*\n\n")
  message(FATAL_ERROR "LICENSE does not begin with its copyright line and an empty line")
endif()
set(LOADER_COPYRIGHT_YEAR ${CMAKE_MATCH_1})
# The text behind them, each line indented by one blank and an empty one written " .", as a
# copyright file's license paragraph has it (strings, not lists: the text holds ";").
string(LENGTH "${CMAKE_MATCH_0}" head)
string(SUBSTRING "${license}" ${head} -1 license)
string(STRIP "${license}" license)
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " license "${license}")
set(LOADER_LICENSE_TEXT " ${license}")
configure_file(packaging/deb/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)
install(FILES README.md tools/demo-setup/FORMAT.md ${PROJECT_BINARY_DIR}/copyright DESTINATION ${LOADER_INSTALL_DOCDIR})

install(EXPORT SetupLoaderTargets NAMESPACE SetupLoader:: DESTINATION ${LOADER_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/SetupLoaderConfig.cmake.in ${PROJECT_BINARY_DIR}/SetupLoaderConfig.cmake
  INSTALL_DESTINATION ${LOADER_INSTALL_CMAKEDIR}
  PATH_VARS LOADER_INSTALL_STUBDIR)
# Before 1.0 a minor version may change what the function takes. Its programs serve a consumer
# of any pointer size; the library SetupLoader::setup_program links only into one built for the
# machine the package was built for.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/SetupLoaderConfigVersion.cmake
  COMPATIBILITY SameMinorVersion ARCH_INDEPENDENT)
install(FILES
  ${PROJECT_BINARY_DIR}/SetupLoaderConfig.cmake
  ${PROJECT_BINARY_DIR}/SetupLoaderConfigVersion.cmake
  cmake/SetupLoaderFunctions.cmake
  DESTINATION ${LOADER_INSTALL_CMAKEDIR})

include(${CMAKE_CURRENT_LIST_DIR}/Package.cmake)
