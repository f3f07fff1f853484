/*
 * Drives the metadata settings page through row activations, keys and typed text, then checks what
 * it shows, stores and sends. The fixture points the process-wide secure store and endpoint table
 * at an in-memory store and a loopback server, and puts both back afterwards. Row actions run
 * detached, so a test reads jobsFinished(), starts the action and pumps the event loop until the
 * count grows; only then are the results read. Rows go by index: 0 is the switch, 1 and 2 the two
 * keys, 3 the TMDB test and 5 the cache.
 */
#include "settings/pages/metadata_settings_screen.h"

#include "metadata/cache/metadata_file_cache.h"
#include "platform/i18n/app_strings.h"
#include "metadata/metadata_config.h"
#include "metadata/metadata_endpoints.h"
#include "metadata/metadata_switch.h"
#include "platform/async/async.h"
#include "platform/async/async_counters.h"
#include "platform/async/clock.h"
#include "platform/storage/secure_store.h"
#include "shell/ui/snack_bar_host.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "settings/settings_test_keys.h"
#include "support/qstring_printer.h"
#include "support/scoped_language.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tesk;
using tesk::testing::keyDown;
using tesk::testing::keyRepeat;
using tesk::testing::keyUp;
using tesk::testing::LoopbackServer;
using tesk::testing::Reply;

namespace {

// The metadata page over a private secure store and preference file, the real key
// configuration and key tests, and a TMDB stand-in on loopback.
struct MetadataSettingsScreenTest : ::testing::Test {
    // Members are destroyed in reverse order, so the clock outlives everything declared below it,
    // the page included.
    ScopedManualClock clock;
    tesk::testing::ScopedPreferences prefs;
    InMemorySecureStore secrets;
    QTemporaryDir records;
    MetadataSwitch provider{nullptr};
    SnackBarHost snacks;
    LoopbackServer tmdb;
    // Copied while the fixture is constructed, before SetUp() changes the shared endpoints, so
    // TearDown() can restore the earlier values.
    MetadataEndpoints saved = MetadataEndpoints::current();
    // Counts the calls of the callback handed to the cache repository; clearing the cache must
    // raise it by exactly one.
    int forgotten = 0;
    std::unique_ptr<MetadataSettingsScreen> page;

    void SetUp() override
    {
        // The expected texts are mostly Spanish and the locale outlives a single test, so it is
        // set again for each one.
        AppStrings::setCurrentLocale(QStringLiteral("es"));
        SecureStore::setInstance(&secrets);
        // Starting from the saved copy changes the two base addresses and leaves the other
        // endpoints as they were.
        MetadataEndpoints endpoints = saved;
        endpoints.tmdbApiBase = tmdb.baseUrl();
        endpoints.fanartBase = tmdb.baseUrl();
        MetadataEndpoints::set(endpoints);
        MetadataSettingsScreen::Services services;
        services.provider = &provider;
        services.snackBars = &snacks;
        services.cache = MetadataCacheRepository(MetadataFileCache(records.path()), [this] { ++forgotten; });
        page = std::make_unique<MetadataSettingsScreen>(services);
    }
    void TearDown() override
    {
        // The page goes first, then running detached tasks drain while the test store and
        // endpoints are still in place. Restoring the globals earlier would let a late task read
        // the wrong endpoints or find no store; `secrets` dies with the fixture, so the global
        // pointer must not keep it.
        page.reset();
        tesk::testing::pumpUntil([] { return detachedTasksRunning() == 0; });
        MetadataEndpoints::set(saved);
        SecureStore::setInstance(nullptr);
    }
    // Edits a key row from start to finish: opens its keyboard, replaces the text, confirms and
    // waits for the save to be counted. The editing check directly after detach() relies on
    // activate() opening the keyboard before it first suspends. The count is read before
    // confirmKeyboard(), so a save that ends at once is still noticed.
    void type(int row, const QString &text)
    {
        detach(page->activate(row), "test: metadata row");
        ASSERT_TRUE(page->isEditing());
        page->keyboard()->setText(text);
        const int before = page->jobsFinished();
        page->confirmKeyboard();
        tesk::testing::pumpUntil([&] { return page->jobsFinished() > before; });
    }
};

} // namespace

