/*
 * Checks how the interface language is loaded, switched and stored. A LanguageController reads its
 * code from a Preferences file in init() and changes it in setLocale(); the tests follow that code
 * into the controller, the process-wide locale used by AppStrings and the metadata request
 * language. They also fix the order of an accepted change: signal, write, then hook. Both calls
 * are coroutines, so the tests wait for them with QCoro::waitFor before checking results. Locale,
 * request language and hook are static and outlive a controller, so the fixture resets them.
 */
#include "platform/i18n/language_controller.h"

#include "platform/i18n/app_strings.h"
#include "platform/i18n/metadata_language.h"
#include "platform/preferences/preferences.h"

#include <QFile>
#include <QMetaProperty>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using tesk::AppStrings;
using tesk::LanguageController;
using tesk::MetadataLanguage;
using tesk::Preferences;

namespace {

// A private preference file per test, and the process-wide language state put back
// as the process starts with it.
class LanguageControllerTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp() keeps the test body from running, so no test works on a folder
    // that could not be created.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    void TearDown() override
    {
        // The hook is static and the tests install lambdas that capture their locals by reference.
        // Left in place, it would be called by a later test's setLocale() after those locals are
        // gone.
        LanguageController::setOnLocaleChanged(nullptr);
        AppStrings::setCurrentLocale(QStringLiteral("en"));
        MetadataLanguage::setRequestLanguage(QStringLiteral("en-US"));
    }

    QString prefsPath() const { return m_dir.filePath(QStringLiteral("preferences.json")); }

    // Removes the folder and its contents when the fixture object is destroyed. GoogleTest builds
    // a new fixture for each test, so no stored language carries over.
    QTemporaryDir m_dir;
};

} // namespace

// Leaves out init() on purpose, to fix what the interface shows until the stored choice has been
// read.
TEST_F(LanguageControllerTest, StartsInEnglishBeforeInit)
{
    Preferences prefs(prefsPath());
    LanguageController controller(prefs);
    EXPECT_EQ(controller.locale(), QStringLiteral("en"));
    EXPECT_FALSE(controller.isSpanish());
    EXPECT_EQ(LanguageController::currentLocale(), QStringLiteral("en"));
    EXPECT_EQ(MetadataLanguage::requestLanguage(), QStringLiteral("en-US"));
}

TEST_F(LanguageControllerTest, InitTakesTheStoredLanguageOrEnglish)
{
    struct Case {
        const char *stored; // nullptr: nothing stored
        const char *locale;
        const char *metadata;
    };
    // Stored codes must match exactly: "ES" and "es " read as English although "es" is supported.
    // The metadata tag is not simply the code with its own country, as "es" gives "es-US" and "pt"
    // gives "pt-BR".
    const Case cases[] = {
        {nullptr, "en", "en-US"}, {"en", "en", "en-US"}, {"es", "es", "es-US"}, {"pt", "pt", "pt-BR"},
        {"fr", "fr", "fr-FR"},    {"de", "en", "en-US"}, {"ES", "en", "en-US"}, {"", "en", "en-US"},
        {"es ", "en", "en-US"},
    };
    for (const Case &c : cases) {
        // The cases share one path, so the file left by the previous case has to go before a new
        // store opens it.
        QFile::remove(prefsPath());
        Preferences prefs(prefsPath());
        if (c.stored) {
            ASSERT_TRUE(prefs.setString(QStringLiteral("app_language"), QString::fromLatin1(c.stored)));
        }
        // Start from a different language so that every field must be assigned.
        AppStrings::setCurrentLocale(QStringLiteral("xx"));
        // No case expects the "xx" values, so a result that is still "xx" shows that init()
        // skipped the assignment, even where the answer is plain English.
        MetadataLanguage::setRequestLanguage(QStringLiteral("xx-XX"));

        LanguageController controller(prefs);
        int notified = 0;
        // Connected before init(), which must signal once, also when the result is the default
        // English.
        QObject::connect(&controller, &LanguageController::changed, [&] { ++notified; });
        QCoro::waitFor(controller.init());

        const QString stored = c.stored ? QString::fromLatin1(c.stored) : QString();
        EXPECT_EQ(controller.locale(), QString::fromLatin1(c.locale)) << stored.toStdString();
        EXPECT_EQ(LanguageController::currentLocale(), QString::fromLatin1(c.locale)) << stored.toStdString();
        EXPECT_EQ(MetadataLanguage::requestLanguage(), QString::fromLatin1(c.metadata)) << stored.toStdString();
        EXPECT_EQ(notified, 1);
        // Reading never rewrites what is stored, not even an unsupported value.
        EXPECT_EQ(prefs.getString(QStringLiteral("app_language")), c.stored ? std::optional(stored) : std::nullopt);
    }
}

