#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace tesk::testing {

// Records every Qt message (debug lines, timing lines, warnings) of the test process
// so tests can assert on them and so no secret ever appears in one.
class LogCapture {
public:
    static void install();
    // All lines since the process started (or since clear()).
    static QStringList lines();
    static QStringList linesContaining(const QString &needle);
    static void clear();
    // Timing lines only (category "tesk.perf"), without their "+<n>ms " prefix.
    static QStringList perfTexts();

    // A text that must never be logged, in any of its encodedForms(); checked after
    // every test and at the end.
    static void registerSecret(const QString &secret);
    static QStringList encodedForms(const QString &secret);
    static QStringList secrets();
    static QStringList leakedLines();
};

// Fails the run when a registered secret appeared in any captured line.
class SecretLeakCheck : public ::testing::Environment {
public:
    void TearDown() override;
};

} // namespace tesk::testing
