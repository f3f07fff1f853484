// Every screen of the films, series and search roads, home, the settings and the
// profile greeting on the real root in a real window (Xvfb), in each interface
// language: every text shown is the chosen language's, or outside text (the list's
// titles and group names, the profile's name) or a number or symbol.
#include "shell/app/app_shell.h"
#include "shell/ui/page_host.h"
#include "shell/app/app_root.h"
#include "shell/app/terms_service.h"
#include "catalog/classification/title_normalizer.h"
#include "shell/device/device_profile.h"
#include "platform/i18n/language_controller.h"
#include "build_settings.h"
#include "platform/storage/secure_store.h"
#include "shell/ui/application_exit.h"
#include "shell/ui/dialog_host.h"
#include "metadata/hero/group_accent_color.h"
#include "screens/home/home_billboard_panel.h"
#include "screens/home/home_rail_builder.h"
#include "playlist/index/lazy_playlist_index.h"
#include "screens/search/search_body_panel.h"
#include "settings/section/settings_body_panel.h"
#include "shell/section_bodies.h"
#include "shell/section_body_panel.h"
#include "support/body_in_window.h"
#include "support/loaded_shell.h"
#include "support/needs_display.h"
#include "support/qt_printing.h"
#include "support/root_in_window.h"
#include "support/scoped_preferences.h"
#include "support/shown_texts.h"
#include "support/wait.h"

#include <QFile>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

void qml_register_types_Tesk_Screens();
void qml_register_types_Tesk_Settings();

namespace tesk {
namespace {

constexpr const char *kFixture = TESK_TEST_FIXTURES "/vod/films_series.m3u8";
constexpr int kWaitMs = 15000;

// Names the product shows as they stand in every language: the profile's and the
// product's names, the quality pill, the key names of hints and of the on-screen
// keyboard's caps, the "ON"/"OFF" chips, services and formats, the language choice
// (each language in its own words) and the maker's notices of the about card.
const QStringList kAsWritten{
        QStringLiteral("TESK Player"), QStringLiteral("TESK"),    QStringLiteral("HD"),      QStringLiteral("OK"),
        QStringLiteral("Back"),        QStringLiteral("Select"),  QStringLiteral("Shift"),   QStringLiteral("Space"),
        QStringLiteral("Del"),         QStringLiteral("ON"),      QStringLiteral("OFF"),     QStringLiteral("TMDB"),
        QStringLiteral("Fanart"),      QStringLiteral("EPG"),     QStringLiteral("IPTV"),    QStringLiteral("M3U"),
        QStringLiteral("Xtream"),      QStringLiteral("XMLTV"),   QStringLiteral("VOD"),     QStringLiteral("Copyright"),
        QStringLiteral("Idioma / Language"), QStringLiteral("English · Español · Português · Français"),
        QStringLiteral(TESK_WEBSITE_URL), QStringLiteral(TESK_SUPPORT_EMAIL), QString::fromUtf8(TESK_COPYRIGHT)};

// The list's own texts as the screens may show them: names, display titles, series
// titles, group names and their short forms.
QStringList outsideTextsOf(const QString &body)
{
    static const QRegularExpression line(QStringLiteral("group-title=\"([^\"]*)\",(.*)$"), QRegularExpression::MultilineOption);
    static const QRegularExpression episodeMark(QStringLiteral("\\s+S\\d+E\\d+.*$"));
    QStringList texts = kAsWritten;
    for (auto it = line.globalMatch(body); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString group = match.captured(1);
        const QString name = match.captured(2).trimmed();
        texts << group << GroupAccentColor::shortGroup(group) << name << TitleNormalizer::forDisplay(name)
              << QString(name).remove(episodeMark);
        // Group names may show with their words capitalised or in upper case.
        texts << group.toUpper() << group.section(QLatin1Char(' '), 1);
    }
    texts.removeDuplicates();
    return texts;
}

// The settings' category titles: fixed words per language, outside the tables.
QStringList categoryTitles(const QString &language)
{
    if (language == QLatin1String("es"))
        return {"Cuenta", "Mis listas", "Control parental", "Avanzado", "Acerca de"};
    if (language == QLatin1String("pt"))
        return {"Conta", "Minhas listas", "Controle parental", "Avançado", "Sobre"};
    if (language == QLatin1String("fr"))
        return {"Compte", "Mes listes", "Contrôle parental", "Avancé", "À propos"};
    return {"Account", "My lists", "Parental control", "Advanced", "About"};
}

class EveryScreenLanguageOnDisplay : public ::testing::TestWithParam<const char *>, public testing::RootInWindow {
protected:
    void SetUp() override
    {
        TESK_NEEDS_DISPLAY();
        [[maybe_unused]] static const bool registered =
                (qml_register_types_Tesk_Screens(), qml_register_types_Tesk_Settings(), true);
        SecureStore::setInstance(&secrets);
        shellServices.emplace(QStringLiteral("vod"));
        for (const SectionBody &body : kBodies)
            SectionBodyPanel::registerBody(body.kind, body.url());
        ApplicationExit::setHandlerForTesting([] {});
        prefs->setInt(TermsService::kAcceptedVersionKey, 1);
        prefs->setString(DeviceProfile::kPreferenceKey, QStringLiteral("tv"));
        prefs->setString(LanguageController::preferenceKey(), language());
        testing::waitFor(DeviceProfile::instance().init());

        QFile fixture(QString::fromUtf8(kFixture));
        ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
        const QString body = QString::fromUtf8(fixture.readAll());
        outside = outsideTextsOf(body) + categoryTitles(language());
        LazyPlaylistIndex &index = LazyPlaylistIndex::instance();
        HomeRailBuilder::followIndexResets(index);
        testing::waitFor(index.loadFromString(body));
        for (ContentSection section : {ContentSection::live, ContentSection::movies, ContentSection::series})
            testing::waitFor(index.loadSection(section));
        testing::waitFor(index.ensureSeriesMapReady());
    }
    void TearDown() override
    {
        close();
        for (const SectionBody &body : kBodies)
            SectionBodyPanel::registerBody(body.kind, QUrl());
        shellServices.reset();
        ApplicationExit::setHandlerForTesting({});
        LazyPlaylistIndex::instance().resetForPlaylistSwitch();
        testing::waitFor(DeviceProfile::instance().setSetting(DeviceProfile::Setting::Auto));
        AppStrings::setCurrentLocale(QStringLiteral("en"));
        SecureStore::setInstance(nullptr);
    }

