/*
 * Checks that the interface font loads from the application itself and which family is chosen from
 * a list of installed ones.
 */
#include "shell/app/theme.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

#include <gtest/gtest.h>

namespace tesk {
namespace {

TEST(TeskTheme, TheInterfaceFontComesWithTheApplicationInItsFourWeights)
{
    ASSERT_TRUE(Theme::loadBundledFonts());
    EXPECT_EQ(Theme::theme().fontFamily(), QStringLiteral("Nunito Sans"));

    // Each weight the views ask for resolves to a face of its own, not a synthesised one.
    for (QFont::Weight weight : {QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold}) {
        QFont font(QStringLiteral("Nunito Sans"));
        font.setPixelSize(15);
        font.setWeight(weight);
        // QFontInfo tells which face was really matched, while QFont would only repeat what was
        // asked for.
        const QFontInfo info(font);
        EXPECT_EQ(info.family(), QStringLiteral("Nunito Sans")) << int(weight);
        EXPECT_EQ(info.weight(), int(weight)) << int(weight);
    }
}

TEST(TeskTheme, FallsBackToAnInstalledFamily)
{
    struct Case {
        QStringList installed;
        const char *picked;
    };
    // Nunito Sans wins even when listed second, "dejavu sans" matches regardless of case but is
    // returned in its proper spelling, and an unknown or empty list ends at "Sans Serif".
    const Case cases[] = {
        {{"DejaVu Sans", "Nunito Sans"}, "Nunito Sans"},
        {{"dejavu sans"}, "DejaVu Sans"},
        {{"Liberation Serif"}, "Sans Serif"},
        {{}, "Sans Serif"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Theme::pickFontFamily(c.installed), QString::fromLatin1(c.picked)) << c.installed.join(u',').toStdString();
}

} // namespace
} // namespace tesk
