# Runs screenlift once in the sample directory and shows what it did: its
# console output in short (every row line is in OUTPUT, byte for byte), the
# files it wrote and read, and the patch script. SAMPLE_DIR, when given, is
# the untouched copy of the sample left for the user; it must still hold
# exactly what DEMO_DIR held before the run.
#
#   cmake -DSCREENLIFT=<tool> -DDEMO_DIR=<dir> -DOUTPUT=<file> [-DSOURCE_DIR=<dir>] [-DSAMPLE_DIR=<dir>]
#         [-DPICTURE=<png>] [-DINVERT_BOX=<tool>] [-DSET_CELL=<tool>] [-DPAINT_BOX=<tool>]
#         -P run_demo.cmake

cmake_minimum_required(VERSION 3.25)

foreach(name SCREENLIFT DEMO_DIR OUTPUT)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "run_demo.cmake needs -D${name}=...")
  endif()
endforeach()

# Paths as a reader of the source tree sees them.
function(shown_path out path)
  if(DEFINED SOURCE_DIR)
    file(RELATIVE_PATH relative ${SOURCE_DIR} ${path})
    if(NOT relative MATCHES "^\\.\\.")
      set(path ${relative})
    endif()
  endif()
  set(${out} ${path} PARENT_SCOPE)
endfunction()

