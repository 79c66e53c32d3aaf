# Fails unless the committed glyph table is byte for byte the one the
# installed fonts give.
#
#   cmake -DCOMMITTED=look/glyph_table.cpp -DFRESH=<fresh table> -P check_glyph_table.cmake

foreach(name COMMITTED FRESH)
  if(NOT EXISTS "${${name}}")
    message(FATAL_ERROR "${${name}}: no such file")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${COMMITTED}" "${FRESH}"
                RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR
    "${COMMITTED} is not the table the installed fonts give (${FRESH}).\n"
    "If the fonts changed on purpose, copy the fresh table over the committed one:\n"
    "  cp ${FRESH} ${COMMITTED}")
endif()
message(STATUS "${COMMITTED} is the table the installed fonts give")
