# Run by CPack between staging the install and packing it: what Debian wants of a package
# beyond the install rules. The manual page and the changelog are compressed (gzip -n keeps
# no name or time stamp in them), and lintian's overrides go where lintian reads them.
set(usr "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${usr}/${CPACK_LOADER_INSTALL_DOCDIR}")

file(COPY_FILE "${CPACK_LOADER_DEB_CHANGELOG}" "${doc}/changelog")
file(MAKE_DIRECTORY "${usr}/share/lintian/overrides")
file(COPY_FILE "${CPACK_LOADER_DEB_OVERRIDES}" "${usr}/share/lintian/overrides/${CPACK_PACKAGE_NAME}")
foreach(file "${usr}/${CPACK_LOADER_INSTALL_MANDIR}/distpack.1" "${doc}/changelog")
  execute_process(COMMAND gzip -9nf "${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
