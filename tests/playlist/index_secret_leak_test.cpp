// A panel playlist carries its user's password inside every stream address. Nothing the
// index writes to the log or to timing lines may repeat it: this drives every road of
// the index (scan, sections, series map, films into SQL, incremental append, disk
// reload, deletion) with such a playlist and then looks at every captured line.
#include "playlist/index_test_support.h"

using namespace tesk;
using namespace tesk::testing;

namespace {

const QString kIndexedPanelPassword = QStringLiteral("Pl4yl1st-S3cret");

QString panelAddress(const QString &kind, int id)
{
    return QStringLiteral("http://panel.example:8080/") + kind + QStringLiteral("/viewer/") + kIndexedPanelPassword + u'/'
           + QString::number(id) + QStringLiteral(".ts");
}

QString panelPlaylist(int entries)
{
    QString body = QStringLiteral("#EXTM3U url-tvg=\"http://panel.example:8080/xmltv.php?username=viewer&password=")
                   + kIndexedPanelPassword + QStringLiteral("\"\n");
    for (int i = 0; i < entries; ++i) {
        switch (i % 4) {
        case 0:
            body += m3uEntry(QStringLiteral("Noticias"), QStringLiteral("Canal %1").arg(i), panelAddress(QStringLiteral("live"), i));
            break;
        case 1:
            body += m3uEntry(QStringLiteral("ESTRENOS"), QStringLiteral("Film %1 (2021)").arg(i), panelAddress(QStringLiteral("movie"), i));
            break;
        case 2:
            body += m3uEntry(QStringLiteral("SERIES HBO"), QStringLiteral("Show %1 S01E0%2").arg(i % 3).arg(i % 9 + 1),
                             panelAddress(QStringLiteral("series"), i));
            break;
        default:
            body += m3uEntry(QStringLiteral("Radio FM"), QStringLiteral("Radio %1").arg(i), panelAddress(QStringLiteral("radio"), i));
            break;
        }
    }
    return body;
}

} // namespace

TEST_F(IndexProviderTest, NoLineOfAnyIndexRoadRepeatsThePanelPassword)
{
    LogCapture::registerSecret(kIndexedPanelPassword);
    const int perfBefore = int(LogCapture::perfTexts().size());

    const QString body = panelPlaylist(40);
    drive(provider->loadFromString(body));
    ASSERT_EQ(provider->state().status, IndexLoadStatus::ready);
    for (ContentSection section : kAllContentSections)
        drive(provider->loadSection(section));
    ASSERT_TRUE(drive(provider->ensureSeriesMapReady()));
    const QString hash = sha1Of(body);
    ASSERT_TRUE(filmsIndexed(hash));

    // A grown list takes the full road again (sections were opened), a reload from disk
    // the cached one, and deletion removes it all.
    const QString grown = body + panelPlaylist(8).section(u'\n', 1);
    drive(provider->loadFromString(grown));
    ASSERT_EQ(provider->state().status, IndexLoadStatus::ready);
    provider->resetForPlaylistSwitch();
    ASSERT_TRUE(drive(provider->tryLoadFromDiskCache(sha1Of(grown))));
    settle();
    EXPECT_TRUE(drive(provider->deleteIndexedData(sha1Of(grown))));

    // The check means something only when the roads above did write lines.
    EXPECT_GT(int(LogCapture::perfTexts().size()) - perfBefore, 5);
    EXPECT_TRUE(LogCapture::leakedLines().isEmpty()) << LogCapture::leakedLines().join(u'\n').toStdString();
}
