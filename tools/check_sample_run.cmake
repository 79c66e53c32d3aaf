# A whole run in the sample directory: make_sample_dir writes the inputs and
# the files a run should leave, screenlift runs with standard output
# redirected to a file, and every file, the console bytes and the exit status
# are checked. All failures are listed before the check fails.
#
#   cmake -DSCREENLIFT=<tool> -DMAKE_SAMPLE_DIR=<generator> -DWORK_DIR=<dir> [-DSET_CELL=<tool>]
#         [-DPAINT_BOX=<tool> -DINVERT_BOX=<tool>] -P check_sample_run.cmake
#
# -DEMULATOR=<command> runs the programs through it (wine, for the Windows
# build).

cmake_minimum_required(VERSION 3.25)

foreach(name SCREENLIFT MAKE_SAMPLE_DIR WORK_DIR)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "check_sample_run.cmake needs -D${name}=...")
  endif()
endforeach()

set(run_dir ${WORK_DIR}/run)
set(expected_dir ${WORK_DIR}/expected)
set(failures "")
set(missing "")
macro(fail text)
  string(APPEND failures "\n  ${text}")
endmacro()

function(directory_files out dir)
  file(GLOB names LIST_DIRECTORIES false RELATIVE ${dir} ${dir}/*)
  list(SORT names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${EMULATOR} ${MAKE_SAMPLE_DIR} ${run_dir} ${expected_dir} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_sample_dir ended with ${status}")
endif()

directory_files(inputs ${run_dir})
foreach(name IN LISTS inputs)
  file(SHA256 ${run_dir}/${name} before_${name})
endforeach()

execute_process(COMMAND ${EMULATOR} ${SCREENLIFT}
  WORKING_DIRECTORY ${run_dir}
  INPUT_FILE /dev/null
  OUTPUT_FILE ${WORK_DIR}/stdout
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status STREQUAL "0")
  fail("exit status ${status}, not 0")
endif()
if(NOT errors STREQUAL "")
  fail("standard error is not empty: ${errors}")
endif()

# The sizes every run of this directory gives, whatever the generator says.
set(sized "")
foreach(episode 1 2 3)
  list(APPEND sized "${episode}SCREEN0.BIN=4000")
endforeach()
foreach(episode 4 5 6)
  list(APPEND sized "${episode}LOADING.BIN=4000" "${episode}SCREEN0.BIN=4000"
       "${episode}SCREEN3.BIN=4000" "${episode}MSC0001.BMP=8062" "${episode}MSC0002.BMP=8062")
endforeach()
foreach(entry IN LISTS sized)
  string(REPLACE "=" ";" entry ${entry})
  list(GET entry 0 name)
  list(GET entry 1 size)
  if(NOT EXISTS ${run_dir}/${name})
    fail("${name} was not written")
    list(APPEND missing ${name})
    continue()
  endif()
  file(SIZE ${run_dir}/${name} actual)
  if(NOT actual EQUAL size)
    fail("${name} is ${actual} bytes, not ${size}")
  endif()
endforeach()

# Six entries of two lines each, every line ended by CR LF. (file(READ) drops
# carriage returns, so the line ends are counted in the bytes.)
if(EXISTS ${run_dir}/PATCH.PAT)
  file(READ ${run_dir}/PATCH.PAT patch)
  string(REGEX MATCHALL "%patchfile [$][0-9A-F]+ [1-6](SCREEN0|LOADING)[.]BIN\n \n" entries
         "${patch}")
  list(LENGTH entries entry_count)
  string(REGEX REPLACE "%patchfile [$][0-9A-F]+ [1-6](SCREEN0|LOADING)[.]BIN\n \n" "" rest
         "${patch}")
  file(READ ${run_dir}/PATCH.PAT bytes HEX)
  string(REGEX REPLACE "(..)" "\\1 " bytes "${bytes}")
  string(REGEX MATCHALL "0d 0a " line_ends "${bytes}")
  string(REGEX MATCHALL "0a " line_feeds "${bytes}")
  list(LENGTH line_ends line_end_count)
  list(LENGTH line_feeds line_feed_count)
  if(NOT entry_count EQUAL 6 OR NOT rest STREQUAL "" OR NOT line_end_count EQUAL 12
     OR NOT line_feed_count EQUAL 12)
    fail("PATCH.PAT is not six entries of two CR LF lines: ${entry_count} entries, "
         "${line_end_count} CR LF, ${line_feed_count} LF, other text '${rest}'")
  endif()
else()
  fail("PATCH.PAT was not written")
  list(APPEND missing PATCH.PAT)
endif()

# Byte for byte: the console output and every file the run should leave.
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/stdout
                        ${expected_dir}/console.txt
                RESULT_VARIABLE differs)
if(differs)
  fail("standard output differs from ${expected_dir}/console.txt")
endif()
directory_files(expected ${expected_dir})
list(REMOVE_ITEM expected console.txt)
foreach(name IN LISTS expected)
  if(EXISTS ${run_dir}/${name})
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${run_dir}/${name}
                            ${expected_dir}/${name}
                    RESULT_VARIABLE differs)
    if(differs)
      fail("${name} differs from the expected file")
    endif()
  elseif(NOT name IN_LIST missing)
    fail("${name} was not written")
  endif()
endforeach()

# Nothing else is left behind (no TEMP.000), and the inputs are untouched.
directory_files(after ${run_dir})
set(left_over ${after})
list(REMOVE_ITEM left_over ${inputs} ${expected})
foreach(name IN LISTS left_over)
  fail("unexpected file ${name} left in the directory")
endforeach()
foreach(name IN LISTS inputs)
  if(NOT EXISTS ${run_dir}/${name})
    fail("input ${name} is gone")
    continue()
  endif()
  file(SHA256 ${run_dir}/${name} after_hash)
  if(NOT after_hash STREQUAL before_${name})
    fail("input ${name} was changed")
  endif()
endforeach()

# With the run checked, the edit loop of a text screen through a text-art
# editor's file, once.
if(DEFINED SET_CELL AND failures STREQUAL "")
  include(${CMAKE_CURRENT_LIST_DIR}/text_screen_loop.cmake)
  # Through the emulator, its words go before each program's in the steps.
  set(loop_screenlift ${SCREENLIFT})
  set(loop_set_cell ${SET_CELL})
  if(EMULATOR)
    list(JOIN EMULATOR "|" emulator_words)
    set(loop_screenlift "${emulator_words}|${SCREENLIFT}")
    set(loop_set_cell "${emulator_words}|${SET_CELL}")
  endif()
  run_text_screen_loop(${run_dir} ${loop_screenlift} ${loop_set_cell} loop_failure)
  if(NOT loop_failure STREQUAL "")
    fail("the edit loop of 4SCREEN0.BIN: ${loop_failure}")
  endif()
endif()

# And the edit loop of a picture through PNG, once.
if(DEFINED PAINT_BOX AND DEFINED INVERT_BOX AND failures STREQUAL "")
  include(${CMAKE_CURRENT_LIST_DIR}/picture_loop.cmake)
  set(loop_screenlift ${SCREENLIFT})
  set(loop_paint_box ${PAINT_BOX})
  set(loop_invert_box ${INVERT_BOX})
  if(EMULATOR)
    list(JOIN EMULATOR "|" emulator_words)
    set(loop_screenlift "${emulator_words}|${SCREENLIFT}")
    set(loop_paint_box "${emulator_words}|${PAINT_BOX}")
    set(loop_invert_box "${emulator_words}|${INVERT_BOX}")
  endif()
  run_picture_loop(${run_dir} ${loop_screenlift} ${loop_paint_box} ${loop_invert_box}
                   loop_failure)
  if(NOT loop_failure STREQUAL "")
    fail("the edit loop of 4MSC0001.BMP through PNG: ${loop_failure}")
  endif()
endif()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "The run in ${run_dir} went wrong:${failures}")
endif()
message(STATUS "The run in ${run_dir} left every file and console byte as expected")
