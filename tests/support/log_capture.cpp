/*
 * Keeps each Qt log message in memory, so that tests can search the log and check that no
 * registered secret reached it. install() puts the handler in place, which appends to lists shared
 * by the whole process under g_mutex. registerSecret() stores a secret in its encoded spellings,
 * and leakedLines() compares these with the lines kept, for SecretLeakCheck to report after a
 * test.
 */
#include "support/log_capture.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUrl>

#include <cstdio>

namespace tesk::testing {

namespace {
QMutex g_mutex;
QStringList g_lines;
QStringList g_perf;
QStringList g_secrets;
QtMessageHandler g_previous = nullptr;
bool g_echo = false;

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        // Messages can come from several threads; the lock covers the lists only and is gone
        // before anything is printed.
        QMutexLocker lock(&g_mutex);
        g_lines << message;
        if (context.category && qstrcmp(context.category, "tesk.perf") == 0)
            g_perf << message;
    }
    if (g_echo || type >= QtWarningMsg) {
        if (type >= QtWarningMsg && !g_echo && context.category && qstrcmp(context.category, "tesk.debug") == 0)
            return; // product warnings are asserted on by tests, not printed
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}
} // namespace

void LogCapture::install()
{
    g_echo = qEnvironmentVariableIsSet("TESK_TEST_ECHO_LOG");
    // Capture everything the product logs, debug lines included.
    QLoggingCategory::setFilterRules(QStringLiteral("tesk.*=true"));
    g_previous = qInstallMessageHandler(handler);
}

QStringList LogCapture::lines()
{
    QMutexLocker lock(&g_mutex);
    return g_lines;
}

QStringList LogCapture::linesContaining(const QString &needle)
{
    QMutexLocker lock(&g_mutex);
    QStringList out;
    for (const QString &line : g_lines)
        if (line.contains(needle))
            out << line;
    return out;
}

void LogCapture::clear()
{
    // Registered secrets stay, so they are still looked for in later lines.
    QMutexLocker lock(&g_mutex);
    g_lines.clear();
    g_perf.clear();
}

QStringList LogCapture::perfTexts()
{
    static const QRegularExpression prefix(QStringLiteral("^\\+\\d+ms "));
    QMutexLocker lock(&g_mutex);
    QStringList out;
    // Each line is a copy, as remove() edits it in place: "+12ms ready" becomes "ready" and g_perf
    // keeps the original.
    for (QString line : g_perf)
        out << line.remove(prefix);
    return out;
}

// A password usually reaches a line inside an address, so only in an encoded form:
// percent-encoded as a path segment or query value (either hex case), or form-encoded.
QStringList LogCapture::encodedForms(const QString &secret)
{
    QStringList forms{secret};
    const auto add = [&forms](const QByteArray &encoded) {
        const QString upper = QString::fromLatin1(encoded);
        QString lower = upper;
        static const QRegularExpression escape(QStringLiteral("%[0-9A-F]{2}"));
        auto it = escape.globalMatch(upper);
        while (it.hasNext()) {
            const auto match = it.next();
            // Both texts keep the same length (%2F becomes %2f), so positions found in the
            // upper-case text hold in the lower-case one.
            lower.replace(match.capturedStart(), 3, match.captured().toLower());
        }
        // A secret of letters and digits encodes to itself, so it ends up with one form.
        for (const QString &form : {upper, lower})
            if (!forms.contains(form))
                forms << form;
    };
    add(QUrl::toPercentEncoding(secret));                           // every reserved character
    add(QUrl::toPercentEncoding(secret, "!$&'()*+,;=:@"));          // as QUrl leaves a path
    // For "p/q@r" the three calls so far give "p%2Fq%40r", "p%2Fq@r" and "p/q@r".
    add(QUrl::toPercentEncoding(secret, "!$'()*,;:@/?"));           // as a query value
    // Spaces are left alone, then turned into plus signs; a real plus is already %2B by then, so
    // "a b+c" gives "a+b%2Bc".
    add(QUrl::toPercentEncoding(secret, " ").replace(' ', '+'));    // HTML form encoding
    add(QUrl::toPercentEncoding(secret, "!$'()*,;:@/? ").replace(' ', '+'));
    return forms;
}

void LogCapture::registerSecret(const QString &secret)
{
    QMutexLocker lock(&g_mutex);
    // Every line contains the empty string, so registering one would report the whole log as
    // leaked.
    if (secret.isEmpty())
        return;
    // g_mutex is held here and is not recursive, so encodedForms() must not lock it.
    for (const QString &form : encodedForms(secret))
        if (!g_secrets.contains(form))
            g_secrets << form;
}

QStringList LogCapture::secrets()
{
    QMutexLocker lock(&g_mutex);
    return g_secrets;
}

QStringList LogCapture::leakedLines()
{
    QMutexLocker lock(&g_mutex);
    QStringList out;
    for (const QString &line : g_lines)
        for (const QString &secret : g_secrets)
            if (line.contains(secret)) {
                out << line;
                // A line holding several secrets or forms is listed once.
                break;
            }
    return out;
}

void SecretLeakCheck::TearDown()
{
    // This covers every line since the last clear(), not just those of the test that is ending.
    const QStringList leaked = LogCapture::leakedLines();
    EXPECT_TRUE(leaked.isEmpty()) << "a secret reached the log: " << qPrintable(leaked.join(QLatin1Char('\n')));
}

} // namespace tesk::testing