TEST_F(LanguageControllerTest, StoredValueOfAnotherTypeReadsAsEnglish)
{
    Preferences prefs(prefsPath());
    // A number under the language key, as a damaged or foreign file might hold, must count as no
    // usable choice and not stop init().
    ASSERT_TRUE(prefs.setInt(QStringLiteral("app_language"), 3));
    LanguageController controller(prefs);
    QCoro::waitFor(controller.init());
    EXPECT_EQ(controller.locale(), QStringLiteral("en"));
}

TEST_F(LanguageControllerTest, SetLocaleNotifiesThenWritesThenRunsTheHook)
{
    Preferences prefs(prefsPath());
    LanguageController controller(prefs);
    QCoro::waitFor(controller.init());

    // Signal, store and hook append to one list, so the comparison at the end checks their order
    // and that each ran exactly once.
    QStringList events;
    QObject::connect(&controller, &LanguageController::changed, [&] {
        // Listeners already see the new language everywhere, but nothing is stored yet.
        events << QStringLiteral("notify");
        EXPECT_EQ(controller.locale(), QStringLiteral("pt"));
        EXPECT_EQ(LanguageController::currentLocale(), QStringLiteral("pt"));
        EXPECT_EQ(MetadataLanguage::requestLanguage(), QStringLiteral("pt-BR"));
        EXPECT_EQ(AppStrings::tr(QStringLiteral("Predeterminada")), QStringLiteral("Padrão"));
        // A second Preferences on the same path shows what is in the file, independently of the
        // store the controller uses.
        EXPECT_EQ(Preferences(prefsPath()).getString(QStringLiteral("app_language")), std::nullopt);
    });
    QObject::connect(&prefs, &Preferences::changed, [&](const QString &key) { events << QStringLiteral("write:") + key; });
    LanguageController::setOnLocaleChanged([&] {
        events << QStringLiteral("callback");
        // The hook runs once the write has landed on disk.
        EXPECT_EQ(Preferences(prefsPath()).getString(QStringLiteral("app_language")), QStringLiteral("pt"));
    });

    QCoro::waitFor(controller.setLocale(QStringLiteral("pt")));

    EXPECT_EQ(events, QStringList({QStringLiteral("notify"), QStringLiteral("write:app_language"),
                                   QStringLiteral("callback")}));
    // Reads through the meta-object by property name, the way QML does, and not through the C++
    // getter.
    EXPECT_EQ(controller.property("locale").toString(), QStringLiteral("pt"));
}

