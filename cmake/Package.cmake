# The Debian package: `cpack -G DEB` in the build folder makes it from the same install rules.
# What the deb needs beyond them (the manual page compressed, the changelog, lintian's
# overrides) is added to the staging folder by cmake/DebPreBuild.cmake.
set(LOADER_PACKAGE_MAINTAINER "Setup Loader Maintainers <maintainers@setup-loader.invalid>"
    CACHE STRING "The Maintainer field of the Debian package (name <address>)")

# The changelog's date honours SOURCE_DATE_EPOCH.
string(TIMESTAMP LOADER_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(packaging/deb/changelog.in ${PROJECT_BINARY_DIR}/deb/changelog @ONLY)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME setup-loader)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "setup loader stub and distpack, its distribution file builder")
set(CPACK_PACKAGE_DESCRIPTION [[
A distribution file is one executable: a small, statically linked stub
followed by a payload that carries a zlib-compressed setup program,
checksummed setup data and a file-data area. Started, the stub checks the
payload, asks whether to install, extracts the setup program into a private
temporary file, verifies it, runs it and deletes it.
.
This package holds distpack (build and inspect distribution files), the
stub (and, in a package made with them, the Windows stub and the Linux stub
for 64-bit ARM machines), demo-setup (a setup program that installs a
packed folder tree), a manual page, and a CMake package whose
setup_loader_add_distribution() makes a distribution file a target of a
build.]])
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LOADER_PACKAGE_MAINTAINER}")
# The zlib License; the package's copyright file (cmake/Install.cmake) carries its text.
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Depends from what the programs really link: nothing for the static stub and demo-setup,
# the C and C++ runtimes for distpack.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebPreBuild.cmake)
# The stubs of the cross builds join the package when they are named at pack time
# (CPACK_LOADER_STUB_BUILDS; see the file).
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackageStubBuilds.cmake)
set(CPACK_LOADER_DEB_CHANGELOG ${PROJECT_BINARY_DIR}/deb/changelog)
set(CPACK_LOADER_DEB_OVERRIDES ${PROJECT_SOURCE_DIR}/packaging/deb/lintian-overrides)
set(CPACK_LOADER_INSTALL_DOCDIR ${LOADER_INSTALL_DOCDIR})
set(CPACK_LOADER_INSTALL_STUBDIR ${LOADER_INSTALL_STUBDIR})
set(CPACK_LOADER_INSTALL_MANDIR ${LOADER_INSTALL_MANDIR})
include(CPack)
