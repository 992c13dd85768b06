# setup_loader_add_distribution(<name> SETUP <target-or-file> APP_NAME <text>
#                               [FILES <dir> | FILE_DATA <file>] [STRINGS <n>=<text>...]
#                               [NO_PROMPT] [STUB <target-or-file>] [OUTPUT <file>]
#                               [LEVEL <0-9>] [ALLOW_ANY_SETUP]
#                               [ICON <file.ico>] [VERSION <a.b.c.d>] [PRODUCT_NAME <text>]
#                               [COMPANY <text>] [DESCRIPTION <text>] [COPYRIGHT <text>])
#
# Adds the target <name>, part of `all`, that writes a distribution file with `distpack build`:
# the stub (SetupLoader::loader unless STUB says otherwise), then FILES packed for demo-setup or
# FILE_DATA's bytes as they are, the setup program SETUP, and a setup header with APP_NAME as
# the name the prompt shows, STRINGS as strings 2 to 6 and NO_PROMPT as the bit that skips the
# prompt. LEVEL is the zlib level (9 unless given). ALLOW_ANY_SETUP packs a setup program that
# cannot run behind the stub all the same (distpack build --allow-any-setup).
#
# With a Windows stub the distribution file carries its own icon and version information:
# ICON's images (distpack build --icon), VERSION as its file and product version (four numbers
# from 0 to 65535), PRODUCT_NAME (APP_NAME unless given), COMPANY, DESCRIPTION and COPYRIGHT.
# They are refused with any other stub.
#
# OUTPUT is the file to write, by default ${CMAKE_CURRENT_BINARY_DIR}/<name>.run, or
# <name>.exe when the stub is a Windows one (a custom target and a file of one name would
# collide in the build tree). Relative paths of inputs are taken from the current source
# folder, a relative OUTPUT from the current binary folder.
#
# Every text and path reaches distpack in an arguments file, <name>.distpack-args in the
# current binary folder, written when CMake configures (and only rewritten when it changes):
# no shell, build file or generator expression reads them, whatever they hold. The command line
# holds distpack, that file and the files of targets. The paths the build files must name (the
# inputs it depends on, OUTPUT) are refused when a build file cannot hold them.
#
# The file is written again when the setup program, the stub, distpack, FILE_DATA, ICON,
# anything under FILES or the arguments change. FILES is globbed with CONFIGURE_DEPENDS, so a file or
# folder added later is seen by the next build, and its folders are inputs too, so a removed
# file, or a link made or changed, is seen as well (a link is packed as a link: what it names is
# no input); a change of permission bits alone is not (touch the file). FILES must
# exist when CMake configures.
#
# Everything is checked before anything is made; misuse ends CMake with a message.
function(setup_loader_add_distribution name)
  # The name becomes the target's and, in the binary folder, the names of its files.
  if(NOT name MATCHES "^[A-Za-z0-9_.+-]+$")
    message(FATAL_ERROR "setup_loader_add_distribution: the target name \"${name}\" is not one this function takes: "
                        "it may hold letters, digits and the characters _.+- only (it also names files in the binary "
                        "folder)")
  endif()
  set(fn "setup_loader_add_distribution(${name})")
  set(identity ICON VERSION PRODUCT_NAME COMPANY DESCRIPTION COPYRIGHT)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_PROMPT;ALLOW_ANY_SETUP"
                        "SETUP;APP_NAME;FILES;FILE_DATA;STUB;OUTPUT;LEVEL;${identity}" "STRINGS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${fn}: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  foreach(required SETUP APP_NAME)
    if(NOT DEFINED arg_${required})
      message(FATAL_ERROR "${fn}: ${required} is missing or empty")
    endif()
  endforeach()
  # distpack's own limit: the question "This will install NAME. Do you wish to continue?" holds
  # 255 bytes, and the loader cuts a longer one.
  string(LENGTH "${arg_APP_NAME}" app_name_bytes)
  if(app_name_bytes GREATER 211)
    message(FATAL_ERROR "${fn}: APP_NAME is ${app_name_bytes} bytes; the startup question \"This will install NAME. Do "
                        "you wish to continue?\" holds at most 255 bytes, which leaves 211 bytes for the name")
  endif()
  if(DEFINED arg_FILES AND DEFINED arg_FILE_DATA)
    message(FATAL_ERROR "${fn}: FILES and FILE_DATA exclude each other")
  endif()
  if(DEFINED arg_LEVEL AND NOT arg_LEVEL MATCHES "^[0-9]$")
    message(FATAL_ERROR "${fn}: LEVEL takes a number from 0 to 9, not ${arg_LEVEL}")
  endif()
  foreach(string IN LISTS arg_STRINGS)
    if(NOT string MATCHES "^[2-6]=")
      message(FATAL_ERROR "${fn}: STRINGS takes <n>=<text> with <n> from 2 to 6, not ${string}")
    endif()
  endforeach()
  if(NOT DEFINED arg_STUB)
    set(arg_STUB SetupLoader::loader)
  endif()
  _setup_loader_is_windows_stub(windows "${arg_STUB}")
  foreach(keyword IN LISTS identity)
    if((DEFINED arg_${keyword} OR keyword IN_LIST arg_KEYWORDS_MISSING_VALUES) AND NOT windows)
      message(FATAL_ERROR "${fn}: ${keyword} applies to a Windows stub (one whose file name ends in .exe), not to "
                          "${arg_STUB}")
    endif()
    if(keyword IN_LIST arg_KEYWORDS_MISSING_VALUES)
      message(FATAL_ERROR "${fn}: ${keyword} is given without a value")
    endif()
  endforeach()
  if(DEFINED arg_VERSION)
    set(parts_fit FALSE)
    if(arg_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
      set(parts_fit TRUE)
      foreach(i 1 2 3 4)
        string(LENGTH "${CMAKE_MATCH_${i}}" digits)
        if(digits GREATER 5 OR CMAKE_MATCH_${i} GREATER 65535)
          set(parts_fit FALSE)
        endif()
      endforeach()
    endif()
    if(NOT parts_fit)
      message(FATAL_ERROR "${fn}: VERSION takes <a.b.c.d>, four numbers from 0 to 65535, not ${arg_VERSION}")
    endif()
  endif()

  # The arguments file's lines, and what stays on the command line: the files of targets,
  # which only generator expressions name.
  set(lines "")
  set(command_options "")
  set(depends "$<TARGET_FILE:SetupLoader::distpack>")
  foreach(input SETUP STUB)
    string(TOLOWER "--${input}" option)
    _setup_loader_input(file input_depends "${arg_${input}}")
    if(TARGET "${arg_${input}}")
      list(APPEND command_options ${option} "${file}")
    else()
      _setup_loader_buildable_path("${fn}" ${input} "${file}")
      _setup_loader_line(lines ${option} "${file}")
    endif()
    list(APPEND depends ${input_depends})
  endforeach()
  if(DEFINED arg_FILES)
    cmake_path(ABSOLUTE_PATH arg_FILES BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE OUTPUT_VARIABLE files)
    _setup_loader_buildable_path("${fn}" FILES "${files}")
    if(NOT IS_DIRECTORY "${files}")
      message(FATAL_ERROR "${fn}: FILES ${files} is not a folder")
    endif()
    file(GLOB_RECURSE packed CONFIGURE_DEPENDS LIST_DIRECTORIES true "${files}/*")
    foreach(path IN LISTS packed)
      # A name with a ";" comes out of the glob as two paths, neither of which is there.
      if(NOT EXISTS "${path}" AND NOT IS_SYMLINK "${path}")
        message(FATAL_ERROR "${fn}: FILES holds a name that CMake cannot list whole (one with \";\"?), near \"${path}\"; "
                            "a build file cannot name it: rename it")
      endif()
      _setup_loader_buildable_path("${fn}" "a path under FILES" "${path}")
      # A link is packed as its text; what it names is no input (and may not be there): the
      # build sees its text change through its folder, which is an input.
      if(NOT IS_SYMLINK "${path}")
        list(APPEND depends "${path}")
      endif()
    endforeach()
    list(APPEND depends "${files}")
    _setup_loader_line(lines --files "${files}")
  elseif(DEFINED arg_FILE_DATA)
    cmake_path(ABSOLUTE_PATH arg_FILE_DATA BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE
               OUTPUT_VARIABLE file_data)
    _setup_loader_buildable_path("${fn}" FILE_DATA "${file_data}")
    list(APPEND depends "${file_data}")
    _setup_loader_line(lines --file-data "${file_data}")
  endif()
  _setup_loader_line(lines --app-name "${arg_APP_NAME}")
  foreach(string IN LISTS arg_STRINGS)
    _setup_loader_line(lines --string "${string}")
  endforeach()
  if(arg_NO_PROMPT)
    _setup_loader_line(lines --no-prompt)
  endif()
  if(arg_ALLOW_ANY_SETUP)
    _setup_loader_line(lines --allow-any-setup)
  endif()
  if(DEFINED arg_LEVEL)
    _setup_loader_line(lines --level "${arg_LEVEL}")
  endif()
  if(DEFINED arg_ICON)
    cmake_path(ABSOLUTE_PATH arg_ICON BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE OUTPUT_VARIABLE icon)
    _setup_loader_buildable_path("${fn}" ICON "${icon}")
    list(APPEND depends "${icon}")
    _setup_loader_line(lines --icon "${icon}")
  endif()
  # The version is the file's and the product's.
  foreach(pair VERSION:--file-version PRODUCT_NAME:--product-name COMPANY:--company DESCRIPTION:--description
          COPYRIGHT:--copyright)
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 keyword)
    list(GET pair 1 option)
    if(DEFINED arg_${keyword})
      _setup_loader_line(lines ${option} "${arg_${keyword}}")
    endif()
  endforeach()

  if(DEFINED arg_OUTPUT)
    cmake_path(ABSOLUTE_PATH arg_OUTPUT BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE OUTPUT_VARIABLE output)
  else()
    if(windows)
      set(output "${CMAKE_CURRENT_BINARY_DIR}/${name}.exe")
    else()
      set(output "${CMAKE_CURRENT_BINARY_DIR}/${name}.run")
    endif()
  endif()
  _setup_loader_buildable_path("${fn}" OUTPUT "${output}")
  if(DEFINED files)
    cmake_path(IS_PREFIX files "${output}" NORMALIZE inside)
    if(inside)
      message(FATAL_ERROR "${fn}: OUTPUT ${output} lies in FILES ${files}; it would pack itself")
    endif()
  endif()
  _setup_loader_line(lines -o "${output}")

  # Everything has been checked: only now is anything made.
  cmake_path(GET output PARENT_PATH output_dir)
  file(MAKE_DIRECTORY "${output_dir}")
  set(args_file "${CMAKE_CURRENT_BINARY_DIR}/${name}.distpack-args")
  file(WRITE "${args_file}.new" "${lines}")
  file(COPY_FILE "${args_file}.new" "${args_file}" ONLY_IF_DIFFERENT)
  file(REMOVE "${args_file}.new")

  add_custom_command(OUTPUT "${output}"
    COMMAND SetupLoader::distpack build --args-from "${args_file}" ${command_options}
    DEPENDS ${depends} "${args_file}"
    COMMENT "Packing the distribution file ${output}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS "${output}")
endfunction()

# Appends to the variable out the lines of an arguments file for the arguments given, each as it
# stands: a backslash written "\\", a line feed "\n" (distpack's arguments files).
function(_setup_loader_line out)
  set(lines "${${out}}")
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE 1 ${last})
    set(text "${ARGV${i}}")
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\n" "\\n" text "${text}")
    string(APPEND lines "${text}\n")
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# A path the build files must name (an input the target depends on, or its output) must be one
# they can hold: no control character, and none of ; \ | "$<" (nor : in a Makefile), which they
# would read as something else. What says which argument it came from.
function(_setup_loader_buildable_path fn what path)
  set(bad "")
  string(ASCII 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 127 controls)
  string(REGEX MATCH "[${controls}]" control "${path}")
  if(NOT control STREQUAL "")
    set(bad "a control character")
  endif()
  string(FIND "${path}" ";" at)
  if(bad STREQUAL "" AND at GREATER -1)
    set(bad "\";\"")
  endif()
  set(marks "\\" "|" "$<")
  if(CMAKE_GENERATOR MATCHES "Makefiles")
    list(APPEND marks ":")
  endif()
  foreach(mark IN LISTS marks)
    string(FIND "${path}" "${mark}" at)
    if(bad STREQUAL "" AND at GREATER -1)
      set(bad "\"${mark}\"")
    endif()
  endforeach()
  if(NOT bad STREQUAL "")
    message(FATAL_ERROR "${fn}: ${what} \"${path}\" holds ${bad}, which a build file cannot name; rename it")
  endif()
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
