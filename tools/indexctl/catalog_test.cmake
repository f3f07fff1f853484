# Runs `indexctl --catalog` over the catalogue fixture on 5 December 2026 and compares
# its JSON with the sections written by hand, for the four types with and without
# adult groups. Then checks the films' rows in the catalogue store with the sqlite3
# program: the merged Netflix entry counts the rows of its provider groups, and the
# virtual 2024 group counts the films of 2024.
# Variables: INDEXCTL, FIXTURES, WORK_DIR, SQLITE3.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
if(NOT SQLITE3)
  message(FATAL_ERROR "the sqlite3 program is missing (scripts/setup-deps installs it)")
endif()
set(playlist "${FIXTURES}/groups.m3u")

function(run_catalog out type)
  execute_process(
    COMMAND "${INDEXCTL}" "${playlist}" --catalog ${type} --today 2026-12-05 --json ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE stdout ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "indexctl --catalog ${type} ${ARGN} failed (${result}):\n${err}")
  endif()
  set(${out} "${stdout}" PARENT_SCOPE)
endfunction()

function(expect_same_json actual expected_file what)
  file(READ "${expected_file}" expected)
  string(JSON same ERROR_VARIABLE error EQUAL "${actual}" "${expected}")
  if(error OR NOT same)
    message(FATAL_ERROR "${what} differs from ${expected_file} ${error}:\n${actual}")
  endif()
endfunction()

foreach(type live movies series radio)
  run_catalog(shown ${type})
  expect_same_json("${shown}" "${FIXTURES}/sections_${type}.json" "${type}")
  run_catalog(hidden ${type} --hide-adult)
  expect_same_json("${hidden}" "${FIXTURES}/sections_${type}_hide_adult.json" "${type} without adult groups")
endforeach()

# The films through a kept cache folder, waiting for the catalogue store.
set(cache "${WORK_DIR}/cache")
run_catalog(films movies --cache "${cache}" --sql)
expect_same_json("${films}" "${FIXTURES}/sections_movies.json" "movies from a cache folder")

set(database "${cache}/tesk_catalog_sql_v7.db")
include("${CMAKE_CURRENT_LIST_DIR}/sqlite_query.cmake")

# The merged entry (id 'Netflix 4K') and the virtual group in the golden file.
file(READ "${FIXTURES}/sections_movies.json" golden)
string(JSON platform_groups GET "${golden}" 0 groups)
string(JSON merged_count GET "${platform_groups}" 0 itemCount)
string(JSON virtual_id GET "${platform_groups}" 6 id)
string(JSON virtual_count GET "${platform_groups}" 6 itemCount)
if(NOT virtual_id STREQUAL "Películas 2024")
  message(FATAL_ERROR "the golden file's seventh platform entry is '${virtual_id}'")
endif()
sqlite(rows "SELECT COUNT(*) FROM entries WHERE grp IN ('Netflix 4K', 'NETFLIX', '★ Netflix')")
if(NOT rows EQUAL merged_count)
  message(FATAL_ERROR "Netflix rows: ${rows}, merged entry counts ${merged_count}")
endif()
sqlite(rows "SELECT COUNT(*) FROM entries WHERE yr = 2024")
if(NOT rows EQUAL virtual_count)
  message(FATAL_ERROR "films of 2024: ${rows}, virtual group counts ${virtual_count}")
endif()