TEST_F(MetadataSettingsScreenTest, KeysShowOnlyMasked)
{
    EXPECT_EQ(MetadataSettingsScreen::masked(QStringLiteral("0123456789abcdef0123456789abcdef")), "0123••••cdef");
    // Nine characters still show four at each end with one hidden. With eight, the two ends would
    // spell out the whole key, so only the bullets appear. The bullets number four for 9 and for
    // 32 characters alike, so they do not give the length away.
    EXPECT_EQ(MetadataSettingsScreen::masked(QStringLiteral("123456789")), "1234••••6789");
    EXPECT_EQ(MetadataSettingsScreen::masked(QStringLiteral("12345678")), "••••");
    EXPECT_EQ(MetadataSettingsScreen::masked(QString()), "");
    // With nothing in the store, a key row shows its prompt instead of a mask.
    EXPECT_EQ(page->rowSubtitles()[1], "Pegar token…");
    EXPECT_EQ(page->rowSubtitles()[2], "Pegar key…");
}

TEST_F(MetadataSettingsScreenTest, ATypedKeyIsStoredTrimmedInTheSecureStoreOnlyAndTestedAsTyped)
{
    const QString token = QStringLiteral("abcd1234efgh5678ijklwxyz");
    // Registered before the token is typed, so the log capture knows it by the time the page
    // handles it.
    tesk::testing::LogCapture::registerSecret(token);
    // Two blanks before and one after; the store must hold the bare token.
    type(1, QStringLiteral("  ") + token + QStringLiteral(" "));
    EXPECT_EQ(secrets.values().value(QStringLiteral("tmdb_read_token")), token);
    // The next check reads the file on disk, so pending preference writes have to land there
    // first.
    ASSERT_TRUE(tesk::testing::waitFor(prefs->flush()));
    QFile file(prefs.filePath());
    const QByteArray stored = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    EXPECT_FALSE(stored.contains(token.toUtf8()));
    EXPECT_EQ(page->rowSubtitles()[1], "abcd••••wxyz");
    // The map form of the row carries its own subtitle, so it must be masked as well as the plain
    // list.
    EXPECT_FALSE(page->rowList().value(1).toMap().value("subtitle").toString().contains(token));

    tmdb.on("GET", QStringLiteral("/3/search/movie"), Reply::json(R"({"status_message":"Invalid API key"})", 401));
    EXPECT_EQ(page->rowTitles()[3], "Probar TMDB");
    // Taken before the test starts, for the same reason as in type().
    const int before = page->jobsFinished();
    detach(page->activate(3), "test: TMDB test");
    // Readable without pumping because activate() runs up to its first suspension inside the call;
    // the title stays in this form while the request is under way.
    EXPECT_EQ(page->rowTitles()[3], "Probando TMDB…");
    ASSERT_TRUE(tesk::testing::pumpUntil([&] { return page->jobsFinished() > before; }));
    EXPECT_EQ(page->rowSubtitles()[3], "La clave de TMDB no es válida (HTTP 401).");
    // An ASSERT, since first() below needs a non-empty list; it also proves that one activation
    // sends one request.
    ASSERT_EQ(tmdb.requestsTo(QStringLiteral("/3/search/movie")).size(), 1);
    const auto request = tmdb.requestsTo(QStringLiteral("/3/search/movie")).first();
    // Accepts the token in the header or in the query, so the check holds for either way of
    // authenticating.
    EXPECT_TRUE(request.header("authorization").contains(token.toUtf8()) || request.queryValue(u"api_key") == token);
    // Editing the key clears the shown outcome.
    type(1, QStringLiteral("otro-token-de-prueba"));
    EXPECT_EQ(page->rowSubtitles()[3], "");
    // An empty key removes the stored one and the placeholder comes back.
    type(1, QStringLiteral("   "));
    // The blanks trim down to an empty key, and the entry itself must be gone, not merely hold an
    // empty value.
    EXPECT_FALSE(secrets.values().contains(QStringLiteral("tmdb_read_token")));
    EXPECT_EQ(page->rowSubtitles()[1], "Pegar token…");
}

