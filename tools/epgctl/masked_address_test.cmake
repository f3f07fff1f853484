# Run by ctest: a guide address carrying panel credentials reaches epgctl's output and
# timing lines only as host and port, also when the download fails.
set(SECRET "Pan3l-Secret")
execute_process(
  COMMAND ${EPGCTL} "http://127.0.0.1:9/xmltv.php?username=user&password=${SECRET}" --now 2026-01-02T00:30:00Z --json
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(code EQUAL 0)
  message(FATAL_ERROR "epgctl reported success for an address nobody answers: ${out}")
endif()
string(JSON state GET "${out}" state)
if(NOT state STREQUAL "networkError")
  message(FATAL_ERROR "expected networkError, got ${state}")
endif()
if("${out}${err}" MATCHES "${SECRET}|username=user")
  message(FATAL_ERROR "the address leaked:\n${out}\n${err}")
endif()
if(NOT err MATCHES "127\\.0\\.0\\.1:9")
  message(FATAL_ERROR "the masked address is missing from stderr:\n${err}")
endif()
