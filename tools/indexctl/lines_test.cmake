# Runs `indexctl --section all --json` over a list whose texts hold quotes, backslashes,
# control characters and characters beyond ASCII, and checks its lines byte for byte
# against the expected ones (which a JSON library wrote); without --json the lines are
# the same without the two title members.
# Variables: INDEXCTL, PLAYLIST, EXPECTED, WORK_DIR.
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(
  COMMAND "${INDEXCTL}" "${PLAYLIST}" --section all --json
  RESULT_VARIABLE result OUTPUT_FILE "${WORK_DIR}/lines.jsonl" ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "indexctl --section all --json failed (${result}):\n${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK_DIR}/lines.jsonl" "${EXPECTED}"
                RESULT_VARIABLE different)
if(different)
  file(READ "${WORK_DIR}/lines.jsonl" got)
  file(READ "${EXPECTED}" wanted)
  message(FATAL_ERROR "indexctl lines differ:\n${got}\nexpected:\n${wanted}")
endif()

execute_process(
  COMMAND "${INDEXCTL}" "${PLAYLIST}" --section all
  RESULT_VARIABLE result OUTPUT_VARIABLE plain ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "indexctl --section all failed (${result}):\n${err}")
endif()
file(READ "${EXPECTED}" wanted)
string(REGEX REPLACE ",\"displayTitle\":\"[^\"]*\",\"queryTitle\":\"[^\"]*\"}" "}" wanted "${wanted}")
if(NOT plain STREQUAL wanted)
  message(FATAL_ERROR "indexctl lines without --json differ:\n${plain}\nexpected:\n${wanted}")
endif()
