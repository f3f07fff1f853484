# Runs `indexctl --section movies|series --json` over a list whose titles hold tag
# words in their names and checks the shown and queried title of each entry; without
# --json the entries carry neither.
# Variables: INDEXCTL, PLAYLIST.
function(sections out section)
  execute_process(
    COMMAND "${INDEXCTL}" "${PLAYLIST}" --section ${section} ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE stdout ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "indexctl --section ${section} ${ARGN} failed (${result}):\n${err}")
  endif()
  string(STRIP "${stdout}" stdout)
  string(REPLACE "\n" ";" lines "${stdout}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# Each entry named `name` must show `display` and query `query`.
function(expect_titles lines name display query)
  foreach(line IN LISTS lines)
    string(JSON entry_name GET "${line}" name)
    if(entry_name STREQUAL name)
      string(JSON shown GET "${line}" displayTitle)
      string(JSON asked GET "${line}" queryTitle)
      if(NOT shown STREQUAL display OR NOT asked STREQUAL query)
        message(FATAL_ERROR "${name}: shown '${shown}', queried '${asked}'; expected '${display}', '${query}'")
      endif()
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "no entry named '${name}' in:\n${lines}")
endfunction()

sections(films movies --json)
list(LENGTH films count)
if(NOT count EQUAL 3)
  message(FATAL_ERROR "expected 3 films, got ${count}:\n${films}")
endif()
expect_titles("${films}" "Tormenta de Hierro (2025) LAT" "Tormenta de Hierro" "Tormenta de Hierro")
expect_titles("${films}" "Mad Max: Fury Road (2015) [4K]" "Mad Max: Fury Road" "Mad Max: Fury Road")
expect_titles("${films}" "Net (2020)" "Net" "Net")

sections(episodes series --json)
expect_titles("${episodes}" "Reyes de la Tormenta S01E02" "Reyes de la Tormenta" "Reyes de la Tormenta")

sections(plain movies)
foreach(line IN LISTS plain)
  string(JSON shown ERROR_VARIABLE missing GET "${line}" displayTitle)
  if(NOT missing)
    message(FATAL_ERROR "an entry without --json carries displayTitle: ${line}")
  endif()
endforeach()
