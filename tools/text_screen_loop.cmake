# The edit loop of a text screen, once, in a lifted sample directory:
# 4SCREEN0.BIN goes out as an XBin for a text-art editor, set_cell changes
# one cell of it as the edit, the XBin is packed back into the text screen
# image the run lifts 4SCREEN0.BIN from, and the run lifts it again.
#
#   include(text_screen_loop.cmake)
#   run_text_screen_loop(<dir> <screenlift> <set_cell> <failure variable> [SHOW_STEPS])
#
# Sets the failure variable to what went wrong, or to "" when the second
# lift gives the screen of before with that one cell changed. With
# SHOW_STEPS each step is printed as the command a user types in <dir>.

# The edit: row 12, column 40 (from 0) becomes '@' (40h), yellow on blue
# (1Eh); the two bytes in hexadecimal, as file(READ ... HEX) gives them.
set(text_screen_loop_cell_row 12)
set(text_screen_loop_cell_column 40)
set(text_screen_loop_cell_bytes 401e)

function(run_text_screen_loop dir screenlift set_cell failure)
  cmake_parse_arguments(ARG "SHOW_STEPS" "" "" ${ARGN})
  set(${failure} "" PARENT_SCOPE)
  file(READ ${dir}/4SCREEN0.BIN before HEX)
  set(steps
    "screenlift|${screenlift}|show|--xb|4SCREEN0.XB|4SCREEN0.BIN"
    "set_cell|${set_cell}|4SCREEN0.XB|${text_screen_loop_cell_row}|${text_screen_loop_cell_column}|0x40|0x1E"
    "screenlift|${screenlift}|pack|4SCREEN0.XB|4MSC0000.BIN"
    "screenlift|${screenlift}")
  foreach(step IN LISTS steps)
    string(REPLACE "|" ";" step "${step}")
    list(POP_FRONT step shown_name)
    list(POP_FRONT step program)
    execute_process(COMMAND ${program} ${step} WORKING_DIRECTORY ${dir}
      RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
    list(JOIN step " " shown_arguments)
    if(ARG_SHOW_STEPS AND shown_arguments STREQUAL "")
      message("  ${shown_name}   (again)")
    elseif(ARG_SHOW_STEPS)
      message("  ${shown_name} ${shown_arguments}")
    endif()
    if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
      set(${failure} "${shown_name} ${shown_arguments} ended with exit status ${status}: ${errors}"
          PARENT_SCOPE)
      return()
    endif()
  endforeach()
  # The cell's two bytes are four hexadecimal digits of the file's text.
  math(EXPR at "(${text_screen_loop_cell_row} * 80 + ${text_screen_loop_cell_column}) * 4")
  math(EXPR after "${at} + 4")
  string(SUBSTRING "${before}" 0 ${at} head)
  string(SUBSTRING "${before}" ${after} -1 tail)
  set(expected "${head}${text_screen_loop_cell_bytes}${tail}")
  if(expected STREQUAL before)
    set(${failure} "the edit changes nothing: the cell holds it already" PARENT_SCOPE)
    return()
  endif()
  file(READ ${dir}/4SCREEN0.BIN lifted HEX)
  if(NOT lifted STREQUAL expected)
    set(${failure} "4SCREEN0.BIN after the second lift is not the screen of before with cell ${text_screen_loop_cell_row},${text_screen_loop_cell_column} changed"
        PARENT_SCOPE)
  endif()
endfunction()
