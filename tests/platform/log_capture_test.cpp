#include "support/log_capture.h"

#include <gtest/gtest.h>

using tesk::testing::LogCapture;

// The leak check must recognise a password in the forms an address carries it in.
TEST(LogCaptureLeakCheck, FindsThePasswordInEveryEncodedForm)
{
    const QString password = QStringLiteral("Pa+&#= ss/\u00f1");
    const QStringList forms = LogCapture::encodedForms(password);
    const QStringList written = {
        QStringLiteral("Pa+&#= ss/\u00f1"),
        QStringLiteral("Pa%2B%26%23%3D%20ss%2F%C3%B1"),   // a query value, every reserved character
        QStringLiteral("Pa%2b%26%23%3d%20ss%2f%c3%b1"),   // the same in lower-case hex
        QStringLiteral("Pa+&%23=%20ss%2F%C3%B1"),         // a path segment as QUrl leaves it
        QStringLiteral("Pa%2B%26%23%3D+ss%2F%C3%B1"),     // an HTML form field
    };
    for (const QString &text : written)
        EXPECT_TRUE(forms.contains(text)) << qPrintable(text);
}

TEST(LogCaptureLeakCheck, AnEncodedPasswordInALineIsALeak)
{
    const QString password = QStringLiteral("Zq+&#= leak/\u00f1-7c1e");
    LogCapture::registerSecret(password);
    qDebug("GET http://panel.example/get.php?username=u&password=Zq%%2B%%26%%23%%3D+leak%%2F%%C3%%B1-7c1e");
    const QStringList leaked = LogCapture::leakedLines();
    EXPECT_EQ(leaked.size(), 1);
    // This line is the test's own: keep it from failing the run's final check.
    LogCapture::clear();
    EXPECT_TRUE(LogCapture::leakedLines().isEmpty());
}
