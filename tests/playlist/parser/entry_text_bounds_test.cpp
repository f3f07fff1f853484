/*
 * Feeds a playlist whose first channel carries texts far past their limits to the parsers and
 * checks that they all keep the same shortened texts. HostileTexts makes the input, as a whole
 * list or as single lines, and expectCut holds the expected result for that channel and the
 * ordinary one after it. The tests take the input through the manifest and section scans, then the
 * line reader and tail parser, then the catalogue mapper and library index. A changed limit has to
 * change in expectCut and in the checks on single texts.
 */
#include "content/models/content_library.h"
#include "content/sources/m3u_parser.h"
#include "content/sources/xtream_api_client.h"
#include "content/sources/xtream_catalog_mapper.h"
#include "playlist/index/content_library_index_bootstrap.h"
#include "playlist/parser/section_parser.h"
#include "parse_test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace tesk {
namespace {

// What a hostile list's first channel holds: every text far beyond any real list, the
// name with a character of two units across the cut.
struct HostileTexts {
    // Lengths count UTF-16 units. The limits checked below are 2,048 for name, group and id,
    // 32,768 for url and subtitle, and 2,101,248 for logo.
    QString name, group, id, logo, url, subtitle;

    explicit HostileTexts(qsizetype nameUnits)
    {
        // The x units fill 0 to 2,046 and the pair takes 2,047 and 2,048, so a plain cut at 2,048
        // would keep half a character; the cut has to step back to 2,047. nameUnits must be at
        // least 2,049, or the count of N goes negative.
        name = QString(2'047, u'x') + QStringLiteral("\U0001D11E") + QString(nameUnits - 2'049, u'N');
        group = QString(100'000, u'G');
        id = QString(100'000, u'i');
        logo = QStringLiteral("http://logo.test/") + QString(2'200'000, u'l');
        url = QStringLiteral("http://stream.test/") + QString(40'000, u'u');
        subtitle = QStringLiteral("http://sub.test/") + QString(40'000, u's');
    }

    QString extinf() const
    {
        return QStringLiteral("#EXTINF:-1 tvg-id=\"%1\" tvg-name=\"%2\" tvg-logo=\"%3\" group-title=\"%4\",Title")
                .arg(id, name, logo, group);
    }
    // The list: the hostile channel, then an ordinary one.
    QString list() const
    {
        // The sub-file line stands between the #EXTINF line and the address, so it belongs to the
        // first channel.
        return QStringLiteral("#EXTM3U\n") + extinf() + QStringLiteral("\n#EXTVLCOPT:sub-file=") + subtitle
                + u'\n' + url + QStringLiteral("\n") + kOrdinaryChannel.toString();
    }
    static constexpr QStringView kOrdinaryChannel =
            u"#EXTINF:-1 tvg-id=\"la1.es\" tvg-name=\"La 1 HD\" tvg-logo=\"http://logo.test/la1.png\" "
            u"group-title=\"España\",La 1 HD\nhttp://stream.test/la1.m3u8\n";
};

// The first entry's texts are cut to their bounds, no surrogate pair split; the
// ordinary entry is read exactly as it always was.
void expectCut(const M3UEntryList &entries, bool withSubtitle = true)
{
    // ASSERT leaves only this helper: a wrong count skips the indexing below, while the calling
    // test goes on.
    ASSERT_EQ(entries.size(), 2);
    const M3UEntry &hostile = entries[0];
    EXPECT_EQ(hostile.name, QString(2'047, u'x'));
    EXPECT_EQ(hostile.group, QString(2'048, u'G'));
    EXPECT_EQ(hostile.id, QString(2'048, u'i'));
    // The address prefix counts toward the limit: 17 units of it and 2,101,231 of l are kept.
    EXPECT_EQ(hostile.logo.toString(), (QStringLiteral("http://logo.test/") + QString(2'200'000, u'l')).left(2'101'248));
    EXPECT_EQ(hostile.url.toString(), (QStringLiteral("http://stream.test/") + QString(40'000, u'u')).left(32'768));
    if (withSubtitle)
        EXPECT_EQ(hostile.subtitle.toString(), (QStringLiteral("http://sub.test/") + QString(40'000, u's')).left(32'768));
    // entryText leaves out empty fields, so this also shows that the first channel's subtitle did
    // not carry over to the second.
    EXPECT_EQ(testing::entryText(entries[1]), QStringLiteral("1 live La 1 HD|España|http://stream.test/la1.m3u8 id=la1.es "
                                                             "logo=http://logo.test/la1.png"));
}

TEST(EntryTextBounds, EveryRoadOfAListCutsItsTextsToTheirBounds)
{
    QTemporaryDir dir;
    for (const qsizetype nameUnits : {qsizetype(1) << 20, qsizetype(50) << 20}) {
        SCOPED_TRACE(nameUnits);
        const HostileTexts texts(nameUnits);
        const QString body = texts.list();
        const QByteArray utf8 = body.toUtf8();
        const QString path = dir.filePath(QStringLiteral("list.m3u"));
        {
            // The inner scope closes the file, and so flushes it, before a road opens it by path.
            // WriteOnly also empties what the previous round left.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(utf8), utf8.size());
        }
        auto runs = std::make_shared<SectionRuns>();
        // This scan fills runs, so it has to come before the roads that use them. The same runs
        // then serve the UTF-16 text, the UTF-8 bytes and the stored file.
        const PlaylistManifest manifest = parseManifestFromUtf8(utf8, runs.get());
        EXPECT_EQ(manifest.counts.value(ContentSection::live), 2);
        EXPECT_EQ(manifest.groups.value(ContentSection::live), (QStringList{QString(2'048, u'G'), QStringLiteral("España")}));
        EXPECT_EQ(parseManifestFromM3U(body).groups, manifest.groups);

        const ContentSection live = ContentSection::live;
        // The lambdas refer to this round's locals, so they have to be called before the round
        // ends.
        const std::pair<const char *, std::function<M3UEntryList()>> roads[] = {
            {"text", [&] { return parseSectionFromM3U({body, live}); }},
            {"text runs", [&] { return parseSectionFromM3U(body, live, (*runs)[size_t(live)]); }},
            {"UTF-8 runs", [&] { return parseSectionFromUtf8(utf8, live, (*runs)[size_t(live)]); }},
            {"stored file", [&] { return parseSectionFromFile(path, live); }},
            {"stored file runs", [&] { return parseSectionFromFile(path, live, (*runs)[size_t(live)]); }},
        };
        for (const auto &[what, road] : roads) {
            SCOPED_TRACE(what);
            expectCut(road());
        }
    }
}

TEST(EntryTextBounds, TheM3UReaderCutsAsTheScansDo)
{
    const HostileTexts texts(1 << 20);
    const std::optional<M3UEntry> entry = readM3UEntry(texts.extinf(), texts.url, 0);
    // The channel's first line without its line end. Index 1 makes the entry match the text
    // expectCut wants for the second one.
    const std::optional<M3UEntry> ordinary =
            readM3UEntry(HostileTexts::kOrdinaryChannel.first(HostileTexts::kOrdinaryChannel.indexOf(u'\n')).toString(),
                         QStringLiteral("http://stream.test/la1.m3u8"), 1);
    ASSERT_TRUE(entry && ordinary);
    // readM3UEntry is not given the sub-file line, so the subtitle's cut is checked on
    // subFileFromExtVlcOpt instead.
    expectCut({*entry, *ordinary}, false);
    EXPECT_EQ(subFileFromExtVlcOpt(QStringLiteral("#EXTVLCOPT:sub-file=") + texts.subtitle),
              texts.subtitle.left(32'768));
    // mid(8) drops "#EXTM3U" and its line end, so the text starts at the first channel.
    const M3UEntryList tail = testing::waitForResult(parseM3UTailAsync(texts.list().mid(8), 0));
    expectCut(tail, false);
}

TEST(EntryTextBounds, CatalogueTextsAreCutAsAListsAre)
{
    const HostileTexts texts(1 << 20);
    const XtreamApiClient client(QStringLiteral("http://panel.test/"), QStringLiteral("u"), QStringLiteral("p"));
    const std::vector<Json> categories{Json{{"category_id", "1"}, {"category_name", texts.group.toStdString()}}};
    const std::vector<Json> streams{Json{{"stream_id", 7},
                                         {"name", texts.name.toStdString()},
                                         {"category_id", "1"},
                                         {"stream_icon", texts.logo.toStdString()},
                                         {"epg_channel_id", texts.id.toStdString()}}};
    const ContentLibrary library = XtreamCatalogMapper::buildLiveAndMovies(client, categories, streams, {}, {});
    ASSERT_EQ(library.ch.size(), 1);
    ASSERT_EQ(library.ch[0].items.size(), 1);
    EXPECT_EQ(library.ch[0].title, QString(2'048, u'G'));
    EXPECT_EQ(library.ch[0].items[0]->title, QString(2'047, u'x'));

    // Any library, whoever made it, reaches the index cut.
    ContentLibrary unbounded;
    // This channel is filled by hand and skips the mapper, so its texts still have their full
    // length when the index gets them.
    auto channel = std::make_shared<ChannelItem>();
    channel->title = texts.name;
    channel->img = texts.logo;
    auto attributes = std::make_shared<ContentAttributes>();
    // The entry's address and id come from these two attributes, its name and logo from the item's
    // title and img.
    attributes->insert(QStringLiteral("stream-url"), texts.url);
    attributes->insert(QStringLiteral("tvg-id"), texts.id);
    channel->attrs = std::move(attributes);
    unbounded.ch.append(ContentGroup{QStringLiteral("g"), texts.group, QString(), {channel}});
    const M3UEntryList entries = ContentLibraryIndexBootstrap::entriesFromGroups(unbounded.ch, ContentSection::live);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].name, QString(2'047, u'x'));
    EXPECT_EQ(entries[0].group, QString(2'048, u'G'));
    EXPECT_EQ(entries[0].id, QString(2'048, u'i'));
    EXPECT_EQ(entries[0].logo.toString().size(), 2'101'248);
    EXPECT_EQ(entries[0].url.toString().size(), 32'768);
    // The manifest has to list the group under the same cut title as the entries carry.
    EXPECT_EQ(ContentLibraryIndexBootstrap::manifestFromLibrary(unbounded, QString(40, u'e')).groups.value(ContentSection::live),
              QStringList{QString(2'048, u'G')});
}

} // namespace
} // namespace tesk
