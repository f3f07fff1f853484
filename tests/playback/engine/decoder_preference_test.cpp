/*
 * Checks how a stored decoder name becomes a preference and then the engine's hwdec value, and how
 * the repository keeps that name in the preferences file. The mapping is tested on plain strings,
 * the repository on a real file in a temporary folder, with each future waited for before the next
 * step.
 */
#include "playback/engine/decoder_preference.h"

#include "support/qstring_printer.h"
#include "support/wait.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tesk;

TEST(DecoderPreference, StoredNamesMatchExactlyAndMapToTheEngineValue)
{
    struct Case {
        const char *stored;
        DecoderPreference preference;
        const char *hwdec;
    };
    // Names are compared without trimming or case folding. " hardware" with its leading space
    // falls back to automatic, and so reaches the engine as "auto-safe", not as "auto".
    const Case cases[] = {
        {"auto", DecoderPreference::automatic, "auto-safe"},
        {"hardware", DecoderPreference::hardware, "auto"},
        {"software", DecoderPreference::software, "no"},
        {"Software", DecoderPreference::automatic, "auto-safe"}, // exact match only
        {" hardware", DecoderPreference::automatic, "auto-safe"},
        {"", DecoderPreference::automatic, "auto-safe"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        const DecoderPreference read = DecoderPreferenceMapping::fromStorageKey(QString::fromUtf8(c.stored));
        EXPECT_EQ(read, c.preference);
        EXPECT_EQ(DecoderPreferenceMapping::hwdecValue(read).toStdString(), c.hwdec);
    }
}

TEST(PlayerSettingsRepository, WritesTheNameAndReadsItBackEveryTime)
{
    QTemporaryDir dir;
    // The folder is declared before the preferences so that it is removed after them.
    Preferences prefs(dir.filePath(QStringLiteral("prefs.json")));
    const PlayerSettingsRepository repository(&prefs);
    EXPECT_EQ(tesk::testing::waitFor(repository.getDecoderPreference()), DecoderPreference::automatic);

    tesk::testing::waitFor(repository.setDecoderPreference(DecoderPreference::hardware));
    // Reading the key past the repository pins the stored spelling.
    EXPECT_EQ(prefs.getString(QStringLiteral("tesk_decoder_preference"), {}), QStringLiteral("hardware"));
    EXPECT_EQ(tesk::testing::waitFor(repository.getDecoderPreference()), DecoderPreference::hardware);

    // Nothing is cached: a change made elsewhere is seen at the next read, and a
    // damaged value reads as automatic without being rewritten.
    prefs.setString(QStringLiteral("tesk_decoder_preference"), QStringLiteral("Software"));
    EXPECT_EQ(tesk::testing::waitFor(repository.getDecoderPreference()), DecoderPreference::automatic);
    EXPECT_EQ(prefs.getString(QStringLiteral("tesk_decoder_preference"), {}), QStringLiteral("Software"));
}