TEST_F(LanguageControllerTest, SetLocaleIgnoresTheCurrentAndUnsupportedCodes)
{
    Preferences prefs(prefsPath());
    // Stored before the listeners are connected, so this write isn't counted and the counters
    // below can be expected to stay at zero.
    ASSERT_TRUE(prefs.setString(QStringLiteral("app_language"), QStringLiteral("pt")));
    LanguageController controller(prefs);
    QCoro::waitFor(controller.init());

    int notified = 0;
    int writes = 0;
    int callbacks = 0;
    QObject::connect(&controller, &LanguageController::changed, [&] { ++notified; });
    QObject::connect(&prefs, &Preferences::changed, [&] { ++writes; });
    LanguageController::setOnLocaleChanged([&] { ++callbacks; });

    // "pt" is already current; the others are not supported as written. "PT", "es-ES" and " fr"
    // show that case, region and spaces are not normalised to a supported code.
    for (const char *code : {"pt", "de", "", "PT", "es-ES", " fr"})
        QCoro::waitFor(controller.setLocale(QString::fromLatin1(code)));

    EXPECT_EQ(notified, 0);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(controller.locale(), QStringLiteral("pt"));
    EXPECT_EQ(LanguageController::currentLocale(), QStringLiteral("pt"));
    EXPECT_EQ(MetadataLanguage::requestLanguage(), QStringLiteral("pt-BR"));
}

TEST_F(LanguageControllerTest, EveryAcceptedChangeIsStoredAndCalledBack)
{
    Preferences prefs(prefsPath());
    LanguageController controller(prefs);
    QCoro::waitFor(controller.init());
    int callbacks = 0;
    LanguageController::setOnLocaleChanged([&] { ++callbacks; });

    // The order matters: init() leaves English current, so "en" counts as a change only after
    // another language. Placed first it would be ignored, and there would be three callbacks
    // instead of four.
    const std::pair<const char *, const char *> steps[] = {
        {"es", "es-US"}, {"fr", "fr-FR"}, {"en", "en-US"}, {"pt", "pt-BR"}};
    for (const auto &[code, metadata] : steps) {
        QCoro::waitFor(controller.setLocale(QString::fromLatin1(code)));
        EXPECT_EQ(prefs.getString(QStringLiteral("app_language")), QString::fromLatin1(code));
        EXPECT_EQ(MetadataLanguage::requestLanguage(), QString::fromLatin1(metadata));
    }
    EXPECT_EQ(callbacks, 4);
    // The loop ended in Portuguese, so the flag must be false here and turn true with the switch
    // to Spanish.
    EXPECT_FALSE(controller.isSpanish());
    QCoro::waitFor(controller.setLocale(QStringLiteral("es")));
    EXPECT_TRUE(controller.isSpanish());
    EXPECT_TRUE(controller.property("isSpanish").toBool());
}

TEST_F(LanguageControllerTest, LanguageSurvivesARestart)
{
    {
        // The inner block destroys the first store and controller before the second pair opens the
        // file, so French can reach the new controller only through the disk.
        Preferences prefs(prefsPath());
        LanguageController controller(prefs);
        QCoro::waitFor(controller.init());
        QCoro::waitFor(controller.setLocale(QStringLiteral("fr")));
    }
    // A new process: fresh static state, a new store over the same file.
    AppStrings::setCurrentLocale(QStringLiteral("en"));
    MetadataLanguage::setRequestLanguage(QStringLiteral("en-US"));
    Preferences prefs(prefsPath());
    LanguageController controller(prefs);
    QCoro::waitFor(controller.init());
    EXPECT_EQ(controller.locale(), QStringLiteral("fr"));
    EXPECT_EQ(MetadataLanguage::requestLanguage(), QStringLiteral("fr-FR"));
    EXPECT_EQ(AppStrings::tr(QStringLiteral("Reintentar")), QStringLiteral("Réessayer"));
}

