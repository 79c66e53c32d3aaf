# Every byte the Windows program gives is the Linux program's: each case
# lays out a directory, runs both programs in a copy of it with the same
# arguments (standard input empty, standard output and error to files), and
# compares the exit status, the bytes of both streams and every file the
# copies hold afterwards. All differences are listed before the check fails.
#
#   cmake -DEMULATOR=<wine runner> -DWINDOWS_TOOL=<screenlift.exe>
#         -DLINUX_TOOL=<screenlift> -DMAKE_SAMPLE_DIR=<native generator>
#         -DWORK_DIR=<dir> -P compare_with_linux.cmake

cmake_minimum_required(VERSION 3.25)

foreach(name EMULATOR WINDOWS_TOOL LINUX_TOOL MAKE_SAMPLE_DIR WORK_DIR)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "compare_with_linux.cmake needs -D${name}=...")
  endif()
endforeach()

set(failures "")
set(cases 0)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# The sample directory, and the same after a run: the screens and BMPs that
# show and pack take.
set(sample ${WORK_DIR}/sample)
execute_process(COMMAND ${MAKE_SAMPLE_DIR} ${sample} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_sample_dir ended with ${status}")
endif()
set(lifted ${WORK_DIR}/lifted)
file(COPY ${sample}/ DESTINATION ${lifted})
execute_process(COMMAND ${LINUX_TOOL} WORKING_DIRECTORY ${lifted}
                INPUT_FILE /dev/null OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the Linux program ended with ${status} in the sample directory")
endif()

# The name each help text ends with, in the hexadecimal that file(READ HEX)
# gives.
string(HEX "See screenlift-manual.html." windows_manual)
string(HEX "See screenlift(1)." linux_manual)

function(files_of out dir)
  file(GLOB_RECURSE names LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/*)
  list(SORT names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# run_case(NAME <name> FROM <directory> [SETUP <script>] [ARGS <arg>...])
# SETUP is CMake code run in each copy (its path in `here`) before the run.
function(run_case)
  cmake_parse_arguments(CASE "" "NAME;FROM;SETUP" "ARGS" ${ARGN})
  math(EXPR count "${cases} + 1")
  set(cases ${count} PARENT_SCOPE)
  set(problems "")
  foreach(system linux windows)
    set(here ${WORK_DIR}/cases/${CASE_NAME}/${system})
    file(MAKE_DIRECTORY ${here})
    if(CASE_FROM)
      file(COPY ${CASE_FROM}/ DESTINATION ${here})
    endif()
    if(CASE_SETUP)
      cmake_language(EVAL CODE "${CASE_SETUP}")
    endif()
    if(system STREQUAL "linux")
      set(command ${LINUX_TOOL})
    else()
      set(command ${EMULATOR} ${WINDOWS_TOOL})
    endif()
    execute_process(COMMAND ${command} ${CASE_ARGS}
                    WORKING_DIRECTORY ${here}
                    INPUT_FILE /dev/null
                    OUTPUT_FILE ${WORK_DIR}/cases/${CASE_NAME}/${system}.out
                    ERROR_FILE ${WORK_DIR}/cases/${CASE_NAME}/${system}.err
                    RESULT_VARIABLE status_${system})
    files_of(files_${system} ${here})
  endforeach()
  if(NOT status_linux STREQUAL status_windows)
    string(APPEND problems "\n    exit status ${status_windows} on Windows, ${status_linux} on Linux")
  endif()
  foreach(stream out err)
    # The one difference the programs are meant to have: the help texts name
    # the manual as each system has it.
    file(READ ${WORK_DIR}/cases/${CASE_NAME}/windows.${stream} windows_bytes HEX)
    file(READ ${WORK_DIR}/cases/${CASE_NAME}/linux.${stream} linux_bytes HEX)
    string(REPLACE "${windows_manual}" "${linux_manual}" windows_bytes "${windows_bytes}")
    if(NOT windows_bytes STREQUAL linux_bytes)
      file(READ ${WORK_DIR}/cases/${CASE_NAME}/windows.${stream} windows_text LIMIT 400)
      file(READ ${WORK_DIR}/cases/${CASE_NAME}/linux.${stream} linux_text LIMIT 400)
      string(APPEND problems "\n    standard ${stream} differs: Windows [${windows_text}], Linux [${linux_text}]")
    endif()
  endforeach()
  if(NOT files_linux STREQUAL files_windows)
    string(APPEND problems "\n    the files differ: Windows [${files_windows}], Linux [${files_linux}]")
  else()
    foreach(name IN LISTS files_linux)
      set(linux_file ${WORK_DIR}/cases/${CASE_NAME}/linux/${name})
      if(NOT IS_DIRECTORY ${linux_file})
        execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
                        ${linux_file} ${WORK_DIR}/cases/${CASE_NAME}/windows/${name}
                        RESULT_VARIABLE differ)
        if(NOT differ EQUAL 0)
          string(APPEND problems "\n    ${name} differs")
        endif()
      endif()
    endforeach()
  endif()
  if(problems)
    set(failures "${failures}\n  ${CASE_NAME}:${problems}" PARENT_SCOPE)
  endif()
endfunction()

# The run in whole directories.
run_case(NAME sample FROM ${sample})
run_case(NAME empty_directory)
run_case(NAME lower_case_names FROM ${sample} SETUP [[
  file(GLOB names RELATIVE ${here} ${here}/*)
  foreach(name IN LISTS names)
    string(TOLOWER ${name} lower)
    file(RENAME ${here}/${name} ${here}/${lower}.tmp)
    file(RENAME ${here}/${lower}.tmp ${here}/${lower})
  endforeach()
]])
run_case(NAME no_header_template FROM ${sample} SETUP [[file(REMOVE ${here}/HEADER.000)]])
run_case(NAME empty_inputs FROM ${sample} SETUP [[
  file(WRITE ${here}/KEEN2.EXE "")
  file(WRITE ${here}/5MSC0001.BIN "")
  file(WRITE ${here}/6MSC0003.BIN "")
]])
run_case(NAME scratch_is_a_directory FROM ${sample} SETUP [[file(MAKE_DIRECTORY ${here}/TEMP.000)]])
run_case(NAME patch_script_is_a_directory FROM ${sample}
         SETUP [[file(MAKE_DIRECTORY ${here}/PATCH.PAT/inside)]])
run_case(NAME second_run FROM ${lifted})
run_case(NAME in_another_directory ARGS -C game SETUP [[file(COPY ${sample}/ DESTINATION ${here}/game)]])
run_case(NAME directories_one_after_another ARGS -C game -Cepisodes
         SETUP [[file(MAKE_DIRECTORY ${here}/game/episodes)]])

# Wrong use and a directory that is not one: nothing is touched.
run_case(NAME missing_directory FROM ${sample} ARGS -C missing)
run_case(NAME directory_is_a_file FROM ${sample} ARGS -C KEEN1.EXE)
run_case(NAME unknown_argument FROM ${sample} ARGS --bogus)
run_case(NAME help ARGS --help)
# Windows has no man: its help names the manual that lies beside the program.
file(READ ${WORK_DIR}/cases/help/windows.out windows_help)
if(NOT windows_help MATCHES "See screenlift-manual\\.html\\.")
  string(APPEND failures "\n  help: the Windows help does not name screenlift-manual.html: [${windows_help}]")
endif()
run_case(NAME version ARGS --version)

# show: the terminal text and PNGs of screens and BMPs, and its refusals.
run_case(NAME show_screen FROM ${lifted} ARGS show 1SCREEN0.BIN)
run_case(NAME show_screen_bright FROM ${lifted} ARGS show --ice 4SCREEN0.BIN)
run_case(NAME show_image FROM ${lifted} ARGS show 5MSC0000.BIN)
run_case(NAME show_png FROM ${lifted} ARGS show --png OUT.png 2SCREEN0.BIN)
run_case(NAME show_png_narrow FROM ${lifted} ARGS show --png OUT.png --cell 8 --ice 6LOADING.BIN)
run_case(NAME show_png_over_a_file FROM ${lifted} ARGS show --png 1SCREEN0.BIN 3SCREEN0.BIN)
run_case(NAME show_bmp FROM ${lifted} ARGS show --png OUT.png 4MSC0001.BMP)
run_case(NAME show_bmp_without_png FROM ${lifted} ARGS show 4MSC0002.BMP)
run_case(NAME show_no_screen FROM ${lifted} ARGS show KEEN1.EXE)
run_case(NAME show_missing FROM ${lifted} ARGS show MISSING.BIN)
run_case(NAME show_directory FROM ${lifted} ARGS show --png OUT.png .
         SETUP [[file(MAKE_DIRECTORY ${here}/SUB)]])
run_case(NAME show_png_into_a_directory FROM ${lifted} ARGS show --png SUB 1SCREEN0.BIN
         SETUP [[file(MAKE_DIRECTORY ${here}/SUB)]])
run_case(NAME show_wrong_cell FROM ${lifted} ARGS show --png OUT.png --cell 7 1SCREEN0.BIN)
run_case(NAME show_without_file ARGS show)
run_case(NAME show_help ARGS show --help)

# show's exports for text-art editors (their records carry today's date,
# the same for both runs).
run_case(NAME show_xbin FROM ${lifted} ARGS show --xb OUT.XB --ice 4SCREEN0.BIN)
run_case(NAME show_sauce FROM ${lifted} ARGS show --sauce OUT.BIN --cell 8 5MSC0003.BIN)

# pack: both ways back, also from the exports, and its refusals.
set(export_xbin [[execute_process(COMMAND ${LINUX_TOOL} show --xb EDITED.XB 4SCREEN0.BIN
                                  WORKING_DIRECTORY ${here})]])
run_case(NAME pack_xbin FROM ${lifted} ARGS pack EDITED.XB 4MSC0000.BIN SETUP "${export_xbin}")
run_case(NAME pack_xbin_bare FROM ${lifted} ARGS pack --bare EDITED.XB OUT.BIN
         SETUP "${export_xbin}")
run_case(NAME pack_bmp FROM ${lifted} ARGS pack 4MSC0001.BMP OUT.BIN)
run_case(NAME pack_bmp_over_the_picture FROM ${lifted} ARGS pack 6MSC0002.BMP 6MSC0002.BIN)
run_case(NAME pack_screen FROM ${lifted} ARGS pack 5SCREEN3.BIN sub/OUT.BIN
         SETUP [[file(MAKE_DIRECTORY ${here}/sub)]])
run_case(NAME pack_over_its_input FROM ${lifted} ARGS pack 4SCREEN0.BIN 4SCREEN0.BIN)
run_case(NAME pack_over_another_name_of_its_input FROM ${lifted} ARGS pack 4SCREEN0.BIN HARD.BIN
         SETUP [[file(CREATE_LINK ${here}/4SCREEN0.BIN ${here}/HARD.BIN)]])
run_case(NAME show_over_its_input FROM ${lifted} ARGS show --png 4MSC0001.BMP 4MSC0001.BMP)
# Names beyond ASCII, as arguments and as files.
run_case(NAME names_beyond_ascii FROM ${lifted} ARGS pack "4SCREEN0.BIN" "Ärger € ☺.BIN")
run_case(NAME directory_beyond_ascii ARGS -C "Spiel äöü"
         SETUP [[file(COPY ${sample}/ DESTINATION "${here}/Spiel äöü")]])
run_case(NAME pack_not_a_picture FROM ${lifted} ARGS pack KEEN1.EXE OUT.BIN)
run_case(NAME pack_image_already FROM ${lifted} ARGS pack 4MSC0000.BIN OUT.BIN)
run_case(NAME pack_into_missing_directory FROM ${lifted} ARGS pack 4MSC0001.BMP none/OUT.BIN)
run_case(NAME pack_one_name ARGS pack OUT.BIN)
run_case(NAME pack_unknown_option ARGS pack --fast A B)

if(failures)
  message(FATAL_ERROR "the Windows program differs from the Linux program in these cases:${failures}")
endif()
message(STATUS "${cases} cases: the same bytes, statuses and files on Windows as on Linux")
