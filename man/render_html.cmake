# Renders the manual page as one HTML file, for systems without man
# (the Windows archive carries it): groff's own HTML, with the version and
# date of the page's title line put under its heading, since groff leaves
# them out.
#
#   cmake -DGROFF=<groff> -DINPUT=<screenlift.1> -DOUTPUT=<html> -P render_html.cmake
#
# Fails, writing nothing, when groff warns or would need images beside the
# page (it draws tables and equations it cannot set as text as pictures):
# the page has to open on its own, without network or other files.

cmake_minimum_required(VERSION 3.25)

foreach(name GROFF INPUT OUTPUT)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "render_html.cmake needs -D${name}=...")
  endif()
endforeach()

get_filename_component(INPUT ${INPUT} ABSOLUTE)
get_filename_component(OUTPUT ${OUTPUT} ABSOLUTE)

# groff leaves any pictures in the folder it runs in: a fresh one, looked at
# afterwards.
set(work ${OUTPUT}.groff)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
# The HTML device has no glyph of its own for the PC's symbols; it writes
# them as character references, so the warning that it lacks them is no
# fault.
execute_process(COMMAND ${GROFF} -man -Thtml -ww -Wchar ${INPUT}
                WORKING_DIRECTORY ${work}
                OUTPUT_VARIABLE html ERROR_VARIABLE warnings RESULT_VARIABLE status)
file(GLOB leftovers ${work}/*)
file(REMOVE_RECURSE ${work})
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff could not render ${INPUT} as HTML (status ${status}):\n${warnings}")
endif()
if(leftovers OR html MATCHES "<img")
  message(FATAL_ERROR "groff's HTML of ${INPUT} needs pictures beside it: ${leftovers}")
endif()

file(STRINGS ${INPUT} title REGEX "^\\.TH " LIMIT_COUNT 1)
if(NOT title MATCHES "^\\.TH [^ ]+ [^ ]+ ([^ ]+) \"([^\"]+)\"")
  message(FATAL_ERROR "${INPUT}: no title line with a date and a version: ${title}")
endif()
set(date ${CMAKE_MATCH_1})
set(source ${CMAKE_MATCH_2})
# The moment of rendering would make every build's file differ.
string(REGEX REPLACE "<!-- CreationDate:[^\n]*-->\n" "" html "${html}")
string(REGEX REPLACE "<title>[^<]*</title>" "<title>${source} manual</title>" html "${html}")
string(REGEX REPLACE "(<h1 align=\"center\">[^<]*</h1>\n)" "\\1<p align=\"center\">${source}, ${date}</p>\n"
       html "${html}")
file(WRITE ${OUTPUT} "${html}")
