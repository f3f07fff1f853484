#pragma once

#include <gtest/gtest.h>

// First in a test of what glibc's allocator hands back to the system. Under the address
// sanitizer every malloc is the sanitizer's own: a freed block waits in its quarantine (so
// that a late read of it is caught), and malloc_trim finds no heap of ours to trim. The
// check has nothing to measure there, so it is skipped with that reason instead of failing.
#if defined(__SANITIZE_ADDRESS__)
#define TESK_NEEDS_GLIBC_HEAP()                                                                    \
    GTEST_SKIP() << "the address sanitizer's allocator stands in for glibc's: freed blocks wait " \
                    "in its quarantine and malloc_trim has no heap of ours to trim"
#else
#define TESK_NEEDS_GLIBC_HEAP() static_cast<void>(0)
#endif
