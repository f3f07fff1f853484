#include "playlist/parser/section_parser.h"
#include "playlist/parser/utf8_file_reader.h"
#include "content/sources/m3u_parser.h"
#include "platform/async/async.h"
#include "platform/async/async_counters.h"
#include "support/playlist_generator.h"
#include "parse_test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <set>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace tesk {
namespace {

using testing::entryTexts;
using testing::manifestText;
using testing::waitForResult;

QString withEndings(QString body, QStringView ending)
{
    body.replace(QStringLiteral("\n"), ending.toString());
    return body;
}

class SectionParserTest : public ::testing::Test {
protected:
    QString writeFile(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("body-%1.m3u").arg(++m_files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return path;
    }

    // Every form must give the same result; returns the entries of the worker form.
    QStringList entriesOfAllForms(const QString &body, ContentSection section)
    {
        const QStringList worker = entryTexts(parseSectionFromM3U({body, section}));
        const QString path = writeFile(body.toUtf8());
        const QStringList file = entryTexts(parseSectionFromFile(path, section));
        const QStringList runs = entriesFromOwnRuns(body.toUtf8(), section);
        const QStringList textRuns = entriesFromOwnTextRuns(body, section);
        EXPECT_EQ(file, worker) << "file form, section " << contentSectionName(section).toStdString();
        // Each source a section is read from gives the same entries.
        auto runsOfBody = std::make_shared<SectionRuns>();
        parseManifestFromM3U(body, sha1Hex(body), runsOfBody.get());
        for (const SectionSource &source : {SectionSource{path, {}, section, 0, nullptr},
                                            SectionSource{path, {}, section, 0, runsOfBody},
                                            SectionSource{{}, body, section, 0, nullptr},
                                            SectionSource{{}, body, section, 0, runsOfBody},
                                            SectionSource{{}, {}, section, 0, nullptr, body.toUtf8()},
                                            SectionSource{{}, {}, section, 0, runsOfBody, body.toUtf8()}})
            EXPECT_EQ(entryTexts(parseSection(source)), worker)
                << (!source.path.isEmpty() ? "file" : source.utf8.isNull() ? "body" : "UTF-8 body")
                << (source.runs ? " runs" : " whole") << ", section "
                << contentSectionName(section).toStdString();
        EXPECT_EQ(runs, worker) << "UTF-8 runs form, section " << contentSectionName(section).toStdString();
        EXPECT_EQ(textRuns, worker) << "text runs forms, section " << contentSectionName(section).toStdString();
        return worker;
    }

    // The section parsed from its runs by the text forms, in a body where every unit
    // outside them is replaced: reading any of them would change the entries. Both
    // forms must agree.
    static QStringList entriesFromOwnTextRuns(const QString &body, ContentSection section)
    {
        SectionRuns runs;
        const PlaylistManifest manifest = parseManifestFromM3U(body, sha1Hex(body), &runs);
        EXPECT_EQ(manifest, parseManifestFromM3U(body));
        // The same runs as the bytes' scan: a stored body file is read at these offsets.
        SectionRuns ofBytes;
        parseManifestFromUtf8(body.toUtf8(), &ofBytes);
        EXPECT_EQ(runs, ofBytes);
        const std::vector<BodyRun> &own = runs[size_t(section)];
        QString onlyOwn(body.size(), u'x');
        for (const BodyRun &run : own)
            std::copy(body.begin() + run.textBegin, body.begin() + run.textEnd, onlyOwn.begin() + run.textBegin);
        return entryTexts(parseSectionFromM3U(onlyOwn, section, own));
    }

    // The section parsed from its runs (bytes and file forms) in a copy of the bytes where
    // every byte outside them is malformed UTF-8: reading any of them would fail the parse.
    QStringList entriesFromOwnRuns(const QByteArray &bytes, ContentSection section)
    {
        SectionRuns runs;
        const PlaylistManifest manifest = parseManifestFromUtf8(bytes, &runs);
        const std::vector<BodyRun> &own = runs[size_t(section)];
        QByteArray onlyOwn(bytes.size(), char(0xFF));
        qint64 entries = 0;
        for (const BodyRun &run : own) {
            std::copy(bytes.begin() + run.begin, bytes.begin() + run.end, onlyOwn.begin() + run.begin);
            entries += run.entries;
        }
        EXPECT_EQ(entries, manifest.counts.value(section));
        const QString path = writeFile(onlyOwn);
        try {
            const QStringList fromBytes = entryTexts(parseSectionFromUtf8(onlyOwn, section, own));
            EXPECT_EQ(entryTexts(parseSectionFromFile(path, section, own)), fromBytes) << "file runs form";
            return fromBytes;
        } catch (const PlaylistReadError &error) {
            ADD_FAILURE() << "read outside its runs: " << error.what();
            return {};
        }
    }

    PlaylistManifest manifestOfAllForms(const QString &body)
    {
        const PlaylistManifest worker = parseManifestFromM3U(body);
        const PlaylistManifest async = waitForResult(parseManifestFromM3UAsync(body));
        EXPECT_EQ(async, worker);
        EXPECT_EQ(parseManifestFromUtf8(body.toUtf8()), worker) << "UTF-8 form";
        EXPECT_EQ(worker.hash, sha1Hex(body));
        return worker;
    }

    QTemporaryDir m_dir;
    int m_files = 0;
};

struct ScanCase {
    const char *what;
    QString body;
    ContentSection section;
    QStringList entries;
    QString manifest;
};

TEST_F(SectionParserTest, FollowsTheLineRules)
{
    const auto live = ContentSection::live;
    const auto movies = ContentSection::movies;
    const auto series = ContentSection::series;
    const QString empty5 = QStringLiteral("live=0[] series=0[] movies=0[] radio=0[] channels247=0[]");
    const std::vector<ScanCase> cases = {
        {"empty body", QString(), live, {}, "total=0 " + empty5},
        {"no entry lines", "#EXTM3U\nhttp://a\n# comment\n", live, {}, "total=0 " + empty5},
        {"two #EXTINF lines, one address: the second counts, at position 0",
         "#EXTINF:-1 group-title=\"First\",One\n#EXTINF:-1 group-title=\"Second\",Two\nhttp://two\n", live,
         {"0 live Two|Second|http://two"}, "total=1 live=1[Second] series=0[] movies=0[] radio=0[] channels247=0[]"},
        {"an address before the first #EXTINF takes no position",
         "#EXTM3U\nhttp://stray\n#EXTINF:-1,A\nhttp://a\n", live, {"0 live A||http://a"},
         "total=1 live=1[] series=0[] movies=0[] radio=0[] channels247=0[]"},
        {"a final #EXTINF without address gives nothing", "#EXTINF:-1,A\nhttp://a\n#EXTINF:-1,B\n", live,
         {"0 live A||http://a"}, "total=1 live=1[] series=0[] movies=0[] radio=0[] channels247=0[]"},
        {"blank tvg-name: the text after the last comma",
         "#EXTINF:-1 tvg-name=\"   \" tvg-logo=\"http://x/a,b.png\" group-title=\"News\", CNN International \nhttp://c\n",
         live, {"0 live CNN International|News|http://c logo=http://x/a,b.png"},
         "total=1 live=1[News] series=0[] movies=0[] radio=0[] channels247=0[]"},
        {"empty tvg-name and no comma: empty name", "#EXTINF:-1 tvg-name=\"\" group-title=\"News\"\nhttp://c\n", live,
         {"0 live |News|http://c"}, "total=1 live=1[News] series=0[] movies=0[] radio=0[] channels247=0[]"},
        {"attributes in any order, names taken as written",
         "#EXTINF:-1 group-title=\" News \" tvg-logo=\" L \" tvg-name=\" N \" tvg-id=\" I \",x\nhttp://u\n", live,
         {"0 live N|News|http://u id=I logo=L"}, "total=1 live=1[News] series=0[] movies=0[] radio=0[] channels247=0[]"},
        {"comments, other directives and blank lines keep the entry pending",
         "#EXTINF:-1,A\n# note\n#EXTGRP:Other\n\n   \n#extinf:-1,lower case is a comment\nhttp://a\n", live,
         {"0 live A||http://a"}, "total=1 live=1[] series=0[] movies=0[] radio=0[] channels247=0[]"},
        {"a blank before #EXTINF makes the line an address, trimmed at both ends",
         "#EXTINF:-1,A\n  #EXTINF:-1,B\t \nhttp://late\n", live, {"0 live A||#EXTINF:-1,B"},
         "total=1 live=1[] series=0[] movies=0[] radio=0[] channels247=0[]"},
        {"positions count entries of every section",
         "#EXTINF:-1 group-title=\"News\",One\nhttp://1\n#EXTINF:-1 group-title=\"Cine Accion\",Film (1999)\nhttp://2\n"
         "#EXTINF:-1 group-title=\"News\",Two\nhttp://3\n",
         movies, {"1 movies Film (1999)|Cine Accion|http://2 year=1999"},
         "total=3 live=2[News] series=0[] movies=1[Cine Accion] radio=0[] channels247=0[]"},
        {"the same body, live section",
         "#EXTINF:-1 group-title=\"News\",One\nhttp://1\n#EXTINF:-1 group-title=\"Cine Accion\",Film (1999)\nhttp://2\n"
         "#EXTINF:-1 group-title=\"News\",Two\nhttp://3\n",
         live, {"0 live One|News|http://1", "2 live Two|News|http://3"},
         "total=3 live=2[News] series=0[] movies=1[Cine Accion] radio=0[] channels247=0[]"},
        {"group titles: exact repeats once at their first place, case variants apart, empty ones not listed",
         "#EXTINF:-1 group-title=\"news\",A\nhttp://1\n#EXTINF:-1 group-title=\"News\",B\nhttp://2\n"
         "#EXTINF:-1,C\nhttp://3\n#EXTINF:-1 group-title=\"news\",D\nhttp://4\n",
         live, {"0 live A|news|http://1", "1 live B|News|http://2", "2 live C||http://3", "3 live D|news|http://4"},
         "total=4 live=4[news,News] series=0[] movies=0[] radio=0[] channels247=0[]"},
        {"one live group listed in each section its entries reach",
         "#EXTINF:-1 group-title=\"Mix\",Show S01E02 - Piloto\nhttp://1\n#EXTINF:-1 group-title=\"Mix\",Film 2001\nhttp://2\n"
         "#EXTINF:-1 group-title=\"Mix\",Channel\nhttp://3\n#EXTINF:-1 group-title=\"Radio Rock\",Rock FM\nhttp://4\n",
         series, {"0 series Show S01E02 - Piloto|Mix|http://1 series=Show season=1 episode=2"},
         "total=4 live=1[Mix] series=1[Mix] movies=1[Mix] radio=1[Radio Rock] channels247=0[]"},
        {"subtitles: only option lines between #EXTINF and address, last non-empty one",
         "#EXTVLCOPT:sub-file=http://early.srt\n#EXTINF:-1,A\nhttp://a\n"
         "#EXTINF:-1,B\n#EXTVLCOPT:sub-file=http://b1.srt\n#EXTVLCOPT:network-caching=1000\n#EXTVLCOPT:subtitle=http://b2.srt\nhttp://b\n"
         "#EXTINF:-1,C\n#EXTVLCOPT:sub-file=http://dangling.srt\n#EXTINF:-1,D\nhttp://d\n",
         live, {"0 live A||http://a", "1 live B||http://b sub=http://b2.srt", "2 live D||http://d"},
         "total=3 live=3[] series=0[] movies=0[] radio=0[] channels247=0[]"},
        {"runs of one section between others, past characters of two, three and four bytes",
         "#EXTM3U \u00F1\u20AC\U0001F600\n#EXTINF:-1 group-title=\"Ni\u00F1os\",Uno \U0001F600\n"
         "#EXTVLCOPT:sub-file=http://s/\u20AC.srt\nhttp://1\n"
         "#EXTINF:-1 group-title=\"Cine Acci\u00F3n\",Pel\u00EDcula (1999)\nhttp://2\nstray\n#EXTINF:-1,Sin direcci\u00F3n\n"
         "# \u20AC\U0001F600\n#EXTINF:-1 group-title=\"Ni\u00F1os\",Dos\r\nhttp://3\r"
         "#EXTINF:-1 group-title=\"Ni\u00F1os\",Tres\nhttp://4  ",
         live,
         {"0 live Uno \U0001F600|Ni\u00F1os|http://1 sub=http://s/\u20AC.srt", "2 live Dos|Ni\u00F1os|http://3",
          "3 live Tres|Ni\u00F1os|http://4"},
         "total=4 live=3[Ni\u00F1os] series=0[] movies=1[Cine Acci\u00F3n] radio=0[] channels247=0[]"},
        {"trailing white space is no part of a line",
         "#EXTINF:-1 group-title=\"News\",A \t\nhttp://a  \n", live, {"0 live A|News|http://a"},
         "total=1 live=1[News] series=0[] movies=0[] radio=0[] channels247=0[]"},
    };
    for (const ScanCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(entriesOfAllForms(c.body, c.section), c.entries);
        EXPECT_EQ(manifestText(manifestOfAllForms(c.body)), c.manifest);
    }
}

// The worker, chunked and file forms on real and generated playlists, with every
// kind of line ending: the same manifest (but for the hash) and the same entries.
TEST_F(SectionParserTest, AllFormsAndLineEndingsGiveTheSameResult)
{
    const QString freeTv = Utf8FileReader::readAll(QStringLiteral(TESK_TEST_FIXTURES "/free-tv-playlist.m3u8"));
    const QString generated = QString::fromUtf8(tesk::testing::generatePlaylist({.entries = 4000, .seed = 5}));
    ASSERT_FALSE(freeTv.contains(u'\r'));
    ASSERT_FALSE(generated.contains(u'\r'));
    for (const QString &lfBody : {freeTv, generated}) {
        const PlaylistManifest lfManifest = manifestOfAllForms(lfBody);
        EXPECT_GT(lfManifest.total, 2000);
        std::vector<QStringList> lfEntries;
        qint64 entries = 0;
        for (ContentSection section : kAllContentSections) {
            lfEntries.push_back(entriesOfAllForms(lfBody, section));
            EXPECT_EQ(lfEntries.back().size(), lfManifest.counts.value(section));
            entries += lfEntries.back().size();
        }
        EXPECT_EQ(entries, lfManifest.total);

        // One pass over all sections gives every section's entries, in body order.
        M3UEntryList bySection;
        for (ContentSection section : kAllContentSections)
            bySection.append(parseSectionFromM3U({lfBody, section}));
        std::stable_sort(bySection.begin(), bySection.end(),
                         [](const M3UEntry &a, const M3UEntry &b) { return a.index < b.index; });
        const QStringList expectedAll = entryTexts(bySection);
        EXPECT_EQ(entryTexts(parseAllSectionsFromM3U(lfBody)), expectedAll);
        EXPECT_EQ(entryTexts(waitForResult(parseAllSectionsFromM3UAsync(lfBody))), expectedAll);

        for (QStringView ending : {u"\r\n", u"\r"}) {
            const QString body = withEndings(lfBody, ending);
            const PlaylistManifest manifest = manifestOfAllForms(body);
            EXPECT_EQ(manifestText(manifest), manifestText(lfManifest));
            EXPECT_NE(manifest.hash, lfManifest.hash);
            for (ContentSection section : kAllContentSections)
                EXPECT_EQ(entriesOfAllForms(body, section), lfEntries[size_t(section)]);
        }
    }
}

// Sections of a group that names none are decided per title by the shared
// classification; the scans may skip it only where it cannot change the answer.
TEST_F(SectionParserTest, SectionsAgreeWithTheEntryClassification)
{
    const QString body = QString::fromUtf8(tesk::testing::generatePlaylist({.entries = 20000, .seed = 11}));
    const PlaylistManifest manifest = parseManifestFromM3U(body);
    for (ContentSection section : kAllContentSections) {
        const M3UEntryList entries = parseSectionFromM3U({body, section});
        for (const M3UEntry &entry : entries)
            ASSERT_EQ(classifyEntrySection(entry.group, entry.name), section) << testing::entryText(entry).toStdString();
        EXPECT_EQ(entries.size(), manifest.counts.value(section));
    }
    EXPECT_GT(manifest.counts.value(ContentSection::radio), 0);
    EXPECT_GT(manifest.counts.value(ContentSection::series), 0);
}

// A parsed entry's texts share one allocation; each must still behave as a string
// of its own: ended by a '\0', changed without touching the others, kept alive
// after the entry is gone.
TEST_F(SectionParserTest, EntryTextsAreIndependentStrings)
{
    const QString body = QStringLiteral("#EXTINF:-1 tvg-id=\"id.1\" tvg-logo=\"http://l/1.png\" group-title=\"Series HBO\","
                                        "Dark S01E02\nhttp://h/1.ts\n");
    M3UEntryList entries = parseSectionFromM3U({body, ContentSection::series});
    ASSERT_EQ(entries.size(), 1);
    M3UEntry &entry = entries[0];
    for (const QString *text : {&std::as_const(entry.id), &std::as_const(entry.name), &*entry.seriesTitle})
        EXPECT_EQ(text->utf16()[text->size()], 0) << text->toStdString();

    QString url = entry.url;
    entry.name.append(QStringLiteral(" (HD)"));
    entry.id.chop(2);
    EXPECT_EQ(entry.name, QStringLiteral("Dark S01E02 (HD)"));
    EXPECT_EQ(entry.id, QStringLiteral("id"));
    EXPECT_EQ(entry.logo, QStringLiteral("http://l/1.png"));
    EXPECT_EQ(entry.url, QStringLiteral("http://h/1.ts"));
    EXPECT_EQ(entry.seriesTitle, QStringLiteral("Dark"));
    entries.clear();
    url.append(u'?');
    EXPECT_EQ(url, QStringLiteral("http://h/1.ts?"));
}

// Episodes of one show repeat its title, often its picture, and channels their
// ids: a text equal to an earlier entry's is that entry's string (one copy of the
// characters), while texts that differ stay apart and equal ones still read right.
TEST_F(SectionParserTest, RepeatedTextsShareOneString)
{
    const QString body = QStringLiteral(
        "#EXTINF:-1 tvg-id=\"dark.de\" tvg-logo=\"http://l/dark.jpg\" group-title=\"Series HBO\",Dark S01E01\n"
        "http://h/1.mkv\n"
        "#EXTINF:-1 tvg-id=\"dark.de\" tvg-logo=\"http://l/dark.jpg\" group-title=\"Series HBO\",Dark S01E02\n"
        "http://h/2.mkv\n"
        "#EXTINF:-1 tvg-id=\"\" tvg-logo=\"http://l/ozark.jpg\" group-title=\"Series HBO\",Ozark S02E01\n"
        "http://h/3.mkv\n"
        "#EXTINF:-1 tvg-id=\"\" tvg-logo=\"http://l/dark.jpg\" group-title=\"Series Netflix\",Dark S02E01\n"
        "http://h/4.mkv\n");
    for (const M3UEntryList &entries :
         {parseSectionFromM3U({body, ContentSection::series}), parseAllSectionsFromM3U(body)}) {
        ASSERT_EQ(entries.size(), 4);
        const M3UEntry &first = entries[0];
        const M3UEntry &second = entries[1];
        const M3UEntry &ozark = entries[2];
        const M3UEntry &later = entries[3];
        EXPECT_EQ(second.id.constData(), first.id.constData());
        EXPECT_TRUE(second.logo.sharesBlockWith(first.logo));
        EXPECT_TRUE(later.logo.sharesBlockWith(first.logo)); // not next to it, other group
        EXPECT_EQ(second.seriesTitle->constData(), first.seriesTitle->constData());
        EXPECT_TRUE(second.seriesTitle.sharesBlockWith(first.seriesTitle)); // next to it: one block
        EXPECT_EQ(later.seriesTitle->constData(), first.seriesTitle->constData());
        EXPECT_EQ(second.group.constData(), first.group.constData());
        EXPECT_FALSE(ozark.logo.sharesBlockWith(first.logo));
        EXPECT_NE(ozark.seriesTitle->constData(), first.seriesTitle->constData());
        EXPECT_EQ(later.seriesTitle, QStringLiteral("Dark"));
        EXPECT_EQ(later.logo, QStringLiteral("http://l/dark.jpg"));
        EXPECT_EQ(ozark.logo, QStringLiteral("http://l/ozark.jpg"));
        EXPECT_EQ(later.id, QString());
        EXPECT_EQ(second.name, QStringLiteral("Dark S01E02"));
        EXPECT_EQ(second.url, QStringLiteral("http://h/2.mkv"));
    }
}

// A manifest keeps its group titles for as long as its list is loaded: they are packed
// a few hundred to a block of characters, not a block each, and each is still a string
// of its own. Read whole from a text, and from bytes in pieces side by side.
TEST_F(SectionParserTest, ManifestGroupTitlesArePackedIntoSharedBlocks)
{
    const auto titleOf = [](int k) { return QStringLiteral("Grupo ᴴᴰ %1 é").arg(k); };
    QString body = QStringLiteral("#EXTM3U\n");
    constexpr int kGroups = 120000; // more than 8 MB: two pieces at least
    for (int k = 0; k < kGroups; ++k)
        body += QStringLiteral("#EXTINF:-1 tvg-id=\"c%1\" group-title=\"%2\",Canal\nhttp://h/live/%1.ts\n")
                        .arg(k)
                        .arg(titleOf(k));
    const QByteArray bytes = body.toUtf8();
    ASSERT_GT(bytes.size(), 8 << 20);
    for (const bool inPieces : {false, true}) {
        SCOPED_TRACE(inPieces ? "bytes in pieces" : "whole text");
        PlaylistManifest manifest = inPieces ? parseManifestFromUtf8(bytes, nullptr) : parseManifestFromM3U(body);
        QStringList &titles = manifest.groups[ContentSection::live];
        ASSERT_EQ(titles.size(), kGroups);
        std::set<const void *> blocks;
        for (int k = 0; k < kGroups; ++k) {
            ASSERT_EQ(titles[k], titleOf(k));
            EXPECT_EQ(titles[k].utf16()[titles[k].size()], 0);
            blocks.insert(titles[k].data_ptr().d_ptr());
        }
        EXPECT_LE(blocks.size() * 100, size_t(kGroups)) << blocks.size() << " blocks";

        titles[0].append(QStringLiteral(" más"));
        titles[1].chop(2);
        EXPECT_EQ(titles[0], titleOf(0) + QStringLiteral(" más"));
        EXPECT_EQ(titles[1], QStringLiteral("Grupo ᴴᴰ 1"));
        EXPECT_EQ(titles[2], titleOf(2));
    }
}

// A provider's addresses repeat its host, port, kind and credentials, and its
// pictures a few hosts and paths: entries hold that start once between them, and
// still read back their whole addresses.
TEST_F(SectionParserTest, AddressesOfOneProviderShareTheirStart)
{
    const QString body = QStringLiteral(
        "#EXTINF:-1 tvg-logo=\"https://image.tmdb.org/t/p/w600_and_h900_bestv2/vE488zeZoPB1t8JaIF00MRTEUy6.jpg\" "
        "group-title=\"Peliculas\",Carlos (2010)\n"
        "http://line.megaplus-tv.example:8080/movie/carlos2291/Xk29fLm3/100000.mkv\n"
        "#EXTINF:-1 tvg-logo=\"https://image.tmdb.org/t/p/w600_and_h900_bestv2/Amélie.jpg\" "
        "group-title=\"Peliculas\",Amélie (2001)\n"
        "http://line.megaplus-tv.example:8080/movie/carlos2291/Xk29fLm3/100001.mkv\n");
    const M3UEntryList entries = parseAllSectionsFromM3U(body);
    ASSERT_EQ(entries.size(), 2);
    const M3UEntry &carlos = entries[0];
    const M3UEntry &amelie = entries[1];
    EXPECT_EQ(carlos.url.prefix(), QStringLiteral("http://line.megaplus-tv.example:8080/movie/carlos2291/Xk29fLm3/"));
    EXPECT_EQ(carlos.url.prefix().data(), amelie.url.prefix().data());
    EXPECT_EQ(carlos.logo.prefix(), QStringLiteral("https://image.tmdb.org/t/p/w600_and_h900_bestv2/"));
    EXPECT_EQ(carlos.logo.prefix().data(), amelie.logo.prefix().data());
    EXPECT_EQ(carlos.url.toString(),
              QStringLiteral("http://line.megaplus-tv.example:8080/movie/carlos2291/Xk29fLm3/100000.mkv"));
    EXPECT_EQ(amelie.url.toString(),
              QStringLiteral("http://line.megaplus-tv.example:8080/movie/carlos2291/Xk29fLm3/100001.mkv"));
    EXPECT_EQ(carlos.logo.toString(),
              QStringLiteral("https://image.tmdb.org/t/p/w600_and_h900_bestv2/vE488zeZoPB1t8JaIF00MRTEUy6.jpg"));
    EXPECT_EQ(amelie.logo.toString(), QStringLiteral("https://image.tmdb.org/t/p/w600_and_h900_bestv2/Amélie.jpg"));
}

// The texts are remembered in a bounded set that starts over when full: a list
// whose pictures never repeat must still read every one right past that point.
TEST_F(SectionParserTest, TextsPastTheRememberedOnesStayRight)
{
    QString body;
    constexpr int kEntries = 10000;
    for (int i = 0; i < kEntries; ++i)
        body += QStringLiteral("#EXTINF:-1 tvg-logo=\"http://l/%1.jpg\" group-title=\"Series HBO\",Show %2 S01E01\n"
                               "http://h/%1.mkv\n")
                    .arg(i)
                    .arg(i % 5000);
    const M3UEntryList entries = parseSectionFromM3U({body, ContentSection::series});
    ASSERT_EQ(entries.size(), kEntries);
    for (int i = 0; i < kEntries; ++i) {
        ASSERT_EQ(entries[i].logo, QStringLiteral("http://l/%1.jpg").arg(i));
        ASSERT_EQ(entries[i].seriesTitle, QStringLiteral("Show %1").arg(i % 5000));
    }
}

struct YieldCase {
    int lines;
    quint64 yields;
};

TEST_F(SectionParserTest, AsyncFormsGiveWayEverySixThousandLines)
{
    // Blank and comment lines count too.
    for (const YieldCase c : {YieldCase{5999, 0}, YieldCase{6000, 1}, YieldCase{12001, 2}, YieldCase{18000, 3}}) {
        QString body;
        for (int line = 0; line < c.lines; ++line)
            body += line % 3 == 0 ? QStringLiteral("#EXTINF:-1,A\n") : line % 3 == 1 ? QStringLiteral("\n")
                                                                                       : QStringLiteral("http://a\n");
        SCOPED_TRACE(c.lines);

        quint64 before = sectionScanYields().count();
        waitForResult(parseManifestFromM3UAsync(body));
        EXPECT_EQ(sectionScanYields().count() - before, c.yields);

        before = sectionScanYields().count();
        waitForResult(parseAllSectionsFromM3UAsync(body));
        EXPECT_EQ(sectionScanYields().count() - before, c.yields);
    }
}

// The file is read in blocks of 1 MiB: the entries around a "\r\n" and a two-byte
// character cut by block ends must read as in the text forms (that a "\r\n" in two
// pieces ends one line is the line splitter's own test).
TEST_F(SectionParserTest, FileFormJoinsWhatABlockEndCuts)
{
    const qsizetype block = Utf8FileReader::kDefaultBlockBytes;
    QByteArray bytes;
    auto addLine = [&](const QByteArray &line, const QByteArray &ending = "\n") { bytes += line + ending; };
    // A comment long enough that its "\r\n" straddles the first block end.
    addLine("#EXTINF:-1 group-title=\"News\",First");
    addLine("#" + QByteArray(block - 1 - bytes.size() - 1, 'c'), "\r\n");
    ASSERT_EQ(bytes.at(block - 1), '\r');
    ASSERT_EQ(bytes.at(block), '\n');
    addLine("http://first");
    // An entry name whose "ñ" (C3 B1) straddles the second block end.
    const QByteArray extinf = "#EXTINF:-1 group-title=\"News\",A";
    addLine("#" + QByteArray(2 * block - bytes.size() - extinf.size() - 3, 'c'));
    bytes += extinf + "\xC3\xB1o\nhttp://second\n";
    ASSERT_EQ(uchar(bytes.at(2 * block - 1)), 0xC3);

    const QString body = QString::fromUtf8(bytes);
    const QString path = writeFile(bytes);
    const M3UEntryList fromFile = parseSectionFromFile(path, ContentSection::live);
    EXPECT_EQ(entryTexts(fromFile), entryTexts(parseSectionFromM3U({body, ContentSection::live})));
    // The first entry's lines stand in two blocks of the manifest scan.
    EXPECT_EQ(entriesFromOwnRuns(bytes, ContentSection::live), entryTexts(fromFile));
    EXPECT_EQ(entryTexts(fromFile),
              (QStringList{"0 live First|News|http://first", QStringLiteral("1 live Año|News|http://second")}));
}

// A list saved with a byte-order mark: Qt's decoders drop the mark from a downloaded
// body, so the bytes read as a file or scanned as bytes (indexctl, a stored body) must
// give the same text, entries and content hash, also with the mark right before the
// first "#EXTINF" line.
TEST_F(SectionParserTest, ALeadingByteOrderMarkIsNoPartOfTheText)
{
    const QByteArray mark = "\xEF\xBB\xBF";
    const QByteArray entries = "#EXTINF:-1 group-title=\"Noticias\",Canal 1\nhttp://a/1.ts\n"
                               "#EXTINF:-1 group-title=\"Pel\xC3\xAD" "culas\",Cine (2019)\nhttp://a/2.mkv\n";
    for (const QByteArray &text : {entries, "#EXTM3U\n" + entries}) {
        SCOPED_TRACE(text.left(8).constData());
        const QByteArray bytes = mark + text;
        const QString body = QString::fromUtf8(bytes);
        ASSERT_EQ(body, QString::fromUtf8(text)) << "the text road drops the mark";
        const QString path = writeFile(bytes);
        EXPECT_EQ(Utf8FileReader::readAll(path), body);

        const PlaylistManifest manifest = parseManifestFromUtf8(bytes);
        EXPECT_EQ(manifest, parseManifestFromM3U(body));
        EXPECT_EQ(manifest.hash, sha1Hex(body));
        EXPECT_EQ(manifest.total, 2);
        for (ContentSection section : {ContentSection::live, ContentSection::movies}) {
            const QStringList expected = entryTexts(parseSectionFromM3U({body, section}));
            EXPECT_EQ(expected.size(), 1);
            EXPECT_EQ(entryTexts(parseSectionFromFile(path, section)), expected);
            EXPECT_EQ(entriesFromOwnRuns(bytes, section), expected);
        }
    }
}

// A text with lone surrogates (half an emoji cut off by whoever shortened a name)
// is kept as its UTF-8 form, where each lone half is one '?': the places the text's
// scan notes must be those of these bytes, or a section read from them starts inside
// another line and its last run ends past the bytes.
TEST_F(SectionParserTest, RunsOfATextWithLoneSurrogatesAreThoseOfItsUtf8Form)
{
    const QChar high(0xD83D);
    const QChar low(0xDCFA);
    QString body = QStringLiteral("#EXTM3U\n");
    for (int i = 0; i < 3; ++i) {
        body += QStringLiteral("#EXTINF:-1 group-title=\"News\",Cut ") + high + QString::number(i)
                + QStringLiteral("\nhttp://live/") + QString::number(i) + u'\n';
        body += QStringLiteral("#EXTINF:-1 group-title=\"Peliculas\",Half ") + low + QStringLiteral(" Pair ") + high
                + low + QStringLiteral(" (2019)\nhttp://film/") + QString::number(i) + u'\n';
    }
    body += QStringLiteral("#EXTINF:-1 group-title=\"News\",Ends ") + high + QStringLiteral("\nhttp://live/end");
    // The bytes in a block of their own size: a read past them is a read past the block.
    const QByteArray encoded = body.toUtf8();
    const QByteArray bytes(encoded.constData(), encoded.size());

    auto runs = std::make_shared<SectionRuns>();
    parseManifestFromM3U(body, sha1Hex(body), runs.get());
    SectionRuns ofBytes;
    parseManifestFromUtf8(bytes, &ofBytes);
    EXPECT_EQ(*runs, ofBytes);

    const QString pair = QString(high) + low;
    const std::vector<std::pair<ContentSection, QStringList>> expected{
        {ContentSection::live,
         {"0 live Cut ?0|News|http://live/0", "2 live Cut ?1|News|http://live/1", "4 live Cut ?2|News|http://live/2",
          "6 live Ends ?|News|http://live/end"}},
        {ContentSection::movies,
         {"1 movies Half ? Pair " + pair + " (2019)|Peliculas|http://film/0 year=2019",
          "3 movies Half ? Pair " + pair + " (2019)|Peliculas|http://film/1 year=2019",
          "5 movies Half ? Pair " + pair + " (2019)|Peliculas|http://film/2 year=2019"}}};
    for (const auto &[section, entries] : expected) {
        EXPECT_EQ(entryTexts(parseSection(SectionSource{{}, {}, section, 0, runs, bytes})), entries)
            << "runs of the text, section " << contentSectionName(section).toStdString();
        EXPECT_EQ(entryTexts(parseSection(SectionSource{{}, {}, section, 0, nullptr, bytes})), entries)
            << "whole bytes, section " << contentSectionName(section).toStdString();
    }
}

// A large body's bytes are scanned in pieces side by side: the manifest and the runs
// are those of one scan over the whole (the text form reads in one), also where a cut
// falls inside a run of one section, and a malformed byte in a late piece fails it.
TEST_F(SectionParserTest, ABodyScannedInPiecesGivesTheWholeScansManifestAndRuns)
{
    for (const bool crlf : {false, true}) {
        SCOPED_TRACE(crlf ? "CRLF" : "LF");
        const QByteArray bytes = tesk::testing::generatePlaylist({.entries = 60000, .crlf = crlf, .seed = 23});
        ASSERT_GT(bytes.size(), 12 << 20); // three pieces at least
        const QString body = QString::fromUtf8(bytes);
        SectionRuns textRuns;
        const PlaylistManifest whole = parseManifestFromM3U(body, sha1Hex(body), &textRuns);
        SectionRuns runs;
        EXPECT_EQ(parseManifestFromUtf8(bytes, &runs), whole);
        EXPECT_EQ(runs, textRuns);
        EXPECT_EQ(parseManifestFromUtf8(bytes, whole.hash, nullptr), whole);
        for (ContentSection section : {ContentSection::live, ContentSection::movies}) {
            const M3UEntryList entries = parseSectionFromUtf8(bytes, section, runs[size_t(section)]);
            EXPECT_EQ(entryTexts(entries), entryTexts(parseSectionFromM3U({body, section})));
            // Read side by side into one list of just the section's size.
            EXPECT_EQ(entries.capacity(), entries.size());
        }
        QByteArray broken = bytes;
        broken[broken.size() - 100] = char(0xFF);
        EXPECT_THROW(parseManifestFromUtf8(broken, whole.hash, &runs), PlaylistReadError);
    }
}

// How many descriptors of this process have `path` open (other descriptors, such as
// those of worker threads starting, do not count).
int openCountOf(const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    int count = 0;
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System))
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == target)
            ++count;
    return count;
}

