# Builds the probe TARGET in the build tree BUILD_DIR. With EXPECT=builds the build must succeed;
# with EXPECT=refused it must fail, and fail because HEADER was not found, not for any other
# reason.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(EXPECT STREQUAL "builds")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${TARGET} should build, and did not:\n${output}")
  endif()
elseif(EXPECT STREQUAL "refused")
  string(REPLACE "." "\\." header_pattern "${HEADER}")
  # GCC: "HEADER: No such file or directory"; clang: "'HEADER' file not found".
  if(result EQUAL 0)
    message(FATAL_ERROR "${TARGET} built: ${HEADER} was found by a target that does not link its library")
  elseif(NOT output MATCHES "${header_pattern}'?:? (No such file or directory|file not found)")
    message(FATAL_ERROR "${TARGET} failed, but not for want of ${HEADER}:\n${output}")
  endif()
else()
  message(FATAL_ERROR "EXPECT is builds or refused, not '${EXPECT}'")
endif()
