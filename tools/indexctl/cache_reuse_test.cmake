# Runs indexctl over one cache folder, as the player would over its sessions:
#  1. a first run scans the playlist, stores manifest, body and body length, and
#     parses the films;
#  2. a second run finds the index and the films on disk, and waits for the films
#     to reach the catalogue store (checked with the sqlite3 program);
#  3. a third run gets the same list grown by a few entries: it takes the
#     incremental path, moves files and rows to the grown body's hash, and what it
#     leaves on disk reads exactly like a fresh index of the grown list.
# Variables: INDEXCTL, PLAYLIST, WORK_DIR, SQLITE3.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(cache "${WORK_DIR}/cache")
set(database "${cache}/tesk_catalog_sql_v7.db")
if(NOT SQLITE3)
  message(FATAL_ERROR "the sqlite3 program is missing (scripts/setup-deps installs it)")
endif()

# Runs indexctl with `args`; sets <label>_out and <label>_err.
function(run_indexctl label)
  execute_process(
    COMMAND "${INDEXCTL}" ${ARGN}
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

include("${CMAKE_CURRENT_LIST_DIR}/sqlite_query.cmake")

function(expect_equal actual expected what)
  if(NOT "${actual}" STREQUAL "${expected}")
    message(FATAL_ERROR "${what}: expected '${expected}', got '${actual}'")
  endif()
endfunction()

function(expect_same_file a b what)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${a}" "${b}" RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${what}: ${a} and ${b} differ")
  endif()
endfunction()

function(expect_files hash)
  foreach(name "tesk_manifest_v2_${hash}.json" "tesk_rawm3u_${hash}.m3u" "tesk_bodychars_${hash}.txt"
               "tesk_section_v3_${hash}_movies.json")
    if(NOT EXISTS "${cache}/${name}")
      message(FATAL_ERROR "no ${name} in the cache folder")
    endif()
  endforeach()
endfunction()

# --- 1. First run: a scan ----------------------------------------------------------
run_indexctl(first "${PLAYLIST}" --cache "${cache}" --section movies)
expect("${first_err}" "perf: \\+[0-9]+ms LazyIndex manifest scan start bytes=996\n" "first run: scan of 996 characters")
expect("${first_err}" "status: Analizando la lista…\n" "first run: scanning status text")
expect("${first_err}" "perf: \\+[0-9]+ms LazyIndex manifest scan done entries=6\n" "first run: scan done")
# Translated: the tool leaves the player's language at its default, English.
expect("${first_err}" "status: Saving catalog \\(6 titles\\)…\n" "first run: saving status text")
expect("${first_err}" "perf: \\+[0-9]+ms LazyIndex ready entries=6\n" "first run: ready with 6 entries")
expect("${first_err}" "perf: \\+[0-9]+ms SECTION movies READY parse n=3 in [0-9]+ms\n" "first run: films parsed")

file(SHA1 "${PLAYLIST}" hash)
expect_files("${hash}")
expect_same_file("${PLAYLIST}" "${cache}/tesk_rawm3u_${hash}.m3u" "stored body")
# The length in UTF-16 code units: the file holds 1004 bytes, its accented letters
# take two bytes each in UTF-8 and one unit in UTF-16.
file(READ "${cache}/tesk_bodychars_${hash}.txt" body_chars)
expect_equal("${body_chars}" "996" "body length file")

# --- 2. Second run: from disk, films into the catalogue store -----------------------
run_indexctl(second "${PLAYLIST}" --cache "${cache}" --section movies --sql)
expect_not("${second_err}" "manifest scan" "second run: a scan")
expect_not("${second_err}" "status: " "second run: a status text")
expect("${second_err}" "perf: \\+[0-9]+ms LazyIndex ready entries=6\n" "second run: ready from disk")
expect("${second_err}" "SECTION movies READY cache n=3 " "second run: films read from their section file")
expect("${second_err}" "indexctl: catalogue store [0-9]+ ms \\(3 films\\)" "second run: films in the store")
expect_equal("${second_out}" "${first_out}" "films read back against films parsed")
string(REGEX MATCHALL "\n" lines "${second_out}")
list(LENGTH lines count)
expect_equal("${count}" "3" "films printed")

sqlite(films "SELECT COUNT(*) FROM entries WHERE hash = '${hash}' AND section = 2")
expect_equal("${films}" "3" "film rows of the playlist")

# Without a films section load nothing is written: --sql says so instead of waiting.
execute_process(COMMAND "${INDEXCTL}" "${PLAYLIST}" --cache "${cache}" --sql
  RESULT_VARIABLE sql_alone_result OUTPUT_VARIABLE sql_alone_out ERROR_VARIABLE sql_alone_err)