TEST_F(SectionParserTest, FileAndByteFormsFailOnMalformedUtf8AndTheFileCloses)
{
    QByteArray bytes;
    for (int i = 0; i < 3000; ++i)
        bytes += "#EXTINF:-1 group-title=\"News\",Channel " + QByteArray::number(i) + "\nhttp://c/" + QByteArray::number(i)
                 + "\n";
    bytes += "#EXTINF:-1 group-title=\"News\",Bad \xC3( byte\nhttp://bad\n#EXTINF:-1,After\nhttp://after\n";
    const QString path = writeFile(bytes);

    ASSERT_EQ(openCountOf(path), 0);
    EXPECT_THROW(parseSectionFromFile(path, ContentSection::live), PlaylistReadError);
    EXPECT_EQ(openCountOf(path), 0);
    // The manifest of the bytes refuses them too, malformed inside or cut short.
    EXPECT_THROW(parseManifestFromUtf8(bytes), PlaylistReadError);
    EXPECT_THROW(parseManifestFromUtf8("#EXTINF:-1,Cut \xC3"), PlaylistReadError);
    EXPECT_THROW(parseSectionFromFile(m_dir.filePath(QStringLiteral("missing.m3u")), ContentSection::live),
                 PlaylistReadError);
}

} // namespace
} // namespace tesk