    static QString language() { return QString::fromLatin1(GetParam()); }

    // Every text now shown under `item` (the whole root by default) is checked; the
    // screen's name says where a stray text was met.
    void expectOneLanguage(const char *screen, QQuickItem *item = nullptr)
    {
        const QStringList shown = testing::shownWords(item ? item : root()->rootItem());
        EXPECT_FALSE(shown.isEmpty()) << screen;
        const QStringList wrong = testing::textsOutsideLanguage(shown, language(), outside);
        EXPECT_TRUE(wrong.isEmpty()) << screen << " shows " << wrong.join(QStringLiteral(" | ")).toStdString()
                                     << "\namong " << shown.join(QStringLiteral(" | ")).toStdString();
        saveShot((std::string("language_") + GetParam() + "_" + screen).c_str());
    }
    bool shows(const char *name) const { return testing::visibleNamed(root()->rootItem(), QString::fromLatin1(name)); }
    bool waitShown(const char *name) const
    {
        return QTest::qWaitFor([&] { return shows(name); }, kWaitMs);
    }
    bool waitFocusIn(const char *name) const
    {
        return QTest::qWaitFor([&] { return focusInside(name); }, kWaitMs);
    }
    // Opens the body of the first section of `kind`, at the list column's first row.
    bool openSection(ContentType kind) const
    {
        const AppSectionList sections = shell->sections()->sections();
        const auto found = std::find_if(sections.begin(), sections.end(), [kind](const AppSection &s) { return s.type == kind; });
        if (found == sections.end())
            return false;
        shell->nav()->goToSectionBody(int(found - sections.begin()), 0);
        return true;
    }
    template <typename Panel>
    Panel *panel() const
    {
        return root()->rootItem()->findChild<Panel *>();
    }
    // The grid of `kind` (its body named `body`), then the page OK opens on its first card.
    void gridThenPage(ContentType kind, const char *body, const char *grid, const char *page)
    {
        ASSERT_TRUE(openSection(kind));
        ASSERT_TRUE(waitShown("posterCard") && waitFocusIn(body));
        expectOneLanguage(grid);
        key(Qt::Key_Return);
        ASSERT_TRUE(waitShown("detailPage") && waitShown("detailActions"));
        expectOneLanguage(page);
    }
    // Back until no page is open.
    bool closePages() const
    {
        for (int press = 0; press < 3 && root()->pages()->count() > 0; ++press) {
            key(Qt::Key_Escape);
            (void)QTest::qWaitFor([&] { return root()->pages()->count() == 0; }, 3000);
        }
        return root()->pages()->count() == 0;
    }

    static constexpr SectionBody kBodies[] = {
            {ContentType::home, u"Tesk.Screens", u"HomeBillboard"},
            {ContentType::movies, u"Tesk.Screens", u"MoviesBody"},
            {ContentType::series, u"Tesk.Screens", u"SeriesBody"},
            {ContentType::search, u"Tesk.Screens", u"SearchBody"},
            {ContentType::settings, u"Tesk.Settings", u"SettingsBody"},
    };

