/*
 * Starts the running test executable again as a child process with a one-test filter and an extra
 * environment variable, then turns its ending and its printed text into an assertion result.
 */
#include "support/second_process.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

namespace tesk::testing {

::testing::AssertionResult secondProcessPasses(const QString &testName, const char *variable, const QString &value,
                                               QByteArray *output, int timeoutMs)
{
    QByteArray printed;
    if (!output)
        output = &printed;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(variable), value);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + testName});
    const bool finished = process.waitForFinished(timeoutMs);
    *output = process.readAll();
    // On a timeout the child is still running; the destructor of `process` kills it on return.
    if (!finished)
        return ::testing::AssertionFailure() << testName.toStdString() << " did not end:\n" << output->toStdString();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return ::testing::AssertionFailure() << testName.toStdString() << " ended with status " << process.exitCode()
                                             << ":\n" << output->toStdString();
    // GoogleTest also exits with 0 when the filter matches nothing or the test is skipped, so the
    // exit code alone proves too little. A summary such as "0 tests" or "2 tests" fails here.
    if (!output->contains("[  PASSED  ] 1 test"))
        return ::testing::AssertionFailure() << testName.toStdString() << " did not run:\n" << output->toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace tesk::testing
