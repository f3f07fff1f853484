# Run by ctest: generated guides read by epgctl must give the counts that xmllint's
# XPath gives for the same window (times are written in UTC, so the first 14 digits of
# a time stamp compare as numbers).
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

set(NOW "2026-01-02T00:30:00Z")
set(FROM "20260101183000") # now - 6 h
set(TO_48 "20260104003000")
set(TO_168 "20260109003000")

function(run_checked)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${ARGV} failed (${code}): ${err}")
  endif()
  set(LAST_OUT "${out}" PARENT_SCOPE)
  set(LAST_ERR "${err}" PARENT_SCOPE)
endfunction()

function(generate name)
  run_checked(${XMLTV_GEN} ${WORK_DIR}/${name} --channels 40 --days 9 --seed 7 --start 2026-01-01T00:00:00Z --utc ${ARGN})
endfunction()

function(xpath_count file expression out)
  run_checked(${XMLLINT} --xpath "${expression}" ${file})
  string(STRIP "${LAST_OUT}" value)
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# xmllint's counts for `file` and window end `to`.
function(expected file to out_channels out_programmes)
  xpath_count(${file} "count(//channel[normalize-space(@id) != ''])" channels)
  xpath_count(${file}
    "count(//programme[@channel != '' and normalize-space(title) != '' and number(substring(@stop,1,14)) >= ${FROM} and number(substring(@start,1,14)) <= ${to}])"
    programmes)
  set(${out_channels} ${channels} PARENT_SCOPE)
  set(${out_programmes} ${programmes} PARENT_SCOPE)
endfunction()

function(check label file window to reference)
  expected(${reference} ${to} want_channels want_programmes)
  if(want_programmes EQUAL 0)
    message(FATAL_ERROR "${label}: the fixture has no programmes in the window")
  endif()
  set(cache ${WORK_DIR}/cache-${label}-${window})
  run_checked(${EPGCTL} ${file} --window ${window} --now ${NOW} --cache ${cache} --json)
  string(JSON got_channels GET "${LAST_OUT}" channels)
  string(JSON got_programmes GET "${LAST_OUT}" programmes)
  if(NOT got_channels EQUAL want_channels OR NOT got_programmes EQUAL want_programmes)
    message(FATAL_ERROR "${label} (${window} h): epgctl ${got_channels} channels, ${got_programmes} programmes; "
                        "xmllint ${want_channels} channels, ${want_programmes} programmes")
  endif()
  # A second run within 12 hours answers from the cache: nothing is read or parsed.
  run_checked(${EPGCTL} ${file} --window ${window} --now ${NOW} --cache ${cache} --json)
  string(JSON again GET "${LAST_OUT}" programmes)
  if(NOT again EQUAL want_programmes OR LAST_ERR MATCHES "parse")
    message(FATAL_ERROR "${label} (${window} h): the rerun did not come from the cache: ${LAST_ERR}")
  endif()
  message(STATUS "${label} (${window} h): ${got_channels} channels, ${got_programmes} programmes")
endfunction()

generate(plain.xml)
generate(plain.xml.gz --gzip)
generate(latin1.xml --latin1)
generate(bad.xml --bad-bytes)

check(plain ${WORK_DIR}/plain.xml 48 ${TO_48} ${WORK_DIR}/plain.xml)
check(plain ${WORK_DIR}/plain.xml 168 ${TO_168} ${WORK_DIR}/plain.xml)
check(gzip ${WORK_DIR}/plain.xml.gz 48 ${TO_48} ${WORK_DIR}/plain.xml)
check(latin1 ${WORK_DIR}/latin1.xml 48 ${TO_48} ${WORK_DIR}/latin1.xml)
check(bad-bytes ${WORK_DIR}/bad.xml 48 ${TO_48} ${WORK_DIR}/plain.xml)
