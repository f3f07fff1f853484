// Bodies above the worker limit are scanned on the UI thread: each slice between
// two turns of the event loop must stay short on a 300,000-entry playlist. This
// is a bound on the slices, not a timing benchmark (those are in bench/).
#include "core/cache/playlist/tesk_section_parser.h"
#include "support/playlist_generator.h"
#include "support/stall_meter.h"

#include "parse_test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace tesk {
namespace {

constexpr qint64 kLongestAllowedGapMs = 50;

class SectionParserStallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_bytes = new QByteArray(tesk::testing::generatePlaylist({}));
        s_body = new QString(QString::fromUtf8(*s_bytes));
        s_manifest = new TeskPlaylistManifest(parseManifestFromM3U(*s_body));
    }
    static void TearDownTestSuite()
    {
        delete s_manifest;
        delete s_body;
        delete s_bytes;
    }

    // The longest gap between event-loop turns while `job` runs, best of up to
    // five runs: a slice that is too long shows in every run, while other
    // processes on a busy machine (tests run in parallel) only delay some.
    template <typename T>
    static qint64 longestGap(const std::function<QCoro::Task<T>()> &job, T &result)
    {
        qint64 best = std::numeric_limits<qint64>::max();
        for (int run = 0; run < 5 && best >= kLongestAllowedGapMs; ++run) {
            tesk::testing::StallMeter meter;
            meter.start();
            result = tesk::testing::waitForResult(job());
            meter.stop();
            EXPECT_GT(meter.ticks(), 20); // the meter did run beside the job
            best = qMin(best, meter.longestGapMs());
        }
        return best;
    }

    static qint64 count(ContentSection section) { return s_manifest->counts.value(section); }

    static QByteArray *s_bytes;
    static QString *s_body;
    static TeskPlaylistManifest *s_manifest;
};

QByteArray *SectionParserStallTest::s_bytes = nullptr;
QString *SectionParserStallTest::s_body = nullptr;
TeskPlaylistManifest *SectionParserStallTest::s_manifest = nullptr;

// One test for all forms, so that the heavy jobs never run beside each other
// when tests run in parallel. Section parses get the section's count from the
// manifest, as the index passes it.
TEST_F(SectionParserStallTest, ChunkedFormsKeepSlicesShortOnALargeBody)
{
    ASSERT_GT(s_body->size(), kMaxWorkerBodyChars);
    {
        SCOPED_TRACE("manifest scan");
        const QString body = *s_body;
        TeskPlaylistManifest manifest;
        EXPECT_LT(longestGap<TeskPlaylistManifest>([body] { return parseManifestFromM3UAsync(body); }, manifest),
                  kLongestAllowedGapMs);
        EXPECT_EQ(manifest, *s_manifest);
        EXPECT_EQ(manifest.total, 300'000);
    }
    // Series entries cost the most per entry (episode markers); movies the most in number.
    for (ContentSection section : {ContentSection::series, ContentSection::movies}) {
        SCOPED_TRACE("section parse, " + contentSectionName(section).toStdString());
        const SectionParseArgs args{*s_body, section, count(section)};
        M3UEntryList entries;
        EXPECT_LT(longestGap<M3UEntryList>([args] { return parseSectionFromM3UAsync(args); }, entries),
                  kLongestAllowedGapMs);
        EXPECT_EQ(entries.size(), count(section));
        EXPECT_GT(entries.size(), 50'000);
    }
    {
        SCOPED_TRACE("file parse, series");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("body.m3u"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(*s_bytes), s_bytes->size());
        file.close();
        const qint64 expected = count(ContentSection::series);
        M3UEntryList entries;
        EXPECT_LT(longestGap<M3UEntryList>(
                      [path, expected] { return parseSectionFromFileAsync(path, ContentSection::series, expected); },
                      entries),
                  kLongestAllowedGapMs);
        EXPECT_EQ(entries.size(), expected);
    }
}

} // namespace
} // namespace tesk
