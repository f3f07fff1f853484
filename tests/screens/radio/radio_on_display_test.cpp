// The radio section on the real root in a real window (Xvfb): the shell, the radio body
// and the full-screen player it opens, keys typed on the window and a loopback server
// standing in for the stations' streams.
#include "shell/ui/page_host.h"
#include "shell/app/app_root.h"
#include "shell/navigation/shell_seams.h"
#include "shell/view_url.h"
#include "support/body_in_window.h"
#include "support/loopback_server.h"
#include "support/playback_media.h"
#include "support/root_over_loaded_list.h"
#include "support/wait.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

void qml_register_types_Tesk_Screens();

namespace tesk {
namespace {

class RadioOnDisplay : public testing::RootOverLoadedList {
protected:
    RadioOnDisplay() : RootOverLoadedList({{ContentType::radio, viewUrl(u"Tesk.Screens", u"RadioBody")}}) {}
    void SetUp() override
    {
        RootOverLoadedList::SetUp();
        [[maybe_unused]] static const bool registered = (qml_register_types_Tesk_Screens(), true);
    }
};

// The radio body under a full-screen player keeps its hands off the keys: the navigation
// notifies (as the loader's change probe does when it reloads the sections), then Right
// and OK are typed. They are the player's: no second player opens on the next station,
// the stream server sees no request for it, and Back closes the one player.
TEST_F(RadioOnDisplay, APlayerAboveKeepsTheKeysWhenTheNavigationNotifies)
{
    ASSERT_TRUE(testing::PlaybackFixtures::instance().ready) << qPrintable(testing::PlaybackFixtures::instance().error);
    testing::LoopbackServer streams;
    QString body = QStringLiteral("#EXTM3U\n");
    for (int i = 0; i < 3; ++i) {
        const QString path = QStringLiteral("/radio/%1").arg(i);
        streams.on("GET", path, testing::Reply::withBody(testing::PlaybackFixtures::instance().slowAudioStream, "video/mp2t"));
        body += QStringLiteral("#EXTINF:-1 group-title=\"RADIO Pop\",Emisora %1\n%2\n").arg(i).arg(streams.url(path).toString());
    }
    testing::waitFor(LazyPlaylistIndex::instance().loadFromString(body));
    AppShell *shell = showRoot();
    ASSERT_NE(shell, nullptr);
    const AppSectionList sections = shell->sections()->sections();
    const auto radio = std::find_if(sections.begin(), sections.end(),
                                    [](const AppSection &s) { return s.type == ContentType::radio; });
    ASSERT_NE(radio, sections.end());
    const int radioIndex = int(radio - sections.begin());
    for (int guard = 0; shell->nav()->focusedSectionIndex() != radioIndex && guard < 20; ++guard) {
        const int before = shell->nav()->focusedSectionIndex();
        key(Qt::Key_Down);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell->nav()->focusedSectionIndex() != before; }, 5000));
    }
    ASSERT_EQ(shell->nav()->focusedSectionIndex(), radioIndex);
    key(Qt::Key_Right);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell->nav()->layer() == TvNavLayer::list; }, 5000));
    key(Qt::Key_Right);
    QQuickItem *radioBody = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                radioBody = testing::visibleNamed(root()->rootItem(), QStringLiteral("radioBody"));
                return radioBody && radioBody->hasActiveFocus()
                    && testing::visibleNamed(radioBody, QStringLiteral("radioGrid"));
            },
            10000));

    // OK on the first station: its player opens over the shell and fetches its stream.
    key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return root()->pages()->count() == 1; }, 10000));
    ASSERT_TRUE(streams.waitForRequests(1, std::chrono::seconds(10)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window()->activeFocusItem() && !radioBody->hasActiveFocus(); }, 5000));
    PageController *player = root()->pages()->top();

    emit shell->nav()->changed();
    key(Qt::Key_Right);
    key(Qt::Key_Return);
    EXPECT_FALSE(radioBody->hasActiveFocus()) << "the radio body took the keys from the player above it";
    EXPECT_EQ(root()->pages()->count(), 1) << "a second player opened";
    EXPECT_EQ(root()->pages()->top(), player);

    // Back is the player's: it closes, and the body has the keys again.
    for (int press = 0; press < 3 && root()->pages()->count() > 0; ++press) {
        key(Qt::Key_Escape);
        (void)QTest::qWaitFor([&] { return root()->pages()->count() == 0; }, 3000); // checked below
    }
    ASSERT_EQ(root()->pages()->count(), 0) << "Back did not close the player";
    ASSERT_TRUE(QTest::qWaitFor([&] { return radioBody->hasActiveFocus(); }, 5000));
    EXPECT_TRUE(streams.requestsTo(QStringLiteral("/radio/1")).isEmpty()) << "the next station was played underneath";
    EXPECT_FALSE(streams.requestsTo(QStringLiteral("/radio/0")).isEmpty());
}

} // namespace
} // namespace tesk
