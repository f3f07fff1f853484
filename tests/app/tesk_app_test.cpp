/*
 * Checks the life of the language controller under the application root: it is made at the first
 * lookup, returned again at the next, takes up the stored language through the event loop, and
 * goes when the root does.
 */
#include "app/tesk_app.h"

#include "core/i18n/language_controller.h"
#include "support/scoped_preferences.h"
#include "support/qt_printing.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tesk {
namespace {

TEST(TeskApp, LanguageControllerComesAtItsFirstLookupWithTheStoredLanguage)
{
    testing::ScopedPreferences prefs;
    prefs->setString(LanguageController::preferenceKey(), QStringLiteral("pt"));
    // Declared outside the scope of the root: a `QPointer` turns null when its object is deleted,
    // which is what the check after the scope reads.
    QPointer<LanguageController> controller;
    {
        TeskApp root(nullptr);
        EXPECT_EQ(TeskApp::instance(), &root);
        EXPECT_EQ(root.services().names(), (QStringList{"account provider", "language controller"}));
        EXPECT_TRUE(root.findChildren<LanguageController *>().isEmpty()) << "made before anyone asked for it";

        controller = root.services().find<LanguageController>();
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(root.services().find<LanguageController>(), controller);
        EXPECT_TRUE(QTest::qWaitFor([&controller] { return controller->locale() == QStringLiteral("pt"); }, 2000));
    }
    EXPECT_TRUE(controller.isNull()) << "the root owns its language controller";
    EXPECT_EQ(TeskApp::instance(), nullptr);
    // The current locale is static and outlasts the root.
    LanguageController::setCurrentLocale(QStringLiteral("en"));
}

} // namespace
} // namespace tesk
