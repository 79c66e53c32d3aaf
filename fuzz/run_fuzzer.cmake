# Runs one fuzzer for SECONDS seconds over WORK/corpus, a copy of SEEDS, and
# fails when libFuzzer stops for any reason but the time running out: a
# crash, a leak, a sanitizer report, a broken invariant, an input slower than
# 10 s or a process above 2 GiB. What it found is left in WORK/artifacts.

foreach(variable FUZZER SEEDS WORK SECONDS)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "run_fuzzer.cmake needs -D${variable}=...")
  endif()
endforeach()

file(GLOB seeds "${SEEDS}/*")
if(NOT seeds)
  message(FATAL_ERROR "no seeds in ${SEEDS}")
endif()
file(MAKE_DIRECTORY "${WORK}/corpus")
file(COPY ${seeds} DESTINATION "${WORK}/corpus")
file(REMOVE_RECURSE "${WORK}/artifacts")
file(MAKE_DIRECTORY "${WORK}/artifacts")

execute_process(
  COMMAND "${FUZZER}"
    -max_total_time=${SECONDS}
    -timeout=10
    -rss_limit_mb=2048
    -print_final_stats=1
    "-artifact_prefix=${WORK}/artifacts/"
    "${WORK}/corpus"
  RESULT_VARIABLE status)

if(NOT status EQUAL 0)
  file(GLOB found "${WORK}/artifacts/*")
  message(FATAL_ERROR "${FUZZER} stopped with status ${status}; inputs it kept: ${found}")
endif()
