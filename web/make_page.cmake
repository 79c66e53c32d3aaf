cmake_minimum_required(VERSION 3.25)

# Puts the page together: page.html with its style, the scripts it carries
# (the zlib port, the ZIP library, the module with the WebAssembly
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
# pako's zlib layer, the port of zlib's own calls (its CommonJS modules, each
# in a function of its own, required by name), as the global screenliftZlib.
set(zlib_modules adler32 constants crc32 deflate inffast inflate inftrees messages trees zstream)
set(zlib "var screenliftZlib = (function () {\nvar sources = {};\n")
foreach(name ${zlib_modules})
  read_piece(text ${NPM}/pako/lib/zlib/${name}.js)
  # As it is, comments and all: its files carry zlib's notice, which may
  # not be removed.
  string(APPEND zlib "sources['./${name}'] = function (module, exports, require) {\n${text}\n};\n")
endforeach()
string(APPEND zlib [=[
var loaded = {};
function require(name) {
  if (!loaded[name]) {
    var module = {exports: {}};
    loaded[name] = module;
    sources[name](module, module.exports, require);
  }
  return loaded[name].exports;
}
return {deflate: require('./deflate'), inflate: require('./inflate'), ZStream: require('./zstream'),
        crc32: require('./crc32')};
})();
]=])
string(REPLACE "</script" "<\\/script" zlib "${zlib}")
string(REPLACE "<!--" "<\\!--" zlib "${zlib}")
set(zlib "<script>\n${zlib}</script>")
script_element(fflate ${NPM}/fflate/umd/index.js)
script_element(module ${MODULE})
script_element(script ${SOURCE}/page.js)
script_element(controls ${SOURCE}/controls.js)
html_text(licence ${PROJECT_SOURCE}/LICENSE)
html_text(font_notice ${PROJECT_SOURCE}/FONT-NOTICE.txt)
html_text(pako_licence ${NPM}/pako/LICENSE)
html_text(fflate_licence ${NPM}/fflate/LICENSE)

string(REPLACE "@STYLE@" "<style>\n${style}</style>" page "${page}")
string(REPLACE "@LICENCE@" "${licence}" page "${page}")
string(REPLACE "@FONT_NOTICE@" "${font_notice}" page "${page}")
string(REPLACE "@PAKO_LICENCE@" "${pako_licence}" page "${page}")
string(REPLACE "@FFLATE_LICENCE@" "${fflate_licence}" page "${page}")
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
string(REPLACE "@SCRIPTS@" "${zlib}\n${fflate}\n${module}\n${script}\n${controls}" page "${page}")

set(limit 1048576)
string(LENGTH "${page}" size)
if(size GREATER limit)
  message(FATAL_ERROR "the page would be ${size} bytes, over its limit of ${limit}")
endif()
file(WRITE ${OUTPUT}.part "${page}")
file(RENAME ${OUTPUT}.part ${OUTPUT})
message(STATUS "The page: ${OUTPUT}, ${size} bytes")