function(directory_files out)
  file(GLOB names LIST_DIRECTORIES false RELATIVE ${DEMO_DIR} ${DEMO_DIR}/*)
  list(SORT names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

function(print_file_sizes)
  foreach(name IN LISTS ARGN)
    file(SIZE ${DEMO_DIR}/${name} size)
    string(LENGTH "${size}" digits)
    math(EXPR pad "8 - ${digits}")
    string(REPEAT " " ${pad} blanks)
    message("${blanks}${size}  ${name}")
  endforeach()
endfunction()

directory_files(inputs)
set(input_hashes "")
foreach(name IN LISTS inputs)
  file(SHA256 ${DEMO_DIR}/${name} hash)
  list(APPEND input_hashes "${name}=${hash}")
endforeach()
execute_process(COMMAND ${SCREENLIFT}
  WORKING_DIRECTORY ${DEMO_DIR}
  OUTPUT_FILE ${OUTPUT}
  RESULT_VARIABLE status)
directory_files(after)
set(written ${after})
list(REMOVE_ITEM written ${inputs})

shown_path(shown_dir ${DEMO_DIR})
shown_path(shown_output ${OUTPUT})
file(SIZE ${OUTPUT} console_bytes)
# Lines end in CR LF; file(READ) drops the carriage returns.
file(READ ${OUTPUT} console)
string(REPLACE "\n" ";" lines "${console}")
list(POP_BACK lines last)
if(NOT last STREQUAL "")
  list(APPEND lines "${last}")
endif()
list(LENGTH lines line_count)

message("screenlift ran in ${shown_dir}: exit status ${status}, ${line_count} console lines "
        "(${console_bytes} bytes, all in ${shown_output}); each run of row lines in one:")
# A run of row lines: consecutive lines of one kind, numbered from 1 up.
set(run_first "")
set(run_last "")
set(run_count 0)
macro(end_row_run)
  if(run_count EQUAL 1)
    message("${run_first}")
  elseif(run_count GREATER 1)
    message("${run_first}... ${run_last}(${run_count} lines)")
  endif()
  set(run_kind "")
  set(run_count 0)
endmacro()
set(run_kind "")
foreach(line IN LISTS lines)
  if(line MATCHES "^(Decompressing row|Writing row) ([0-9]+) $")
    if(NOT CMAKE_MATCH_1 STREQUAL run_kind OR CMAKE_MATCH_2 STREQUAL "1")
      end_row_run()
      set(run_kind ${CMAKE_MATCH_1})
      set(run_first "${line}")
    endif()
    math(EXPR run_count "${run_count} + 1")
    set(run_last "${line}")
  else()
    end_row_run()
    message("${line}")
  endif()
endforeach()
end_row_run()

message("")
message("Files the run wrote (bytes, name):")
print_file_sizes(${written})
message("Files it read:")
print_file_sizes(${inputs})
if(EXISTS ${DEMO_DIR}/PATCH.PAT)
  file(READ ${DEMO_DIR}/PATCH.PAT patch)
  string(REGEX REPLACE "\n$" "" patch "${patch}")
  message("PATCH.PAT (CR LF line ends; every second line is one blank):")
  message("${patch}")
endif()

if(NOT status EQUAL 0)
  message(FATAL_ERROR "screenlift ended with exit status ${status}")
endif()

# One lifted screen as a picture, the way the README's was drawn.
if(DEFINED PICTURE)
  shown_path(shown_picture ${PICTURE})
  message("")
  message("screenlift show --png ${shown_picture} ${shown_dir}/1SCREEN0.BIN")
  execute_process(COMMAND ${SCREENLIFT} show --png ${PICTURE} ${DEMO_DIR}/1SCREEN0.BIN
    RESULT_VARIABLE show_status)
  if(NOT show_status EQUAL 0)
    message(FATAL_ERROR "screenlift show ended with exit status ${show_status}")
  endif()
  file(SIZE ${PICTURE} picture_bytes)
  message("wrote ${shown_picture} (${picture_bytes} bytes, 720x400)")
endif()

# The edit loop, once: lift (done above), edit a BMP, pack it back, lift
# again; the second lift must give the edited BMP back byte for byte.
if(DEFINED INVERT_BOX)
  set(edited ${DEMO_DIR}.edited.bmp)
  shown_path(shown_edited ${edited})
  message("")
  message("The edit loop, once, in ${shown_dir}:")
  # Runs PROGRAM with the arguments in the sample directory, shown as the
  # command a user types there: NAME and the arguments.
  function(demo_step name program)
    execute_process(COMMAND ${program} ${ARGN} WORKING_DIRECTORY ${DEMO_DIR}
      RESULT_VARIABLE step_status)
    list(JOIN ARGN " " shown_arguments)
    message("  ${name} ${shown_arguments}")
    if(NOT step_status EQUAL 0)
      message(FATAL_ERROR "${name} ${shown_arguments} ended with exit status ${step_status}")
    endif()
  endfunction()
  file(READ ${DEMO_DIR}/4MSC0001.BMP lifted_bmp HEX)
  file(READ ${DEMO_DIR}/4SCREEN0.BIN lifted_screen HEX)
  demo_step(invert_box ${INVERT_BOX} 4MSC0001.BMP 40 60 240 80)
  message("    (the edit: a 240x80 box of pixels inverted)")
  file(COPY_FILE ${DEMO_DIR}/4MSC0001.BMP ${edited})
  file(READ ${edited} edited_bmp HEX)
  if(edited_bmp STREQUAL lifted_bmp)
    message(FATAL_ERROR "the edit changed nothing")
  endif()
  demo_step(screenlift ${SCREENLIFT} pack 4MSC0001.BMP 4MSC0001.BIN)
  demo_step(screenlift ${SCREENLIFT} pack 4SCREEN0.BIN 4MSC0000.BIN)
  execute_process(COMMAND ${SCREENLIFT} WORKING_DIRECTORY ${DEMO_DIR}
    OUTPUT_FILE ${OUTPUT}.again RESULT_VARIABLE again_status)
  message("  screenlift   (again; its console output in ${shown_output}.again)")
  if(NOT again_status EQUAL 0)
    message(FATAL_ERROR "the second run ended with exit status ${again_status}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${edited} ${DEMO_DIR}/4MSC0001.BMP
    RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "4MSC0001.BMP after the second lift differs from the edited one "
                        "(${shown_edited})")
  endif()
  file(READ ${DEMO_DIR}/4SCREEN0.BIN again_screen HEX)
  if(NOT again_screen STREQUAL lifted_screen)
    message(FATAL_ERROR "4SCREEN0.BIN changed on its way through pack and the second lift")
  endif()
  file(SIZE ${DEMO_DIR}/4MSC0001.BIN packed_bytes)
  message("4MSC0001.BMP after the second lift is byte for byte the edited one (kept in "
          "${shown_edited}); the packed 4MSC0001.BIN is ${packed_bytes} bytes, and "
          "4SCREEN0.BIN came back unchanged.")
endif()

# The same for a text screen, through the file a text-art editor opens.
if(DEFINED SET_CELL)
  include(${CMAKE_CURRENT_LIST_DIR}/text_screen_loop.cmake)
  message("")
  message("The edit loop of a text screen, once, in ${shown_dir}:")
  run_text_screen_loop(${DEMO_DIR} ${SCREENLIFT} ${SET_CELL} failure SHOW_STEPS)
  message("    (the edit: cell ${text_screen_loop_cell_row},${text_screen_loop_cell_column} "
          "made a yellow-on-blue '@')")
  if(NOT failure STREQUAL "")
    message(FATAL_ERROR "${failure}")
  endif()
  message("4SCREEN0.BIN after the second lift is the screen of before with that one cell "
          "changed; ${shown_dir}/4SCREEN0.XB opens in a text-art editor that reads XBin.")
endif()

# And for a picture, through the PNG a paint program opens and saves.
if(DEFINED PAINT_BOX AND DEFINED INVERT_BOX)
  include(${CMAKE_CURRENT_LIST_DIR}/picture_loop.cmake)
  message("")
  message("The edit loop of a picture through PNG, once, in ${shown_dir}:")
  run_picture_loop(${DEMO_DIR} ${SCREENLIFT} ${PAINT_BOX} ${INVERT_BOX} failure SHOW_STEPS)
  list(JOIN picture_loop_box " " box)
  message("    (the edit: the box ${box} painted over in the other colour, saved with a "
          "palette of four in another order)")
  if(NOT failure STREQUAL "")
    message(FATAL_ERROR "${failure}")
  endif()
  message("4MSC0001.BMP after the second lift is the BMP of before with that box inverted; "
          "${shown_dir}/4MSC0001.png opens in any paint program.")
endif()

# The copy left for the user: the sample as the run found it, file for file.
if(DEFINED SAMPLE_DIR)
  shown_path(shown_sample ${SAMPLE_DIR})
  file(GLOB sample_names LIST_DIRECTORIES true RELATIVE ${SAMPLE_DIR} ${SAMPLE_DIR}/*)
  list(SORT sample_names)
  set(sample_hashes "")
  foreach(name IN LISTS sample_names)
    if(IS_DIRECTORY ${SAMPLE_DIR}/${name})
      list(APPEND sample_hashes "${name}=a directory")
    else()
      file(SHA256 ${SAMPLE_DIR}/${name} hash)
      list(APPEND sample_hashes "${name}=${hash}")
    endif()
  endforeach()
  set(changed ${sample_hashes} ${input_hashes})
  list(REMOVE_ITEM changed ${sample_hashes})
  set(added ${sample_hashes})
  list(REMOVE_ITEM added ${input_hashes})
  list(APPEND changed ${added})
  list(TRANSFORM changed REPLACE "=.*" "")
  list(REMOVE_DUPLICATES changed)
  if(changed)
    list(JOIN changed ", " changed)
    message(FATAL_ERROR "${shown_sample} is not the sample the run started from: ${changed} differ")
  endif()
  message("")
  message("${shown_sample} is an untouched copy of the sample, to try screenlift on by hand.")
endif()
