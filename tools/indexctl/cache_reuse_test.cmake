# Runs indexctl twice over one cache folder and checks that the first run scans
# the playlist and parses the films while the second finds both on disk.
# Variables: INDEXCTL, PLAYLIST, WORK_DIR.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(cache "${WORK_DIR}/cache")

function(run_indexctl label)
  execute_process(
    COMMAND "${INDEXCTL}" "${PLAYLIST}" --cache "${cache}" --section movies
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message(STATUS "${label} run:\n${err}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${label} run failed (${result})")
  endif()
  set(${label}_out "${out}" PARENT_SCOPE)
  set(${label}_err "${err}" PARENT_SCOPE)
endfunction()

function(expect text pattern what)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "missing: ${what}")
  endif()
endfunction()

function(expect_not text pattern what)
  if(text MATCHES "${pattern}")
    message(FATAL_ERROR "unexpected: ${what}")
  endif()
endfunction()

run_indexctl(first)
expect("${first_err}" "perf: \\+[0-9]+ms LazyIndex manifest scan start bytes=" "first run: manifest scan")
expect("${first_err}" "status: Analizando la lista" "first run: scanning status text")
expect("${first_err}" "perf: \\+[0-9]+ms LazyIndex ready entries=6\n" "first run: ready with 6 entries")
expect("${first_err}" "SECTION movies READY parse n=3 " "first run: films parsed from the body")

file(SHA1 "${PLAYLIST}" hash)
foreach(name "tesk_manifest_v2_${hash}.json" "tesk_rawm3u_${hash}.m3u" "tesk_bodychars_${hash}.txt"
             "tesk_section_v3_${hash}_movies.json")
  if(NOT EXISTS "${cache}/${name}")
    message(FATAL_ERROR "first run left no ${name}")
  endif()
endforeach()
file(SHA1 "${cache}/tesk_rawm3u_${hash}.m3u" stored)
if(NOT stored STREQUAL hash)
  message(FATAL_ERROR "the stored body is not the playlist file")
endif()

run_indexctl(second)
expect_not("${second_err}" "manifest scan" "second run: a scan")
expect_not("${second_err}" "status: Analizando" "second run: scanning status text")
expect("${second_err}" "perf: \\+[0-9]+ms LazyIndex ready entries=6\n" "second run: ready from disk")
expect("${second_err}" "SECTION movies READY cache n=3 " "second run: films read from their section file")
if(NOT first_out STREQUAL second_out)
  message(FATAL_ERROR "the films read back differ from the films parsed:\n${first_out}\n---\n${second_out}")
endif()
string(REGEX MATCHALL "\n" lines "${second_out}")
list(LENGTH lines count)
if(NOT count EQUAL 3)
  message(FATAL_ERROR "expected 3 films, got ${count} lines")
endif()
