# Run by CPack between staging the install and packing it: what Debian wants of a package
# beyond the install rules. The manual page and the changelog are compressed (gzip -n keeps
# no name or time stamp in them), and lintian's overrides go where lintian reads them.
set(usr "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${usr}/${CPACK_LOADER_INSTALL_DOCDIR}")

file(COPY_FILE "${CPACK_LOADER_DEB_CHANGELOG}" "${doc}/changelog")
file(MAKE_DIRECTORY "${usr}/share/lintian/overrides")
set(overrides "${usr}/share/lintian/overrides/${CPACK_PACKAGE_NAME}")
file(COPY_FILE "${CPACK_LOADER_DEB_OVERRIDES}" "${overrides}")
# A cross build's stub has overrides of its own, added only when the package carries it:
# lintian warns of an override for a file that is not there.
foreach(stub loader-aarch64)
  if(EXISTS "${usr}/${CPACK_LOADER_INSTALL_STUBDIR}/${stub}")
    file(READ "${CPACK_LOADER_DEB_OVERRIDES}.${stub}" extra)
    file(APPEND "${overrides}" "${extra}")
  endif()
endforeach()
foreach(file "${usr}/${CPACK_LOADER_INSTALL_MANDIR}/distpack.1" "${doc}/changelog")
  execute_process(COMMAND gzip -9nf "${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