expect_equal("${sql_alone_result}" "2" "--sql without a films section: exit code")
expect("${sql_alone_err}" "add --section movies" "--sql without a films section: the reason")
sqlite(version "PRAGMA user_version")
expect_equal("${version}" "1" "schema version")
sqlite(schema ".schema")
foreach(statement
    "CREATE TABLE entries (hash TEXT NOT NULL, section INTEGER NOT NULL, grp TEXT NOT NULL, ord INTEGER NOT NULL, yr INTEGER NOT NULL DEFAULT 0, name TEXT NOT NULL, content_id TEXT NOT NULL DEFAULT '', payload TEXT NOT NULL);"
    "CREATE TABLE sec_meta (hash TEXT NOT NULL, section INTEGER NOT NULL, PRIMARY KEY (hash, section));"
    "CREATE INDEX idx_entries_grp ON entries(hash, section, grp, ord);"
    "CREATE INDEX idx_entries_sec ON entries(hash, section, ord);"
    "CREATE INDEX idx_entries_name ON entries(hash, section, name);"
    "CREATE INDEX idx_entries_cid ON entries(hash, section, content_id);"
    "CREATE INDEX idx_entries_recent ON entries(hash, section, yr DESC, ord ASC);")
  string(FIND "${schema}" "${statement}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the schema lacks: ${statement}\nschema:\n${schema}")
  endif()
endforeach()

# --- 3. Third run: the list grew ----------------------------------------------------
# A film and a channel appended, their attributes in orders of their own.
file(READ "${PLAYLIST}" old_body)
set(grown "${WORK_DIR}/grown.m3u")
file(WRITE "${grown}" "${old_body}"
  "#EXTINF:-1 group-title=\"CINE LATINO\" tvg-name=\"Nueva (2025)\" tvg-id=\"n1\",Nueva (2025)\n"
  "http://panel.example.invalid:8080/movie/user/pass/13.mkv\n"
  "#EXTINF:-1 tvg-id=\"dos.es\" catchup=\"1\" group-title=\"Deportes\",Canal Dos\n"
  "#EXTVLCOPT:http-user-agent=x\n"
  "http://panel.example.invalid:8080/live/user/pass/2.ts\n")
file(SHA1 "${grown}" new_hash)

run_indexctl(third "${PLAYLIST}" --cache "${cache}" --refresh "${grown}")
expect("${third_err}" "perf: \\+[0-9]+ms INCREMENTAL refresh \\+2 \\(movies\\+1 live\\+1\\) in [0-9]+ms\n"
       "third run: incremental refresh")
expect("${third_err}" "perf: \\+[0-9]+ms INCREMENTAL persist done hash=${new_hash}\n" "third run: files moved")
expect_not("${third_err}" "manifest scan" "third run: a scan")
expect_files("${new_hash}")
file(GLOB left "${cache}/*${hash}*")
expect_equal("${left}" "" "files of the old body")
expect_same_file("${grown}" "${cache}/tesk_rawm3u_${new_hash}.m3u" "stored grown body")
file(READ "${cache}/tesk_bodychars_${new_hash}.txt" grown_chars)
file(SIZE "${grown}" grown_bytes)
math(EXPR expected_chars "${grown_bytes} - 8") # the appended text is ASCII
expect_equal("${grown_chars}" "${expected_chars}" "grown body length file")
sqlite(old_rows "SELECT COUNT(*) FROM entries WHERE hash = '${hash}'")
expect_equal("${old_rows}" "0" "rows left under the old hash")
sqlite(new_films "SELECT COUNT(*) FROM entries WHERE hash = '${new_hash}' AND section = 2")
expect_equal("${new_films}" "4" "film rows moved and appended")
sqlite(marks "SELECT hash FROM sec_meta WHERE section = 2")
expect_equal("${marks}" "${new_hash}" "films mark")

# What the grown index left on disk reads like a fresh index of the grown list.
run_indexctl(grown_sections "${grown}" --cache "${cache}" --section all)
expect("${grown_sections_err}" "SECTION movies READY cache n=4 " "grown films read from their moved file")
run_indexctl(fresh_sections "${grown}" --section all)
expect_equal("${grown_sections_out}" "${fresh_sections_out}" "sections of the grown index against a fresh index")

run_indexctl(grown_manifest "${grown}" --cache "${cache}" --json)
run_indexctl(fresh_manifest "${grown}" --json)
string(JSON grown_total GET "${grown_manifest_out}" total)
string(JSON fresh_total GET "${fresh_manifest_out}" total)
expect_equal("${grown_total}" "${fresh_total}" "manifest total")
foreach(section live series movies radio channels247)
  string(JSON grown_count GET "${grown_manifest_out}" counts ${section})
  string(JSON fresh_count GET "${fresh_manifest_out}" counts ${section})
  expect_equal("${grown_count}" "${fresh_count}" "${section} count")
  # A section that grew lists its titles sorted; a scan lists them as they come.
  foreach(which grown fresh)
    set(${which}_titles "")
    string(JSON n LENGTH "${${which}_manifest_out}" groups ${section})
    if(n GREATER 0)
      math(EXPR last "${n} - 1")
      foreach(i RANGE ${last})
        string(JSON title GET "${${which}_manifest_out}" groups ${section} ${i})
        list(APPEND ${which}_titles "${title}")
      endforeach()
    endif()
    list(SORT ${which}_titles)
  endforeach()
  expect_equal("${grown_titles}" "${fresh_titles}" "${section} group titles")
endforeach()
