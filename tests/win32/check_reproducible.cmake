# cmake -DSOURCE=... -DWORK=... -DTOOLCHAIN=... -DGENERATOR=... -DOBJDUMP=... -P check_reproducible.cmake:
# two clean builds of loader.exe alone, in folders of different names and depths under WORK,
# must give the same bytes, and with no SOURCE_DATE_EPOCH a COFF time stamp of 0 and a checksum
# in the header; a third, configured with SOURCE_DATE_EPOCH set (and built without it), the time
# stamp it names. Takes a minute or two: only the stub is built, three times.
cmake_minimum_required(VERSION 3.25)
unset(ENV{SOURCE_DATE_EPOCH})
file(REMOVE_RECURSE "${WORK}")
set(trees "${WORK}/a" "${WORK}/second build tree/b")
set(dated "${WORK}/dated")
foreach(tree IN LISTS trees ITEMS "${dated}")
  if(tree STREQUAL dated)
    set(ENV{SOURCE_DATE_EPOCH} 1700000000)
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${tree}" -G "${GENERATOR}" --toolchain "${TOOLCHAIN}"
                          -DCMAKE_BUILD_TYPE=Release -DLOADER_STATIC=ON -DCMAKE_EXE_LINKER_FLAGS=-static
                          -DLOADER_BUILD_TESTS=OFF -DLOADER_BUILD_TOOLS=OFF -DLOADER_BUILD_BENCH=OFF -DLOADER_WERROR=ON
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  unset(ENV{SOURCE_DATE_EPOCH})
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configuring ${tree}: ${out}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${tree}" --target loader -j 4
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "building ${tree}: ${out}")
  endif()
endforeach()
list(GET trees 0 first)
list(GET trees 1 second)
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${first}/loader/loader.exe" "${second}/loader/loader.exe"
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "two clean builds of loader.exe differ: ${first}/loader/loader.exe, ${second}/loader/loader.exe")
endif()
# MinGW-w64's objdump reads the headers; it shows the time stamp in the local time zone.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC "${OBJDUMP}" -p "${first}/loader/loader.exe"
                OUTPUT_VARIABLE headers RESULT_VARIABLE status)
string(REGEX MATCH "Time/Date[ \t]+([^\n]*)" stamp "${headers}")
string(REGEX MATCH "CheckSum[ \t]+([0-9a-fA-F]+)" sum "${headers}")
if(NOT status EQUAL 0 OR NOT stamp MATCHES "1970" OR NOT sum OR sum MATCHES "CheckSum[ \t]+0+$")
  message(FATAL_ERROR "loader.exe's time stamp is \"${stamp}\", its checksum \"${sum}\": not 0 and one computed")
endif()
# The time SOURCE_DATE_EPOCH gave when CMake configured, 1700000000 seconds after 1970.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC "${OBJDUMP}" -p "${dated}/loader/loader.exe"
                OUTPUT_VARIABLE headers RESULT_VARIABLE status)
string(REGEX MATCH "Time/Date[ \t]+([^\n]*)" dated_stamp "${headers}")
if(NOT status EQUAL 0 OR NOT dated_stamp MATCHES "Nov 14 22:13:20 2023")
  message(FATAL_ERROR "loader.exe configured with SOURCE_DATE_EPOCH=1700000000 has the time stamp \"${dated_stamp}\"")
endif()
file(SIZE "${first}/loader/loader.exe" size)
message(STATUS "two clean builds of loader.exe: the same ${size} bytes; ${stamp}; ${sum}; with SOURCE_DATE_EPOCH ${dated_stamp}")
file(REMOVE_RECURSE "${WORK}")