// A choice that can't be saved still applies to the running process: the language stays switched,
// listeners and hook run once, and the store doesn't report the key as present.
TEST_F(LanguageControllerTest, FailedWriteKeepsTheNewLanguageAndStillRunsTheHook)
{
    // The store's folder cannot be created: its parent is a plain file.
    const QString blocker = m_dir.filePath(QStringLiteral("not-a-folder"));
    {
        // Opening for writing creates the empty file, and the block closes it. A folder can't be
        // created beneath a plain file, so the store's write must fail.
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString unwritable = blocker + QStringLiteral("/preferences.json");
    Preferences prefs(unwritable);
    LanguageController controller(prefs);
    QCoro::waitFor(controller.init());
    int notified = 0;
    int callbacks = 0;
    QObject::connect(&controller, &LanguageController::changed, [&] { ++notified; });
    LanguageController::setOnLocaleChanged([&] { ++callbacks; });

    QCoro::waitFor(controller.setLocale(QStringLiteral("es")));

    EXPECT_EQ(controller.locale(), QStringLiteral("es"));
    EXPECT_EQ(LanguageController::currentLocale(), QStringLiteral("es"));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(callbacks, 1);
    EXPECT_FALSE(prefs.contains(QStringLiteral("app_language")));
}

TEST_F(LanguageControllerTest, ChangeMadeWhileNotifyingLeavesTheNewerCodeStored)
{
    Preferences prefs(prefsPath());
    LanguageController controller(prefs);
    QCoro::waitFor(controller.init());
    int callbacks = 0;
    LanguageController::setOnLocaleChanged([&] { ++callbacks; });
    // A listener that reacts to Portuguese by switching on to French.
    QObject::connect(&controller, &LanguageController::changed, [&] {
        // The condition ends the recursion: the nested change signals again, but then the locale
        // is "fr" and nothing more happens.
        if (controller.locale() == u"pt")
            QCoro::waitFor(controller.setLocale(QStringLiteral("fr")));
    });

    // This call signals "pt", and the listener's nested call switches to "fr", stores it and runs
    // the hook before this one goes on. The outer call must then not put "pt" back into the store,
    // though it still runs the hook, which makes two callbacks.
    QCoro::waitFor(controller.setLocale(QStringLiteral("pt")));

    EXPECT_EQ(controller.locale(), QStringLiteral("fr"));
    EXPECT_EQ(prefs.getString(QStringLiteral("app_language")), QStringLiteral("fr"));
    // Reads the file afresh, because the store in memory could hold "fr" while an older write had
    // left "pt" on disk.
    EXPECT_EQ(Preferences(prefsPath()).getString(QStringLiteral("app_language")), QStringLiteral("fr"));
    EXPECT_EQ(callbacks, 2);
}

TEST_F(LanguageControllerTest, DirectAssignmentOfTheCurrentLocaleReachesTr)
{
    // The cloud sync applies a remote choice without going through the controller.
    LanguageController::setCurrentLocale(QStringLiteral("fr"));
    // The controller's static setter and AppStrings must share one value; with separate copies,
    // tr() would stay in the old language after a sync.
    EXPECT_EQ(AppStrings::currentLocale(), QStringLiteral("fr"));
    EXPECT_EQ(AppStrings::tr(QStringLiteral("Reintentar")), QStringLiteral("Réessayer"));
}

TEST_F(LanguageControllerTest, LocaleIsANotifyingPropertyForQml)
{
    // The static meta-object describes the class, so no controller or preference file is needed.
    const QMetaObject &meta = LanguageController::staticMetaObject;
    for (const char *name : {"locale", "isSpanish"}) {
        // A misspelled or removed property gives index -1 and so an invalid QMetaProperty, which
        // the assertion catches before its signal is read.
        const QMetaProperty property = meta.property(meta.indexOfProperty(name));
        ASSERT_TRUE(property.isValid()) << name;
        EXPECT_EQ(QByteArray(property.notifySignal().name()), QByteArray("changed")) << name;
    }
}

// Checks the mapping by itself, without a controller or store. Unsupported and empty codes fall
// back to "en-US", in line with the English interface they get.
TEST(MetadataLanguageTest, RequestLanguageOfEachInterfaceLanguage)
{
    const std::pair<const char *, const char *> cases[] = {
        {"es", "es-US"}, {"pt", "pt-BR"}, {"fr", "fr-FR"}, {"en", "en-US"}, {"de", "en-US"}, {"", "en-US"}};
    for (const auto &[code, tag] : cases)
        EXPECT_EQ(MetadataLanguage::forInterfaceLanguage(QString::fromLatin1(code)), QString::fromLatin1(tag)) << code;
}
