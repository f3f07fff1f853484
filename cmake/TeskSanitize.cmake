# Sanitizer and fuzzer instrumentation, applied to every target of the tree.
#   TESK_SANITIZE=address,undefined   a GCC (or clang) build whose tests run under the sanitizers
#   TESK_FUZZ=ON                      the clang fuzz tree: libraries built for libFuzzer
# Undefined behaviour stops the program (no recovery), so a report fails the test.
set(tesk_sanitize ${TESK_SANITIZE})
if(TESK_FUZZ AND NOT tesk_sanitize)
  set(tesk_sanitize address,undefined)
endif()
if(tesk_sanitize)
  set(tesk_flags -fsanitize=${tesk_sanitize} -fno-omit-frame-pointer)
  if(tesk_sanitize MATCHES "undefined")
    list(APPEND tesk_flags -fno-sanitize-recover=undefined)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      # clang 14 cannot emit the function-type check's prologue data for the split
      # parts of a coroutine when coverage is on ("difference across sections").
      list(APPEND tesk_flags -fno-sanitize=function)
    endif()
  endif()
  add_compile_options(${tesk_flags})
  add_link_options(${tesk_flags})
endif()
if(TESK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The fuzz tree needs clang (scripts/fuzz configures it)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  # Optimised enough to fuzz quickly, with line tables for the crash reports.
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -gline-tables-only -DNDEBUG" CACHE STRING "" FORCE)
  set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -gline-tables-only -DNDEBUG" CACHE STRING "" FORCE)
endif()
