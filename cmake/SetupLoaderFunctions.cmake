# setup_loader_add_distribution(<name> SETUP <target-or-file> APP_NAME <text>
#                               [FILES <dir> | FILE_DATA <file>] [STRINGS <n>=<text>...]
#                               [NO_PROMPT] [STUB <target-or-file>] [OUTPUT <file>]
#                               [LEVEL <0-9>] [ALLOW_ANY_SETUP])
#
# Adds the target <name>, part of `all`, that writes a distribution file with `distpack build`:
# the stub (SetupLoader::loader unless STUB says otherwise), then FILES packed for demo-setup or
# FILE_DATA's bytes as they are, the setup program SETUP, and a setup header with APP_NAME as
# the name the prompt shows, STRINGS as strings 2 to 6 and NO_PROMPT as the bit that skips the
# prompt. LEVEL is the zlib level (9 unless given). ALLOW_ANY_SETUP packs a setup program that
# cannot run behind the stub all the same (distpack build --allow-any-setup).
#
# OUTPUT is the file to write, by default ${CMAKE_CURRENT_BINARY_DIR}/<name>.run, or
# <name>.exe when the stub is a Windows one (a custom target and a file of one name would
# collide in the build tree). Relative paths of inputs are taken from the current source
# folder, a relative OUTPUT from the current binary folder.
#
# The file is written again when the setup program, the stub, distpack, FILE_DATA or anything
# under FILES changes. FILES is globbed with CONFIGURE_DEPENDS, so a file or folder added later
# is seen by the next build, and its folders are inputs too, so a removed file is seen as
# well; a change of permission bits alone is not (touch the file). FILES must exist when
# CMake configures.
function(setup_loader_add_distribution name)
  set(fn "setup_loader_add_distribution(${name})")
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_PROMPT;ALLOW_ANY_SETUP" "SETUP;APP_NAME;FILES;FILE_DATA;STUB;OUTPUT;LEVEL" "STRINGS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${fn}: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  foreach(required SETUP APP_NAME)
    if(NOT DEFINED arg_${required})
      message(FATAL_ERROR "${fn}: ${required} is missing or empty")
    endif()
  endforeach()
  if(DEFINED arg_FILES AND DEFINED arg_FILE_DATA)
    message(FATAL_ERROR "${fn}: FILES and FILE_DATA exclude each other")
  endif()
  if(DEFINED arg_LEVEL AND NOT arg_LEVEL MATCHES "^[0-9]$")
    message(FATAL_ERROR "${fn}: LEVEL takes a number from 0 to 9, not ${arg_LEVEL}")
  endif()
  if(NOT DEFINED arg_STUB)
    set(arg_STUB SetupLoader::loader)
  endif()

  _setup_loader_input(setup setup_depends "${arg_SETUP}")
  _setup_loader_input(stub stub_depends "${arg_STUB}")
  set(depends ${setup_depends} ${stub_depends} "$<TARGET_FILE:SetupLoader::distpack>")
  set(options "")
  if(DEFINED arg_FILES)
    cmake_path(ABSOLUTE_PATH arg_FILES BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE OUTPUT_VARIABLE files)
    if(NOT IS_DIRECTORY "${files}")
      message(FATAL_ERROR "${fn}: FILES ${files} is not a folder")
    endif()
    file(GLOB_RECURSE packed CONFIGURE_DEPENDS LIST_DIRECTORIES true "${files}/*")
    list(APPEND depends "${files}" ${packed})
    list(APPEND options --files "${files}")
  elseif(DEFINED arg_FILE_DATA)
    cmake_path(ABSOLUTE_PATH arg_FILE_DATA BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE
               OUTPUT_VARIABLE file_data)
    list(APPEND depends "${file_data}")
    list(APPEND options --file-data "${file_data}")
  endif()
  foreach(string IN LISTS arg_STRINGS)
    if(NOT string MATCHES "^[2-6]=")
      message(FATAL_ERROR "${fn}: STRINGS takes <n>=<text> with <n> from 2 to 6, not ${string}")
    endif()
    # Kept one argument: its ";" must not split it into two.
    string(REPLACE ";" "\\;" string "${string}")
    list(APPEND options --string "${string}")
  endforeach()
  if(arg_NO_PROMPT)
    list(APPEND options --no-prompt)
  endif()
  if(arg_ALLOW_ANY_SETUP)
    list(APPEND options --allow-any-setup)
  endif()
  if(DEFINED arg_LEVEL)
    list(APPEND options --level "${arg_LEVEL}")
  endif()

  if(DEFINED arg_OUTPUT)
    cmake_path(ABSOLUTE_PATH arg_OUTPUT BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE OUTPUT_VARIABLE output)
  else()
    _setup_loader_is_windows_stub(windows "${arg_STUB}")
    if(windows)
      set(output "${CMAKE_CURRENT_BINARY_DIR}/${name}.exe")
    else()
      set(output "${CMAKE_CURRENT_BINARY_DIR}/${name}.run")
    endif()
  endif()
  if(DEFINED files)
    cmake_path(IS_PREFIX files "${output}" NORMALIZE inside)
    if(inside)
      message(FATAL_ERROR "${fn}: OUTPUT ${output} lies in FILES ${files}; it would pack itself")
    endif()
  endif()
  cmake_path(GET output PARENT_PATH output_dir)
  file(MAKE_DIRECTORY "${output_dir}")

  # Each argument reaches distpack as it stands: no shell reads it.
  add_custom_command(OUTPUT "${output}"
    COMMAND SetupLoader::distpack build -o "${output}" --app-name "${arg_APP_NAME}" --setup "${setup}"
            --stub "${stub}" ${options}
    DEPENDS ${depends}
    COMMENT "Packing the distribution file ${output}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS "${output}")
endfunction()

# The file an input names, and what the distribution file depends on for it: a target of this
# build (which is then built first and watched), else the file.
function(_setup_loader_input out_file out_depends item)
  if(TARGET "${item}")
    set(file "$<TARGET_FILE:${item}>")
    get_target_property(imported "${item}" IMPORTED)
    if(imported)
      set(depends "${file}")
    else()
      set(depends "${item}")
    endif()
  else()
    cmake_path(ABSOLUTE_PATH item BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE OUTPUT_VARIABLE file)
    set(depends "${file}")
  endif()
  set(${out_file} "${file}" PARENT_SCOPE)
  set(${out_depends} ${depends} PARENT_SCOPE)
endfunction()

# Whether the stub is a Windows program: its file name ends in .exe.
function(_setup_loader_is_windows_stub out stub)
  set(path "${stub}")
  if(TARGET "${stub}")
    get_target_property(imported "${stub}" IMPORTED)
    if(imported)
      get_target_property(path "${stub}" IMPORTED_LOCATION)
      if(NOT path)
        get_target_property(configs "${stub}" IMPORTED_CONFIGURATIONS)
        list(GET configs 0 config)
        get_target_property(path "${stub}" IMPORTED_LOCATION_${config})
      endif()
    else()
      set(path "${stub}${CMAKE_EXECUTABLE_SUFFIX}")
    endif()
  endif()
  if(path MATCHES "\\.[eE][xX][eE]$")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()