TEST_F(MetadataSettingsScreenTest, ARefusedWriteSaysSoAndTheRowShowsTheStoredKey)
{
    // The secure store refuses writes (a locked keychain) but still reads.
    bool refuse = false;
    MetadataSettingsScreen::Services services;
    services.provider = &provider;
    services.snackBars = &snacks;
    // Only the fanart write is replaced. `refuse` is captured by reference, so flipping it later
    // affects the page already built; since it is a local, each save must end before the test body
    // does, which type() waits for. The key comes by value so that the coroutine frame owns it
    // across the co_await.
    services.writeFanartKey = [&refuse](QString key) -> QCoro::Task<bool> {
        if (refuse)
            co_return false;
        const bool stored = co_await MetadataConfig::setFanartKey(key);
        co_return stored;
    };
    page = std::make_unique<MetadataSettingsScreen>(services);
    type(2, QStringLiteral("fanart-key-1234567"));
    EXPECT_EQ(page->rowSubtitles()[2], "fana••••4567");
    // A save that works is silent; the snack bar is kept for the refusal.
    EXPECT_FALSE(snacks.isVisible());
    refuse = true;
    type(2, QStringLiteral("nueva-clave-que-no-cabe"));
    EXPECT_EQ(snacks.text(), "No se pudo guardar el cambio");
    // The row goes back to the stored key: a mask of the refused text would read "nuev••••cabe".
    EXPECT_EQ(page->rowSubtitles()[2], "fana••••4567");
    EXPECT_EQ(secrets.values().value(QStringLiteral("fanart_api_key")), QStringLiteral("fanart-key-1234567"));
}

TEST_F(MetadataSettingsScreenTest, TheKeyboardTakesEveryKeyAndBackClosesOnlyIt)
{
    QSignalSpy close(page.get(), &PageController::closeRequested);
    // One Down moves from the switch to row 1, so Return opens the TMDB token.
    EXPECT_TRUE(page->handleKey(keyDown(Qt::Key_Down)));
    EXPECT_TRUE(page->handleKey(keyDown(Qt::Key_Return)));
    ASSERT_TRUE(page->isEditing());
    EXPECT_EQ(page->editingField(), MetadataSettingsScreen::Field::tmdb);
    EXPECT_EQ(page->keyboardTexts().value("title").toString(), "Token de lectura TMDB");
    // Without the keyboard Left asks to close the page, as checked further down; here the keyboard
    // must take it.
    EXPECT_TRUE(page->handleKey(keyDown(Qt::Key_Left)));
    EXPECT_TRUE(page->handleKey(keyDown(Qt::Key_Escape)));
    EXPECT_FALSE(page->isEditing());
    EXPECT_EQ(close.count(), 0);
    EXPECT_TRUE(page->tmdbText().isEmpty());
    // The signal is only a request: the page stays alive, so the test can go on sending it keys.
    EXPECT_TRUE(page->handleKey(keyDown(Qt::Key_Left)));
    EXPECT_EQ(close.count(), 1);
    // Up on row 0 and Down on row 5 stay, handled.
    EXPECT_TRUE(page->handleKey(keyDown(Qt::Key_Up)));
    EXPECT_EQ(page->focusedRow(), 0);
    // Five presses reach row 5 from row 0; the other two have nowhere to go and must still count
    // as handled.
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(page->handleKey(keyDown(Qt::Key_Down)));
    EXPECT_EQ(page->focusedRow(), 5);
    // Right has no use on this page and is handed back to the caller.
    EXPECT_FALSE(page->handleKey(keyDown(Qt::Key_Right)));
}

TEST_F(MetadataSettingsScreenTest, TheSwitchAndTheCacheRow)
{
    EXPECT_EQ(page->rowSubtitles()[0], "Activo · posters y sinopsis");
    // The switch takes effect before activate() first suspends, so no pumping is needed before the
    // checks.
    detach(page->activate(0), "test: switch");
    EXPECT_FALSE(provider.enrichmentEnabled());
    EXPECT_EQ(page->rowSubtitles()[0], "Desactivado");
    EXPECT_EQ(page->rowList().value(0).toMap().value("badge").toString(), "OFF");
    prefs->setString(QStringLiteral("meta_v1_a"), QStringLiteral("{}"));
    prefs->setString(QStringLiteral("meta_v1_b"), QStringLiteral("{}"));
    // The entries were written behind the page's back, so the count has to be loaded again before
    // the row can show 2.
    tesk::testing::waitFor(page->loadCacheCount());
    EXPECT_EQ(page->rowSubtitles()[5], "2 elementos");
    {
        // The loaded number stays; only its wording follows the language, with no second count.
        tesk::testing::ScopedLanguage english(QStringLiteral("en"));
        EXPECT_EQ(page->rowSubtitles()[5], "2 items");
    }
    AppStrings::setCurrentLocale(QStringLiteral("es"));
    const int before = page->jobsFinished();
    detach(page->activate(5), "test: clear");
    ASSERT_TRUE(tesk::testing::pumpUntil([&] { return page->jobsFinished() > before; }));
    EXPECT_EQ(page->rowSubtitles()[5], "0 elementos");
    // Clearing must also tell the owner of the callback, once for the whole run and not once per
    // removed entry.
    EXPECT_EQ(forgotten, 1);
    EXPECT_FALSE(prefs->contains(QStringLiteral("meta_v1_a")));
}

