// The sidebar's sections in the real program (run under xvfb-run in a private keyring
// session), started as a new user starts it: a fresh home whose only list, never loaded
// before, holds four radio stations, with the free catalogue switched off.
#include "support/window/keyring_sources.h"
#include "support/window/player_session.h"

#include "support/loopback_server.h"
#include "support/wait.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#ifdef TESK_PLAYLIST_SEED
namespace tesk::testing {
namespace {

// The section ids of each "sections shown" line the program logged, in order.
QList<QStringList> shownSections(const QString &output)
{
    static const QRegularExpression line(QStringLiteral(R"(\[Tesk\]\[Shell\] sections shown: ([^\n]*))"));
    QList<QStringList> shown;
    for (auto it = line.globalMatch(output); it.hasNext();)
        shown << it.next().captured(1).trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return shown;
}

bool radioOnly(const QStringList &ids)
{
    return ids.contains(QStringLiteral("radio")) && !ids.contains(QStringLiteral("live_tv"))
        && !ids.contains(QStringLiteral("movies")) && !ids.contains(QStringLiteral("series"));
}

// When the first load of the list ends, the sidebar follows it: a new "sections shown"
// line offers radio and none of Live TV, Films and Series.
TEST(SidebarSectionsWindow, ARadioOnlyListLeavesOnlyItsSectionsWhenItsFirstLoadEnds)
{
    LoopbackServer host;
    QString list = QStringLiteral("#EXTM3U\n");
    for (int i = 0; i < 4; ++i)
        list += QStringLiteral("#EXTINF:-1 tvg-id=\"r%1\" group-title=\"RADIO Pop\",Emisora %1\n%2/radio/%1\n")
                        .arg(i)
                        .arg(host.baseUrl());
    host.on("GET", QStringLiteral("/radio.m3u"), Reply::text(list.toUtf8()));

    const KeyringSourcesKept kept;
    PlayerSession session;
    QString seedErrors;
    ASSERT_EQ(session.runInHome(QStringLiteral(TESK_PLAYLIST_SEED),
                                {host.url(QStringLiteral("/radio.m3u")).toString(), QStringLiteral("Solo radio"),
                                 QStringLiteral("--free-catalogue-off")},
                                &seedErrors),
              0)
            << qPrintable(seedErrors);

    ASSERT_TRUE(session.startPastTerms()) << qPrintable(session.output());
    ASSERT_TRUE(session.waitForOutput(QStringLiteral("LazyIndex ready"), 60000)) << qPrintable(session.output());
    EXPECT_EQ(host.requestsTo(QStringLiteral("/radio.m3u")).size(), 1) << "the list was loaded, not read from a cache";
    ASSERT_TRUE(pumpUntil(
            [&] {
                const QList<QStringList> shown = shownSections(session.output());
                return !shown.isEmpty() && radioOnly(shown.last());
            },
            60000))
            << qPrintable(session.output());
    const QList<QStringList> shown = shownSections(session.output());
    EXPECT_GE(shown.size(), 2) << "one line at start, one more when the load ended";
    EXPECT_FALSE(radioOnly(shown.first())) << "a list never loaded offers every section until it is";
    EXPECT_TRUE(shown.last().contains(QStringLiteral("home")));
    session.requestClose();
    session.waitForExit();
}

} // namespace
} // namespace tesk::testing
#endif
