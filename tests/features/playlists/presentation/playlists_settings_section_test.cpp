/*
 * Drives the playlists settings section with key presses and taps, and checks the cards it lists
 * and the callback each one reaches. Two cards are present in every setup here, and two more
 * appear while the shell's account actions are plugged in. The language, the manager opener and
 * the shell actions are process-wide. Callbacks stored there capture a test's local variables, so
 * each test clears them before it ends.
 */
#include "features/playlists/presentation/playlists_settings_section.h"

#include "core/i18n/app_strings.h"
#include "core/navigation/shell_seams.h"
#include "features/playlists/presentation/playlist_manager_opener.h"

#include <gtest/gtest.h>

using namespace tesk;

namespace {

// A first press, neither a release nor an auto-repeat.
KeyInput down(int key)
{
    return KeyInput::classify(key, true, false);
}

TEST(PlaylistsSettingsSectionTest, CardsOpenTheManagerWithOrWithoutTheAddForm)
{
    AppStrings::setCurrentLocale(QStringLiteral("es"));
    // Records the flag of each opening: true asks for the add form, false for the plain manager.
    QList<bool> opened;
    PlaylistsSettingsSection section([&](bool openAdd) { opened << openAdd; });
    const QVariantList cards = section.cards();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(section.title(), QStringLiteral("Mis listas"));
    EXPECT_EQ(cards[0].toMap()[QStringLiteral("title")].toString(), QStringLiteral("Añadir lista"));
    EXPECT_EQ(cards[0].toMap()[QStringLiteral("value")].toString(), QStringLiteral("Elegir tipo de fuente"));
    EXPECT_EQ(cards[1].toMap()[QStringLiteral("title")].toString(), QStringLiteral("Listas IPTV y fuentes"));
    EXPECT_EQ(cards[1].toMap()[QStringLiteral("subtitle")].toString(), QStringLiteral("Gestiona M3U, Xtream y XMLTV"));
    // The same section answers in the new language, so its texts are looked up on each call and
    // not stored when it is built.
    AppStrings::setCurrentLocale(QStringLiteral("en"));
    EXPECT_EQ(section.title(), QStringLiteral("My lists"));
    EXPECT_EQ(section.cards()[0].toMap()[QStringLiteral("title")].toString(), QStringLiteral("Add playlist"));

    EXPECT_TRUE(section.handleKey(down(Qt::Key_Return)));
    EXPECT_TRUE(section.handleKey(down(Qt::Key_Down)));
    // With two cards the second Down has nowhere to go, and the focus stays at 1.
    EXPECT_TRUE(section.handleKey(down(Qt::Key_Down)));
    EXPECT_EQ(section.focusIndex(), 1);
    EXPECT_TRUE(section.handleKey(down(Qt::Key_Return)));
    // The release of Return is not handled. Otherwise one push of the button would open the
    // manager twice.
    EXPECT_FALSE(section.handleKey(KeyInput::classify(Qt::Key_Return, false, false)));
    EXPECT_EQ(opened, (QList<bool>{true, false}));

    int exits = 0;
    QObject::connect(&section, &PlaylistsSettingsSection::exitToMenu, [&] { ++exits; });
    EXPECT_TRUE(section.handleKey(down(Qt::Key_Left)));
    EXPECT_TRUE(section.handleKey(down(Qt::Key_Escape)));
    EXPECT_EQ(exits, 2);
}

TEST(PlaylistsSettingsSectionTest, WithoutAnOpenerNothingHappensAndTheOpenerIsUsedOnceSet)
{
    PlaylistsSettingsSection section;
    // The key is consumed even though there is nothing to open.
    EXPECT_TRUE(section.handleKey(down(Qt::Key_Return)));
    QList<bool> opened;
    // Set after the section was built: the opener is looked up when a card is activated.
    PlaylistManagerOpener::instance().open = [&](bool openAdd) { opened << openAdd; };
    section.tapCard(1);
    PlaylistManagerOpener::instance().open = {};
    EXPECT_EQ(opened, QList<bool>{false});
}

TEST(PlaylistsSettingsSectionTest, ThePluggedInAccountActionsAddTheParentalAndProfileNameCards)
{
    AppStrings::setCurrentLocale(QStringLiteral("es"));
    int parental = 0;
    int rename = 0;
    ShellSeams::services().openParentalSettings = [&] { ++parental; };
    ShellSeams::services().renameActiveProfile = [&] { ++rename; };
    QList<bool> opened;
    PlaylistsSettingsSection section([&](bool openAdd) { opened << openAdd; });
    const QVariantList cards = section.cards();
    ASSERT_EQ(cards.size(), 4);
    EXPECT_EQ(cards[2].toMap()[QStringLiteral("title")].toString(), QStringLiteral("Control Parental"));
    EXPECT_EQ(cards[2].toMap()[QStringLiteral("value")].toString(), QStringLiteral("PIN · listas · filtros"));
    EXPECT_EQ(cards[3].toMap()[QStringLiteral("title")].toString(), QStringLiteral("Renombrar perfil actual"));
    EXPECT_EQ(cards[3].toMap()[QStringLiteral("kind")].toString(), QStringLiteral("action"));
    // Five presses over four cards stop at the last index, 3.
    for (int i = 0; i < 5; ++i)
        section.handleKey(down(Qt::Key_Down));
    EXPECT_EQ(section.focusIndex(), 3);
    section.handleKey(down(Qt::Key_Return));
    // A tap acts on the card with the given index, wherever the focus is; here that is the
    // parental card, while the focus is on 3.
    section.tapCard(2);
    ShellSeams::services().openParentalSettings = {};
    ShellSeams::services().renameActiveProfile = {};
    EXPECT_EQ(parental, 1);
    EXPECT_EQ(rename, 1);
    EXPECT_TRUE(opened.isEmpty());
    // The list is rebuilt on each call, so the two extra cards go as soon as their actions are
    // cleared.
    EXPECT_EQ(section.cards().size(), 2);
}

} // namespace
