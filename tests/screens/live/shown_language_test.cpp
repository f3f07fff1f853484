// The live TV and radio bodies in each of the four interface languages, in an offscreen
// window: every shown text that the translation tables know is in the chosen language,
// except the few the screens show as written.
#include "platform/i18n/app_strings.h"
#include "shell/navigation/tv_nav_controller.h"
#include "screens/detail/screen_views.h"
#include "playlist/index/lazy_playlist_index.h"
#include "shell/view_url.h"
#include "support/body_in_window.h"
#include "support/shown_texts.h"
#include "support/wait.h"

#include <QQmlIncubationController>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <algorithm>

namespace tesk {
namespace {

class ShownLanguage : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::keepScreenViews();
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QString body = QStringLiteral("#EXTM3U\n");
        for (int i = 0; i < 6; ++i)
            body += QStringLiteral("#EXTINF:-1 group-title=\"Noticias\",Canal %1\nhttp://127.0.0.1:9/live/%1.ts\n"
                                   "#EXTINF:-1 group-title=\"RADIO Pop\",Estación %1\nhttp://127.0.0.1:9/radio/%1\n")
                            .arg(i);
        LazyPlaylistIndex &index = LazyPlaylistIndex::instance();
        testing::waitFor(index.loadFromString(body));
        testing::waitFor(index.loadSection(ContentSection::live));
        testing::waitFor(index.loadSection(ContentSection::radio));
    }
    void TearDown() override
    {
        AppStrings::setCurrentLocale(QStringLiteral("en"));
        LazyPlaylistIndex::instance().resetForPlaylistSwitch();
    }

    // The texts the view at `qml` shows once it is built, with the body layer focused, in `language`.
    QStringList shownIn(const QString &language, ContentType kind, const QUrl &qml, const QStringList &readyItems)
    {
        AppStrings::setCurrentLocale(language);
        TvNavController nav{0, 2, [kind](int i) { return i == 0 ? kind : ContentType::home; }};
        nav.configureMenu({0, 1}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        nav.enterContent();
        nav.enterBody();
        testing::BodyInWindow shown;
        const QString error = shown.mount(qml, &nav, QVariant());
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        if (!shown.view)
            return {};
        EXPECT_TRUE(testing::pumpUntil([&] {
            return shown.engine.incubationController()->incubatingObjectCount() == 0
                && std::all_of(readyItems.begin(), readyItems.end(),
                               [&](const QString &name) { return testing::visibleNamed(shown.view.get(), name) != nullptr; });
        })) << readyItems.join(' ').toStdString();
        QStringList texts = testing::shownTexts(shown.view.get());
        shown.view.reset();
        return texts;
    }

    testing::BodyTestStores stores;
};

// The favourite notices, "Canal en vivo" and the radio's own texts are shown as written.
const QSet<QString> kAsWritten{QStringLiteral("Favoritos"), QStringLiteral("Reintentar")};

TEST_F(ShownLanguage, LiveAndRadioBodiesShowTheChosenLanguage)
{
    const QString liveHint = QStringLiteral(
            "▲▼ canal   ·   ◀▶ EPG   ·   OK pantalla completa   ·   mantén OK  ★ Favorito   ·   Back volver");
    const QString radioHint = QStringLiteral("◀▶▲▼ mover   ·   OK reproducir   ·   mantén OK  ★ Favorito   ·   Back volver");
    for (const char *code : {"es", "en", "pt", "fr"}) {
        const QString language = QString::fromLatin1(code);
        SCOPED_TRACE(code);
        const QStringList live = shownIn(language, ContentType::liveTv, viewUrl(u"Tesk.Screens", u"LiveTvBody"),
                                         {QStringLiteral("channelName"), QStringLiteral("livePreviewOverlay")});
        ASSERT_FALSE(live.isEmpty());
        EXPECT_EQ(testing::textsOfAnotherLanguage(live, language, kAsWritten), QStringList()) << live.join(" | ").toStdString();
        // The hint line is the Spanish text in Spanish and its translation elsewhere.
        EXPECT_EQ(live.contains(liveHint), language == QLatin1String("es")) << live.join(" | ").toStdString();

        const QStringList radio = shownIn(language, ContentType::radio, viewUrl(u"Tesk.Screens", u"RadioBody"),
                                          {QStringLiteral("radioBadge")});
        ASSERT_FALSE(radio.isEmpty());
        EXPECT_EQ(testing::textsOfAnotherLanguage(radio, language, kAsWritten), QStringList()) << radio.join(" | ").toStdString();
        EXPECT_EQ(radio.contains(radioHint), language == QLatin1String("es")) << radio.join(" | ").toStdString();
    }
}

} // namespace
} // namespace tesk