    InMemorySecureStore secrets;
    testing::ScopedPreferences prefs;
    std::optional<testing::LoadedShellServices> shellServices;
    QStringList outside;
    AppShell *shell = nullptr;
};

TEST_P(EveryScreenLanguageOnDisplay, EveryShownTextIsTheChosenLanguages)
{
    ASSERT_TRUE(open(false));
    shell = waitForShell();
    ASSERT_NE(shell, nullptr);
    auto *languages = root()->services().find<LanguageController>();
    ASSERT_NE(languages, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return languages->locale() == language(); }, kWaitMs));

    // The profile greeting, while it shows.
    QQuickItem *splash = find("welcomeSplash");
    ASSERT_NE(splash, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return splash->opacity() == 1; }, kWaitMs));
    expectOneLanguage("welcome", splash);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !splash->isVisible(); }, kWaitMs));

    // Home: the billboard on its first title.
    ASSERT_TRUE(openSection(ContentType::home));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto *home = panel<HomeBillboardPanel>();
        return home && home->view() == QLatin1String("content");
    }, kWaitMs));
    expectOneLanguage("home");

    // Films: the grid, then the first film's page.
    ASSERT_NO_FATAL_FAILURE(gridThenPage(ContentType::movies, "moviesBody", "films", "film_page"));
    ASSERT_TRUE(closePages());

    // Series: the grid, the series' page, then its seasons ("Ver serie").
    ASSERT_NO_FATAL_FAILURE(gridThenPage(ContentType::series, "seriesBody", "series", "series_page"));
    key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return root()->pages()->count() == 0 && shows("seasonsView"); }, kWaitMs));
    ASSERT_TRUE(waitShown("focusedEpisode"));
    expectOneLanguage("seasons");

    // Search: the keyboard, a query typed, then its results.
    ASSERT_TRUE(openSection(ContentType::search));
    ASSERT_TRUE(waitShown("searchKeyboard") && waitFocusIn("searchBody"));
    expectOneLanguage("search_keyboard");
    auto *search = panel<SearchBodyPanel>();
    ASSERT_NE(search, nullptr);
    const QString query = QStringLiteral("Ciudad");
    outside << query; // the user's own words
    search->keyboard()->setText(query);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !search->isSearching() && search->total() > 0; }, kWaitMs));
    expectOneLanguage("search_typed");
    // From the keyboard's first key to "✓" in its function row, then OK.
    search->keyboard()->resetNavigation();
    for (int i = 0; i < 4; ++i)
        key(Qt::Key_Down);
    for (int i = 0; i < 6; ++i)
        key(Qt::Key_Right);
    key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->isBrowsing(); }, kWaitMs));
    ASSERT_TRUE(waitShown("searchRails"));
    expectOneLanguage("search_results");

    // Settings: each category, then the device type dialog and the group order and
    // performance pages its cards open.
    ASSERT_TRUE(openSection(ContentType::settings));
    ASSERT_TRUE(waitShown("settingsBody"));
    auto *settings = panel<SettingsBodyPanel>();
    ASSERT_NE(settings, nullptr);
    const int categories = int(settings->property("categories").toList().size());
    ASSERT_EQ(categories, 5);
    for (int i = 0; i < categories; ++i) {
        settings->tapCategory(i);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return settings->categoryIndex() == i && !settings->property("summaryLoading").toBool();
        }, kWaitMs));
        expectOneLanguage(("settings_" + std::to_string(i)).c_str());
    }
    // The card of `icon` in category `category`, tapped.
    const auto tapCard = [&](int category, const QString &icon) {
        settings->tapCategory(category);
        const QVariantList cards = settings->property("cards").toList();
        const auto card = std::find_if(cards.begin(), cards.end(),
                                       [&](const QVariant &c) { return c.toMap().value(QStringLiteral("icon")) == icon; });
        if (card == cards.end())
            return false;
        settings->tapCard(int(card - cards.begin()));
        return true;
    };
    constexpr int kPlaylists = 1;
    constexpr int kPlayer = 3;
    ASSERT_TRUE(tapCard(kPlayer, QStringLiteral("devices")));
    ASSERT_TRUE(waitShown("deviceTypeDialog"));
    expectOneLanguage("device_type");
    key(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return root()->dialogs()->count() == 0; }, kWaitMs));
    ASSERT_TRUE(tapCard(kPlaylists, QStringLiteral("sort")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return root()->pages()->count() == 1 && shows("tvSettingsRows"); }, kWaitMs));
    expectOneLanguage("group_order");
    ASSERT_TRUE(closePages());
    ASSERT_TRUE(tapCard(kPlayer, QStringLiteral("speed")));
    ASSERT_TRUE(waitShown("iptvPerformanceSettingsView"));
    expectOneLanguage("performance");
    ASSERT_TRUE(closePages());
}

INSTANTIATE_TEST_SUITE_P(Languages, EveryScreenLanguageOnDisplay, ::testing::Values("en", "es", "pt", "fr"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
} // namespace tesk
