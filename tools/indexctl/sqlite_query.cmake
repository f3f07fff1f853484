# Used by the indexctl test scripts; `SQLITE3` and `database` are set by the caller.
# Sets `var` to what the sqlite3 program prints for `sql` on the catalogue store.
function(sqlite var sql)
  execute_process(COMMAND "${SQLITE3}" "${database}" "${sql}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "sqlite3 failed on '${sql}': ${err}")
  endif()
  set(${var} "${out}" PARENT_SCOPE)
endfunction()
