// Playlists the scans were not written against: one put together here with
// random choices (fixed seed) from the shapes providers produce, with its
// expected index tallied as it is written, and the free-TV fixture, checked
// against counts taken in plain ways. Content hashes come from `sha1sum`.
#include "playlist/parser/section_parser.h"
#include "playlist/parser/utf8_file_reader.h"

#include "parse_test_support.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <random>

namespace tesk {
namespace {

QString sha1sumOf(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("sha1sum"), {path});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("sha1sum failed");
    return QString::fromLatin1(process.readAllStandardOutput().left(40));
}

struct Shape {
    ContentSection section;
    QString group;
    QString title; // "%1" takes a number
};

// Group and title pairs whose section is plain from the rules of the catalogue.
const std::array<Shape, 12> kShapes{{
    {ContentSection::series, "SERIES NETFLIX", "La casa %1 S01E0%1"},
    {ContentSection::series, "Doramas", "Amor en Seúl S02E1%1 - Capítulo"},
    {ContentSection::movies, "Terror (CAST)", "La noche %1 (1987)"},
    {ContentSection::movies, "Cine Clásico", "Casablanca %1 (1942)"},
    {ContentSection::radio, "RADIO ESPAÑA", "Cadena %1"},
    {ContentSection::radio, "Música", "Éxitos %1"},
    {ContentSection::live, "Noticias", "Canal %1 HD"},
    {ContentSection::live, "noticias", "Canal %1 SD"},
    {ContentSection::live, "Deportes", "Final de liga 2022 #%1"},
    {ContentSection::live, "", "Sin grupo %1"},
    {ContentSection::series, "Noticias", "Reportajes %1 S03E04"},
    {ContentSection::movies, "ES | General", "Documental %1 1999"},
}};

class HandWrittenPlaylist {
public:
    explicit HandWrittenPlaylist(unsigned seed) : m_random(seed)
    {
        m_bytes = "\xEF\xBB\xBF";
        line(QStringLiteral("#EXTM3U x-tvg-url=\"http://guide.example/epg.xml\""));
        for (int i = 0; i < 400; ++i)
            item(i);
        line(QStringLiteral("#EXTINF:-1 group-title=\"Al final\",Sin dirección")); // dangling at the end
    }

    QByteArray bytes() const { return m_bytes; }
    qint64 count(ContentSection section) const { return m_counts[size_t(section)]; }
    QStringList groups(ContentSection section) const { return m_groups[size_t(section)]; }
    QStringList entries(ContentSection section) const { return m_entries[size_t(section)]; }
    qint64 total() const { return m_position; }

private:
    int below(int bound) { return int(m_random() % unsigned(bound)); }

    // Every line ends in "\n", "\r\n" or "\r" and may carry trailing blanks.
    void line(const QString &text)
    {
        static const char *const endings[] = {"\n", "\r\n", "\r"};
        static const char *const trailers[] = {"", "", "", " ", "\t ", "  "};
        m_bytes += text.toUtf8() + trailers[below(6)] + endings[below(3)];
    }

    QString extinf(const QString &group, const QString &title, const QString &number)
    {
        // Attributes in any order, some absent, some that are no concern of the index.
        QStringList attributes;
        if (!group.isEmpty() || below(2))
            attributes << QStringLiteral("group-title=\"%1\"").arg(group);
        const int nameKind = below(3);
        if (nameKind == 0)
            attributes << QStringLiteral("tvg-name=\"%1\"").arg(title);
        else if (nameKind == 1)
            attributes << QStringLiteral("tvg-name=\"  \"");
        attributes << QStringLiteral("tvg-logo=\"http://img.example/%1,w300.png\"").arg(number);
        attributes << QStringLiteral("tvg-id=\"id.%1\"").arg(number);
        if (below(2))
            attributes << QStringLiteral("tvg-chno=\"%1\"").arg(number);
        if (below(3) == 0)
            attributes << QStringLiteral("catchup=\"default\" catchup-days=\"7\"");
        std::shuffle(attributes.begin(), attributes.end(), m_random);
        // With a tvg-name the text after the comma is not the name.
        const QString shown = nameKind == 0 ? QStringLiteral("nombre corto") : title;
        return QStringLiteral("#EXTINF:%1 ").arg(below(2) ? -1 : 0) + attributes.join(u' ') + u',' + shown;
    }

    void item(int i)
    {
        const QString number = QString::number(i);
        const Shape &shape = kShapes[size_t(below(int(kShapes.size())))];
        const QString title = shape.title.arg(number);
        const QString url = QStringLiteral("http://stream.example/%1/%2.ts").arg(contentSectionName(shape.section), number);

        const int kind = below(10);
        if (kind == 0) // a dangling line before the real one, in another group
            line(extinf(QStringLiteral("Perdido"), QStringLiteral("Perdido %1").arg(number), number));
        if (kind == 1) // an option line before the entry does not reach it
            line(QStringLiteral("#EXTVLCOPT:sub-file=http://subs.example/early.srt"));
        line(extinf(shape.group, title, number));
        QString subtitle;
        for (int n = below(3); n > 0; --n) {
            switch (below(4)) {
            case 0:
                line(QStringLiteral("#EXTVLCOPT:http-user-agent=Mozilla/5.0"));
                break;
            case 1:
                subtitle = QStringLiteral("http://subs.example/%1.srt").arg(number);
                line(QStringLiteral("#EXTVLCOPT:sub-file=") + subtitle);
                break;
            case 2:
                line(QStringLiteral("# comentario"));
                break;
            default:
                line(QString());
                break;
            }
        }
        line((below(4) == 0 ? QStringLiteral("   ") : QString()) + url);
        if (below(8) == 0)
            line(QStringLiteral("http://stray.example/%1").arg(number)); // no pending entry: ignored

        const size_t slot = size_t(shape.section);
        ++m_counts[slot];
        if (!shape.group.isEmpty() && !m_groups[slot].contains(shape.group))
            m_groups[slot] << shape.group;
        m_entries[slot] << QStringLiteral("%1 %2|%3|%4|%5").arg(m_position).arg(title, shape.group, url, subtitle);
        ++m_position;
    }