TEST_F(MetadataSettingsScreenTest, KeyTestOutcomesSpeakThePagesLanguage)
{
    // A result without a message shows a word for its status.
    using S = ApiValidationStatus;
    struct Word {
        S status;
        const char *es;
        const char *en;
    };
    const Word words[] = {{S::missing, "Falta", "Missing"},
                          {S::valid, "Válida", "Valid"},
                          {S::invalid, "No válida", "Invalid"},
                          {S::rateLimited, "Límite de peticiones", "Rate Limited"},
                          {S::networkError, "Error de red", "Network Error"}};
    for (const Word &word : words) {
        // The empty message is what makes outcomeText() fall back to the word for the status.
        const ApiValidationResult result{word.status, QString()};
        AppStrings::setCurrentLocale(QStringLiteral("es"));
        EXPECT_EQ(MetadataSettingsScreen::outcomeText(result), QString::fromUtf8(word.es));
        AppStrings::setCurrentLocale(QStringLiteral("en"));
        EXPECT_EQ(MetadataSettingsScreen::outcomeText(result), QString::fromUtf8(word.en));
    }
    // No result means that no test has been run, and the row stays blank.
    EXPECT_EQ(MetadataSettingsScreen::outcomeText(std::nullopt), "");
    // The key rows' titles too.
    EXPECT_EQ(page->rowTitles().mid(1, 2), (QStringList{"TMDB token", "Fanart API"}));
    AppStrings::setCurrentLocale(QStringLiteral("es"));
    EXPECT_EQ(page->rowTitles().mid(1, 2), (QStringList{"Token TMDB", "API Fanart"}));

    // A real test against the service: its message in the language the page shows.
    struct Answer {
        int status;
        const char *es;
        const char *en;
    };
    const Answer answers[] = {{200, "La clave de TMDB es válida (HTTP 200).", "TMDB key is valid (HTTP 200)."},
                              {429, "TMDB: límite de peticiones alcanzado (HTTP 429).",
                               "TMDB rate limit reached (HTTP 429)."},
                              {500, "TMDB respondió HTTP 500.", "TMDB responded HTTP 500."}};
    // A token has to be stored first; otherwise each run would end with the missing-token message
    // checked at the end.
    type(1, QStringLiteral("abcd1234efgh5678ijklwxyz"));
    for (const Answer &answer : answers) {
        tmdb.on("GET", QStringLiteral("/3/search/movie"), Reply::json(R"({"results":[]})", answer.status));
        // Each status is tested once per language, six runs in all, because the message is checked
        // in the language set before the run.
        for (const char *language : {"es", "en"}) {
            AppStrings::setCurrentLocale(QString::fromLatin1(language));
            const int before = page->jobsFinished();
            detach(page->activate(3), "test: TMDB test");
            ASSERT_TRUE(tesk::testing::pumpUntil([&] { return page->jobsFinished() > before; }));
            // The std::string makes this a comparison of characters; two plain char pointers would
            // be compared by address.
            EXPECT_EQ(page->rowSubtitles()[3], QString::fromUtf8(language == std::string("es") ? answer.es : answer.en));
        }
    }
    AppStrings::setCurrentLocale(QStringLiteral("es"));
    type(1, QStringLiteral("   "));
    // Without a token the activation still counts as a finished job, so the same wait works here.
    const int before = page->jobsFinished();
    detach(page->activate(3), "test: TMDB test without a token");
    ASSERT_TRUE(tesk::testing::pumpUntil([&] { return page->jobsFinished() > before; }));
    EXPECT_EQ(page->rowSubtitles()[3], "No hay token de TMDB configurado.");
}
