# add_script_checks(SUITE SCRIPT CHECKS CHECK... [ENVIRONMENT VAR=VALUE...]): end-to-end checks
# written as a script (check_support.sh). ctest runs `SCRIPT CHECK` as the test SUITE.CHECK for
# each CHECK, side by side, after SUITE.Setup (`SCRIPT Setup`), which makes what they share in
# WORK, a folder of this build; each gets the ENVIRONMENT given. A check that cannot run here
# (a tool or the native distpack missing) exits 77 and is reported skipped.
function(add_script_checks suite script)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "CHECKS;ENVIRONMENT")
  set(environment WORK=${CMAKE_CURRENT_BINARY_DIR}/${suite} ${ARG_ENVIRONMENT})
  foreach(check Setup ${ARG_CHECKS})
    add_test(NAME ${suite}.${check} COMMAND ${script} ${check})
    set_tests_properties(${suite}.${check} PROPERTIES ENVIRONMENT "${environment}" SKIP_RETURN_CODE 77 TIMEOUT 300)
    if(check STREQUAL "Setup")
      set_tests_properties(${suite}.${check} PROPERTIES FIXTURES_SETUP ${suite})
    else()
      set_tests_properties(${suite}.${check} PROPERTIES FIXTURES_REQUIRED ${suite})
    endif()
  endforeach()
endfunction()