    std::mt19937 m_random;
    QByteArray m_bytes;
    qint64 m_position = 0;
    std::array<qint64, 5> m_counts{};
    std::array<QStringList, 5> m_groups;
    std::array<QStringList, 5> m_entries;
};

QStringList shortTexts(const M3UEntryList &entries)
{
    QStringList texts;
    for (const M3UEntry &entry : entries)
        texts << QStringLiteral("%1 %2|%3|%4|%5").arg(entry.index).arg(entry.name, entry.group, entry.url, entry.subtitle);
    return texts;
}

TEST(UnseenPlaylistTest, IndexesAHandWrittenPlaylistAsTallied)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("unseen.m3u"));
    // The same list saved without its byte-order mark: the content hash is that of the
    // text, which the mark is no part of (as in a download decoded by Qt).
    const QString unmarkedPath = dir.filePath(QStringLiteral("unmarked.m3u"));
    const HandWrittenPlaylist playlist(20240611);
    ASSERT_TRUE(playlist.bytes().startsWith("\xEF\xBB\xBF"));
    const std::pair<QString, QByteArray> files[] = {{path, playlist.bytes()},
                                                    {unmarkedPath, playlist.bytes().sliced(3)}};
    for (const auto &[file, bytes] : files) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    const QString body = Utf8FileReader::readAll(path);
    ASSERT_EQ(body.front(), u'#');

    const PlaylistManifest manifest = parseManifestFromM3U(body);
    EXPECT_EQ(manifest.hash, sha1sumOf(unmarkedPath));
    EXPECT_EQ(parseManifestFromUtf8(playlist.bytes()), manifest);
    EXPECT_EQ(manifest, testing::waitForResult(parseManifestFromM3UAsync(body)));
    EXPECT_EQ(manifest.total, playlist.total());
    for (ContentSection section : kAllContentSections) {
        SCOPED_TRACE(contentSectionName(section).toStdString());
        EXPECT_EQ(manifest.counts.value(section), playlist.count(section));
        EXPECT_EQ(manifest.groups.value(section), playlist.groups(section));
        EXPECT_EQ(shortTexts(parseSectionFromM3U({body, section})), playlist.entries(section));
        EXPECT_EQ(shortTexts(parseSectionFromFile(path, section)), playlist.entries(section));
    }
    // The tally covers every kind of entry.
    for (ContentSection section : {ContentSection::live, ContentSection::series, ContentSection::movies,
                                   ContentSection::radio})
        EXPECT_GT(playlist.count(section), 10);
}

TEST(UnseenPlaylistTest, CountsTheFreeTvFixtureLikeAPlainCount)
{
    const QString path = QStringLiteral(TESK_TEST_FIXTURES "/free-tv-playlist.m3u8");
    const QString body = Utf8FileReader::readAll(path);
    const PlaylistManifest manifest = parseManifestFromM3U(body);
    EXPECT_EQ(manifest.hash, sha1sumOf(path));

    // In this list every "#EXTINF" line is followed by its address, so the entries
    // are both the "#EXTINF" lines and the lines that are no directive.
    const QStringList lines = body.split(u'\n');
    const auto extinfLines = std::count_if(lines.begin(), lines.end(), [](const QString &line) {
        return line.startsWith(QStringLiteral("#EXTINF"));
    });
    const auto addressLines = std::count_if(lines.begin(), lines.end(), [](const QString &line) {
        return !line.trimmed().isEmpty() && !line.startsWith(u'#');
    });
    EXPECT_EQ(extinfLines, 2059);
    EXPECT_EQ(addressLines, 2059);
    EXPECT_EQ(manifest.total, 2059);

    qint64 sum = 0;
    QSet<QString> listed;
    for (ContentSection section : kAllContentSections) {
        sum += manifest.counts.value(section);
        for (const QString &title : manifest.groups.value(section))
            listed.insert(title);
    }
    EXPECT_EQ(sum, manifest.total);
    QSet<QString> inFile;
    static const QRegularExpression groupTitle(QStringLiteral(R"re(group-title="([^"]*)")re"));
    for (const QRegularExpressionMatch &match : groupTitle.globalMatch(body))
        if (!match.captured(1).trimmed().isEmpty())
            inFile.insert(match.captured(1).trimmed());
    EXPECT_EQ(listed, inFile);
}

} // namespace
} // namespace tesk
