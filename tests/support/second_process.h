#pragma once

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

namespace tesk::testing {

// Runs this test program again with only the test `testName`, and `variable` set to
// `value` in its environment: the new process of a test that stores something and
// checks that a restarted player reads it back. Succeeds when that one test passed;
// `output`, when given, receives what the process printed (standard output and error).
// In a program whose tests ctest lists one by one, `testName` ends in
// "InASecondProcess": the listing leaves such tests out, as alone they do nothing.
::testing::AssertionResult secondProcessPasses(const QString &testName, const char *variable, const QString &value,
                                               QByteArray *output = nullptr, int timeoutMs = 60000);

} // namespace tesk::testing
