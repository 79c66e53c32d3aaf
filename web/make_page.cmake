cmake_minimum_required(VERSION 3.25)

# Puts the page together: page.html with its style, the scripts it carries
# (the zlib port, its CRC, the ZIP library, the module with the WebAssembly
# inside, the page's own script) and the texts of its footer, all inline.
# Fails, leaving no page, when a piece is missing or the page is over 1 MiB.

foreach(variable SOURCE PROJECT_SOURCE NPM MODULE VERSION OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "make_page.cmake needs -D${variable}=...")
  endif()
endforeach()
file(REMOVE ${OUTPUT})

function(read_piece variable path)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "missing piece of the page: ${path}")
  endif()
  file(READ ${path} text)
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

# A script inline: nothing in it may end the element or open a comment.
function(script_element variable path)
  read_piece(text ${path})
  string(REPLACE "</script" "<\\/script" text "${text}")
  string(REPLACE "<!--" "<\\!--" text "${text}")
  set(${variable} "<script>\n${text}\n</script>" PARENT_SCOPE)
endfunction()

# A text shown as it is.
function(html_text variable path)
  read_piece(text ${path})
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

read_piece(page ${SOURCE}/page.html)
read_piece(style ${SOURCE}/page.css)
script_element(pako ${NPM}/pako/dist/pako.min.js)
# pako keeps its CRC to itself; its module, as a global the port calls.
read_piece(crc ${NPM}/pako/lib/zlib/crc32.js)
set(crc "<script>\nvar screenliftCrc32 = (function () { var module = {exports: {}};\n${crc}\nreturn module.exports; })();\n</script>")
script_element(fflate ${NPM}/fflate/umd/index.js)
script_element(module ${MODULE})
script_element(script ${SOURCE}/page.js)
html_text(licence ${PROJECT_SOURCE}/LICENSE)
html_text(font_notice ${PROJECT_SOURCE}/FONT-NOTICE.txt)

string(REPLACE "@STYLE@" "<style>\n${style}</style>" page "${page}")
string(REPLACE "@LICENCE@" "${licence}" page "${page}")
string(REPLACE "@FONT_NOTICE@" "${font_notice}" page "${page}")
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
string(REPLACE "@SCRIPTS@" "${pako}\n${crc}\n${fflate}\n${module}\n${script}" page "${page}")

set(limit 1048576)
string(LENGTH "${page}" size)
if(size GREATER limit)
  message(FATAL_ERROR "the page would be ${size} bytes, over its limit of ${limit}")
endif()
file(WRITE ${OUTPUT}.part "${page}")
file(RENAME ${OUTPUT}.part ${OUTPUT})
message(STATUS "The page: ${OUTPUT}, ${size} bytes")
