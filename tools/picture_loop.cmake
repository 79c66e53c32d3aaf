# The edit loop of a picture through PNG, once, in a lifted sample directory:
# 4MSC0001.BMP goes out as a PNG, paint_box inverts a box of it and saves it
# as a paint program may (another palette, in another order), the PNG is
# packed back into the run-length picture the run lifts 4MSC0001.BMP from,
# and the run lifts it again.
#
#   include(picture_loop.cmake)
#   run_picture_loop(<dir> <screenlift> <paint_box> <invert_box> <failure variable> [SHOW_STEPS])
#
# Sets the failure variable to what went wrong, or to "" when the second lift
# gives the BMP of before with the same box inverted (by invert_box, on the
# BMP itself). Programs may be lists joined by "|" (an emulator's words
# first). With SHOW_STEPS each step is printed as the command a user types
# in <dir>.

set(picture_loop_box 60 40 200 100)

function(run_picture_loop dir screenlift paint_box invert_box failure)
  cmake_parse_arguments(ARG "SHOW_STEPS" "" "" ${ARGN})
  set(${failure} "" PARENT_SCOPE)
  list(JOIN picture_loop_box "|" box)
  list(JOIN picture_loop_box " " shown_box)
  set(steps
    "expected|${invert_box}|4MSC0001.expected.bmp|${box}"
    "screenlift|${screenlift}|show|--png|4MSC0001.png|4MSC0001.BMP"
    "paint_box|${paint_box}|4MSC0001.png|${box}"
    "screenlift|${screenlift}|pack|4MSC0001.png|4MSC0001.BIN"
    "screenlift|${screenlift}")
  file(COPY_FILE ${dir}/4MSC0001.BMP ${dir}/4MSC0001.expected.bmp)
  foreach(step IN LISTS steps)
    string(REPLACE "|" ";" step "${step}")
    list(POP_FRONT step shown_name)
    list(POP_FRONT step program)
    execute_process(COMMAND ${program} ${step} WORKING_DIRECTORY ${dir}
      RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
    list(JOIN step " " shown_arguments)
    if(shown_name STREQUAL "expected")
      # Not a user's step: the edit made on the BMP, to compare with.
    elseif(ARG_SHOW_STEPS AND shown_arguments STREQUAL "")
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
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${dir}/4MSC0001.expected.bmp
                          ${dir}/4MSC0001.BMP
                  RESULT_VARIABLE differs)
  file(REMOVE ${dir}/4MSC0001.expected.bmp)
  if(differs)
    set(${failure} "4MSC0001.BMP after the second lift is not the BMP of before with the box ${shown_box} inverted"
        PARENT_SCOPE)
  endif()
endfunction()
