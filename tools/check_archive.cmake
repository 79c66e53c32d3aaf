# Run by CPack after it made each release archive, before the archive is put
# in the build folder: fails, and removes the archive, unless it holds
# exactly the files a release of this system ships, under one folder named
# after the archive, with the papers as they are in the source, the manual
# page and its HTML of this version, and a program that is static and says
# this version.
#
# CPack hands in CPACK_PACKAGE_FILES and the CPACK_SCREENLIFT_* settings of
# the build (CMakeLists.txt).

set(version ${CPACK_PACKAGE_VERSION})
if(CPACK_SCREENLIFT_SYSTEM STREQUAL "windows")
  set(program screenlift.exe)
  set(shipped screenlift.exe README.md LICENSE FONT-NOTICE.txt screenlift-manual.html)
  set(papers README.md LICENSE FONT-NOTICE.txt)
  set(manual_html screenlift-manual.html)
else()
  set(program bin/screenlift)
  set(shipped
      bin/screenlift
      share/man/man1/screenlift.1
      share/doc/screenlift/README.md
      share/doc/screenlift/LICENSE
      share/doc/screenlift/FONT-NOTICE.txt
      share/doc/screenlift/screenlift-manual.html)
  set(papers share/doc/screenlift/README.md share/doc/screenlift/LICENSE
      share/doc/screenlift/FONT-NOTICE.txt)
  set(manual_html share/doc/screenlift/screenlift-manual.html)
endif()
list(SORT shipped)

set(problems "")
foreach(archive IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name ${archive} NAME)
  string(REGEX REPLACE "\\.(tar\\.gz|zip)$" "" top ${name})

  execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${archive}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
  if(failed)
    list(APPEND problems "${name}: cannot be listed")
    continue()
  endif()
  string(REPLACE "\n" ";" entries "${listing}")
  set(files "")
  foreach(entry IN LISTS entries)
    if(entry STREQUAL "" OR entry MATCHES "/$")
      continue()
    endif()
    if(NOT entry MATCHES "^${top}/(.+)$")
      list(APPEND problems "${name}: ${entry} lies outside ${top}/")
      continue()
    endif()
    list(APPEND files ${CMAKE_MATCH_1})
  endforeach()
  list(SORT files)
  foreach(file IN LISTS shipped)
    if(NOT file IN_LIST files)
      list(APPEND problems "${name}: ${top}/${file} is missing")
    endif()
  endforeach()
  foreach(file IN LISTS files)
    if(NOT file IN_LIST shipped)
      list(APPEND problems "${name}: ${top}/${file} is not part of a release")
    endif()
  endforeach()
  if(problems)
    continue()
  endif()

  # What the files hold, in a fresh copy of the archive's contents.
  set(unpacked ${archive}.contents)
  file(REMOVE_RECURSE ${unpacked})
  file(MAKE_DIRECTORY ${unpacked})
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${archive}
                  WORKING_DIRECTORY ${unpacked} RESULT_VARIABLE failed)
  if(failed)
    list(APPEND problems "${name}: cannot be unpacked")
    continue()
  endif()
  set(root ${unpacked}/${top})
  foreach(paper IN LISTS papers)
    get_filename_component(source_name ${paper} NAME)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${root}/${paper}
                            ${CPACK_SCREENLIFT_SOURCE_DIR}/${source_name}
                    RESULT_VARIABLE differs)
    if(differs)
      list(APPEND problems "${name}: ${paper} is not the source's ${source_name}")
    endif()
  endforeach()
  if(EXISTS ${root}/share/man/man1/screenlift.1)
    file(STRINGS ${root}/share/man/man1/screenlift.1 title REGEX "^\\.TH ")
    if(NOT title MATCHES "\"screenlift ${version}\"")
      list(APPEND problems "${name}: the manual page is not of version ${version}: ${title}")
    endif()
  endif()
  # The manual as HTML: of this version, and whole in one file.
  if(EXISTS ${root}/${manual_html})
    file(READ ${root}/${manual_html} html)
    if(NOT html MATCHES "<title>screenlift ${version} manual</title>")
      list(APPEND problems "${name}: ${manual_html} is not the manual of version ${version}")
    endif()
    if(html MATCHES "<img" OR NOT html MATCHES "<h2>NAME" OR NOT html MATCHES "</html>\n$")
      list(APPEND problems "${name}: ${manual_html} is not the whole manual in one file")
    endif()
  endif()
  if(NOT CPACK_SCREENLIFT_SYSTEM STREQUAL "windows")
    execute_process(COMMAND ${CPACK_SCREENLIFT_READELF} --program-headers ${root}/${program}
                    OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
    if(failed OR NOT headers MATCHES "LOAD")
      list(APPEND problems "${name}: ${program} is not a program readelf can read")
    elseif(headers MATCHES "\n +(INTERP|DYNAMIC) ")
      list(APPEND problems "${name}: ${program} is not static")
    endif()
  endif()
  if(CPACK_SCREENLIFT_SYSTEM STREQUAL "windows")
    # Static: it takes only DLLs of Windows itself.
    execute_process(COMMAND ${CPACK_SCREENLIFT_OBJDUMP} -p ${root}/${program}
                    OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
    string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
    if(failed OR NOT imports)
      list(APPEND problems "${name}: ${program} is not a program objdump can read")
    endif()
    foreach(import IN LISTS imports)
      string(REGEX REPLACE "^DLL Name: " "" dll "${import}")
      string(TOLOWER "${dll}" dll)
      if(NOT dll MATCHES "^(kernel32|msvcrt|shell32|user32|advapi32)\\.dll$")
        list(APPEND problems "${name}: ${program} needs ${dll}, which Windows does not have")
      endif()
    endforeach()
  endif()
  if(NOT CPACK_SCREENLIFT_CROSSCOMPILING OR CPACK_SCREENLIFT_EMULATOR)
    execute_process(COMMAND ${CPACK_SCREENLIFT_EMULATOR} ${root}/${program} --version
                    OUTPUT_VARIABLE said RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT said STREQUAL "screenlift ${version}\n")
      list(APPEND problems
           "${name}: ${program} --version gave status ${status} and \"${said}\", not \"screenlift ${version}\"")
    endif()
  endif()
endforeach()

foreach(archive IN LISTS CPACK_PACKAGE_FILES)
  file(REMOVE_RECURSE ${archive}.contents)
endforeach()
if(problems)
  # Neither this archive nor one an earlier run left under its name may
  # pass for a release.
  foreach(archive IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(name ${archive} NAME)
    file(REMOVE ${archive} ${CPACK_PACKAGE_DIRECTORY}/${name})
  endforeach()
  list(JOIN problems "\n  " report)
  message(FATAL_ERROR "The release archive is not what a release ships:\n  ${report}")
endif()
list(JOIN CPACK_PACKAGE_FILES ", " checked)
message(STATUS "Checked ${checked}: the files a release ships")
