/*
 * Checks moving between the menu, the list column and the body of a section, and the way back. The
 * controller knows sections by their index and learns each one's kind through a callback;
 * configureMenu tells it which indices are menu rows and slots, and refreshMenuStructure replaces
 * them when the list changes. Saved return points are popped by Back, newest first, and Back leads
 * to the menu once none is left. Several tests count the changed signal, since a call without
 * effect must stay silent. The two-press exit and the pinned group labels are tested separately
 * with small tables of inputs.
 */
#include "shell/navigation/back_exit_controller.h"
#include "shell/navigation/pinned_section_groups.h"
#include "shell/navigation/tv_nav_controller.h"
#include "platform/async/clock.h"
#include "support/qt_printing.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tesk {
namespace {

// search, home, live, movies, profile, refresh, settings
const QList<ContentType> kKinds = {ContentType::search, ContentType::home,    ContentType::liveTv,
                                   ContentType::movies, ContentType::profile, ContentType::refresh,
                                   ContentType::settings};

// The controller opens on home unless told otherwise. The index callback falls back to home for an
// index outside kKinds.
std::unique_ptr<TvNavController> makeController(int open = 1)
{
    auto nav = std::make_unique<TvNavController>(open, int(kKinds.size()),
                                                 [](int i) { return kKinds.value(i, ContentType::home); });
    // After the main rows come the indices of profile, refresh, search and settings, in this
    // order, which is not the list's order: search is 0 and yet passed fourth.
    nav->configureMenu({1, 2, 3}, 4, 5, 0, 6);
    return nav;
}

TEST(TvNavController, EmptyMainIndicesMakeMenuMovesNoOpsAndSlotsFallBackToZero)
{
    // configureMenu is deliberately not called, so there are no main rows to move through. The
    // focused index is then 0, even though section 2 is open.
    TvNavController nav(2, 7, [](int i) { return kKinds.value(i); });
    QSignalSpy changes(&nav, &TvNavController::changed);
    nav.moveMenuDown();
    nav.moveMenuUp();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(nav.focusedSectionIndex(), 0);
}

TEST(TvNavController, ShorterSectionListClampsTheOpenSection)
{
    // Settings, index 6, is open when the list shrinks to three sections. No table of moved
    // positions is passed, so the index can only be clamped, here to the last one, 2.
    auto nav = makeController(6);
    nav->refreshMenuStructure({1, 2}, 3, std::nullopt, std::nullopt, 0, std::nullopt);
    EXPECT_EQ(nav->openIndex(), 2);
    nav->refreshMenuStructure({1}, 0, std::nullopt, std::nullopt, 0, std::nullopt);
    EXPECT_EQ(nav->sectionCount(), 3) << "a count below 1 is ignored";
}

TEST(TvNavController, TheSameMenuStructureAgainNotifiesNobody)
{
    auto nav = makeController(3);
    QSignalSpy changes(nav.get(), &TvNavController::changed);
    // These are the very values makeController configured, together with the count it was
    // constructed with.
    nav->refreshMenuStructure({1, 2, 3}, 7, 4, 5, 0, 6);
    EXPECT_EQ(changes.count(), 0) << "nothing changed";
    nav->refreshMenuStructure({1, 2}, 7, 4, 5, 0, 6);
    EXPECT_EQ(changes.count(), 1) << "a main section went";
    nav->refreshMenuStructure({1, 2}, 7, 4, 5, 0, 6);
    EXPECT_EQ(changes.count(), 1);
}

// A section list that changes under the controller: a section appears or goes before
// the open one. The open section, the menu cursor and the saved return points stay on
// the sections they name, whatever their new positions.
TEST(TvNavController, TheOpenSectionAndReturnPointsFollowTheSectionsTheyName)
{
    // These numbers name kinds and index types below; they are not positions in a layout. Only
    // search and home also serve as positions, 0 and 1, which holds because every layout here
    // begins with those two.
    enum : int { search, home, live, movies, series, profile, refresh, settings };
    struct Layout {
        QList<int> sections; // the kinds, in list order
        QList<int> main;
        int profileAt, refreshAt, settingsAt;
    };
    // search, home, live, movies, profile, refresh, settings (kKinds)
    const Layout before{{search, home, live, movies, profile, refresh, settings}, {1, 2, 3}, 4, 5, 6};
    const Layout seriesAppeared{{search, home, live, movies, series, profile, refresh, settings}, {1, 2, 3, 4}, 5, 6, 7};
    const Layout liveWent{{search, home, movies, profile, refresh, settings}, {1, 2}, 3, 4, 5};
    // Gives the new index for each old one, or -1 for a section that is gone. From before to
    // seriesAppeared it is 0, 1, 2, 3, 5, 6, 7; from before to liveWent it is 0, 1, -1, 2, 3, 4, 5
    // less its last step: 0, 1, -1, 2, 3, 4, 5 read over seven old entries.
    const auto movedTo = [](const Layout &from, const Layout &to) {
        QList<int> moved;
        for (int kind : from.sections)
            moved << int(to.sections.indexOf(kind));
        return moved;
    };
    // Must stay in the order of the enum above, since a kind's number is used as the index here.
    const QList<ContentType> types = {ContentType::search, ContentType::home,    ContentType::liveTv,
                                      ContentType::movies, ContentType::series,  ContentType::profile,
                                      ContentType::refresh, ContentType::settings};
    struct Case {
        const char *what;
        const Layout *after;
        int open;              // a kind, opened from the menu
        int expectedOpen;      // its index in the new list
        TvMenuSlot expectedSlot;
    };
    const Case cases[] = {
            {"settings after a new section", &seriesAppeared, settings, 7, TvMenuSlot::settings},
            {"refresh after a new section", &seriesAppeared, refresh, 6, TvMenuSlot::refresh},
            {"movies after a section went", &liveWent, movies, 2, TvMenuSlot::main},
            {"settings after a section went", &liveWent, settings, 5, TvMenuSlot::settings},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The callback captures this pointer by reference, so pointing it at another layout
        // changes what the controller is told about each index.
        const Layout *shown = &before;
        TvNavController nav(home, int(before.sections.size()),
                            [&](int i) { return types.value(shown->sections.value(i, home)); });
        nav.configureMenu(before.main, before.profileAt, before.refreshAt, search, before.settingsAt);
        nav.goToMenuIndex(int(before.sections.indexOf(c.open)));
        nav.enterContent();
        // Movies has a list column and is entered there; settings and refresh have none and go
        // straight to the body.
        ASSERT_EQ(nav.layer(), c.open == movies ? TvNavLayer::list : TvNavLayer::body);

        // Switched before the refresh, so that a kind looked up during it already comes from the
        // new list.
        shown = c.after;
        nav.refreshMenuStructure(c.after->main, int(c.after->sections.size()), c.after->profileAt, c.after->refreshAt,
                                 search, c.after->settingsAt, movedTo(before, *c.after));
        EXPECT_EQ(nav.openIndex(), c.expectedOpen);
        // No return point is saved here, so a single Back leads to the menu from either layer, and
        // the cursor must stand on the section that was open, at its new position.
        nav.handleBack();
        EXPECT_EQ(nav.layer(), TvNavLayer::menu);
        EXPECT_EQ(nav.menuSlot(), c.expectedSlot);
        EXPECT_EQ(nav.focusedSectionIndex(), c.expectedOpen);
    }

    // Return points saved before the change restore the sections they were saved on:
    // settings below a jump, and movies (its menu row) below settings.
    const Layout *shown = &before;
    TvNavController nav(home, int(before.sections.size()),
                        [&](int i) { return types.value(shown->sections.value(i, home)); });
    nav.configureMenu(before.main, before.profileAt, before.refreshAt, search, before.settingsAt);
    // Index 3 is movies, the third of the main rows 1, 2, 3 and so menu row 2.
    nav.goToMenuIndex(3);
    nav.enterContent();
    nav.pushReturnPoint(); // on movies, menu row 2
    nav.goToSectionBody(6, 0);
    nav.pushReturnPoint(); // on settings
    // Leaves settings for row 4 of live, so that both saved points lie below the current place
    // when the list changes.
    nav.goToSectionBody(2, 4);
    shown = &seriesAppeared;
    // Series is inserted at index 4, which moves the saved settings from 6 to 7 and leaves the
    // saved movies at 3.
    nav.refreshMenuStructure(seriesAppeared.main, 8, 5, 6, search, 7, movedTo(before, seriesAppeared));
    nav.handleBack();
    EXPECT_EQ(nav.openIndex(), 7) << "settings";
    EXPECT_EQ(nav.layer(), TvNavLayer::body);
    // Live goes while series stays, so settings moves back from 7 to 6 and movies from 3 to 2. The
    // movies point is still on the stack and has now been carried through both changes, its menu
    // row going from 2 to 1.
    const Layout liveWentToo{{search, home, movies, series, profile, refresh, settings}, {1, 2, 3}, 4, 5, 6};
    shown = &liveWentToo;
    nav.refreshMenuStructure(liveWentToo.main, 7, 4, 5, search, 6, movedTo(seriesAppeared, liveWentToo));
    EXPECT_EQ(nav.openIndex(), 6) << "settings";
    nav.handleBack();
    EXPECT_EQ(nav.openIndex(), 2) << "movies";
    EXPECT_EQ(nav.layer(), TvNavLayer::list);
    EXPECT_EQ(nav.menuIndex(), 1) << "the movies row of the menu";
    // Both return points are used up, so this Back goes to the menu, with the cursor on movies.
    nav.handleBack();
    EXPECT_EQ(nav.focusedSectionIndex(), 2);
}

TEST(TvNavController, GoToSectionBodyClampsTheRow)
{
    auto nav = makeController();
    // Rows are held within 0 to 9999: -5 becomes 0, 12000 becomes 9999, and 7 is kept.
    for (auto [row, expected] : {std::pair{-5, 0}, std::pair{12'000, 9'999}, std::pair{7, 7}}) {
        nav->goToSectionBody(3, row);
        EXPECT_EQ(nav->listIndex(), expected);
        EXPECT_EQ(nav->layer(), TvNavLayer::body);
        EXPECT_FALSE(nav->chromeVisible());
        EXPECT_TRUE(nav->listColumnVisible());
    }
}

TEST(TvNavController, PopOnAnEmptyStackReturnsFalseWithoutNotifying)
{
    auto nav = makeController();
    QSignalSpy changes(nav.get(), &TvNavController::changed);
    EXPECT_FALSE(nav->popReturnPoint());
    EXPECT_EQ(changes.count(), 0);
}

TEST(TvNavController, ReturnPointRestoresTheSevenValuesAndEntersTheSection)
{
    auto nav = makeController();
    // Holds the index the callback got last, which after the pop has to be the restored section.
    int entered = -1;
    nav->setOnEnterSection([&entered](int i) { entered = i; });
    nav->moveMenuDown();
    nav->enterContent(ListColumnRows{{"Favoritos", "Favoritos"}, {"A", "A"}, {"B", "B"}});
    // Row 2 is B, and live is section 2 as well, so both values read 2 after the return, against
    // section 3 and row 5 before it.
    nav->setListIndex(2);
    nav->pushReturnPoint();
    nav->goToSectionBody(3, 5);
    ASSERT_EQ(nav->openIndex(), 3);
    nav->handleBack(); // a return point is stacked: Back pops it
    EXPECT_EQ(nav->openIndex(), 2);
    EXPECT_EQ(nav->listIndex(), 2);
    EXPECT_EQ(nav->layer(), TvNavLayer::list);
    EXPECT_EQ(entered, 2);
    EXPECT_FALSE(nav->hasReturnPoint());
}

TEST(TvNavController, EnterContentOnTheOpenSectionKeepsItsRow)
{
    auto nav = makeController();
    nav->moveMenuDown();
    const ListColumnRows rows{{"Favoritos", "Favoritos"}, {"Todos los canales", "Todos"}, {"A", "A"}};
    nav->enterContent(rows);
    EXPECT_EQ(nav->listIndex(), 1) << "an empty Favoritos is skipped";
    // Moves off the row chosen on first entry, so that entering again shows whether the row is
    // kept or chosen afresh.
    nav->setListIndex(2);
    nav->exitToMenu();
    nav->enterContent(rows);
    EXPECT_EQ(nav->listIndex(), 2);
}

TEST(TvNavController, MenuMovesThroughRefreshAndSettingsAndBack)
{
    auto nav = makeController();
    nav->moveMenuDown();
    nav->moveMenuDown();
    EXPECT_EQ(nav->menuIndex(), 2);
    // Down from the last main row goes to refresh, passing over profile, then to settings, where a
    // further step stays put.
    const TvMenuSlot down[] = {TvMenuSlot::refresh, TvMenuSlot::settings, TvMenuSlot::settings};
    for (TvMenuSlot slot : down) {
        nav->moveMenuDown();
        EXPECT_EQ(nav->menuSlot(), slot);
    }
    nav->moveMenuUp();
    EXPECT_EQ(nav->menuSlot(), TvMenuSlot::refresh);
    nav->moveMenuUp();
    EXPECT_EQ(nav->menuSlot(), TvMenuSlot::main);
    EXPECT_EQ(nav->menuIndex(), 2);
}

TEST(TvNavController, GoToMenuIndexOfAnUnknownIndexChangesNothing)
{
    auto nav = makeController();
    QSignalSpy changes(nav.get(), &TvNavController::changed);
    // 42 is no section of this menu; index 5 below is refresh, and going there signals once.
    nav->goToMenuIndex(42);
    EXPECT_EQ(changes.count(), 0);
    nav->goToMenuIndex(5);
    EXPECT_EQ(nav->menuSlot(), TvMenuSlot::refresh);
    EXPECT_EQ(changes.count(), 1);
}

TEST(TvNavController, ExitToHomeWithoutHomeOpensTheFirstMainSection)
{
    // Index 0 is search and the others are live, so there is no home to open and the first main
    // row, 1, takes its place.
    TvNavController nav(0, 3, [](int i) { return i == 0 ? ContentType::search : ContentType::liveTv; });
    nav.configureMenu({1, 2}, std::nullopt, std::nullopt, 0, std::nullopt);
    nav.exitToHome();
    EXPECT_EQ(nav.openIndex(), 1);
    EXPECT_EQ(nav.layer(), TvNavLayer::list);
    EXPECT_FALSE(nav.chromeVisible());
}

TEST(BackExitController, TwoSecondsInclusiveInMicroseconds)
{
    // Time moves only when the test advances it, so the limit can be checked to the microsecond.
    ScopedManualClock clock;
    BackExitController back;
    EXPECT_FALSE(back.shouldExit());
    // Exactly two seconds after the first press still counts as the second press.
    clock->advanceMicros(2'000'000);
    EXPECT_TRUE(back.shouldExit());
    BackExitController late;
    EXPECT_FALSE(late.shouldExit());
    clock->advanceMicros(2'000'001);
    EXPECT_FALSE(late.shouldExit()) << "a new first press";
    // Counted from the refused press, not from the first one, which by now lies 4,000,000
    // microseconds back. Exiting here shows that a late press starts a new wait.
    clock->advanceMicros(1'999'999);
    EXPECT_TRUE(late.shouldExit());
}

TEST(PinnedSectionGroups, LabelsAndTheirKinds)
{
    EXPECT_EQ(PinnedSectionGroups::kindOf(ContentType::liveTv, QStringLiteral("Mi Lista")), std::nullopt);
    // The label matches despite the leading space and the small initial.
    EXPECT_EQ(PinnedSectionGroups::kindOf(ContentType::liveTv, QStringLiteral(" favoritos")), PinnedKind::favorites);
    EXPECT_EQ(PinnedSectionGroups::kindOf(ContentType::liveTv, QStringLiteral("Historial")), std::nullopt);
    EXPECT_EQ(PinnedSectionGroups::kindOf(ContentType::series, QStringLiteral("Nuevas temporadas")), PinnedKind::recent);
    // The label for all series means no filter, so there is no group to filter by, while an
    // ordinary group's name is passed through.
    EXPECT_EQ(PinnedSectionGroups::catalogFilterGroup(QStringLiteral("Todas las series")), std::nullopt);
    EXPECT_EQ(PinnedSectionGroups::catalogFilterGroup(QStringLiteral("Acción")), QStringLiteral("Acción"));
    // The provider's own "favoritos " counts as the pinned label and is dropped, so Favoritos
    // appears once, on top.
    EXPECT_EQ(PinnedSectionGroups::merge(ContentType::liveTv,
                                         {QStringLiteral("favoritos "), QStringLiteral("Noticias")}),
              (QStringList{QStringLiteral("Favoritos"), QStringLiteral("Todos los canales"), QStringLiteral("Noticias")}));
}

} // namespace
} // namespace tesk

#include "shell/section_body_panel.h"

namespace tesk {
namespace {

TEST(SectionBodyPanel, PlaceholderHintsAndTheSettingsBodyOnlyOutsideTheMenu)
{
    // The flag tells whether the section has a list column: in the body the left arrow is
    // announced as leading to the list with one, and to the menu without.
    EXPECT_EQ(SectionBodyPanel::hint(TvNavLayer::menu, true), QStringLiteral("Vista previa · → entrar"));
    EXPECT_EQ(SectionBodyPanel::hint(TvNavLayer::list, true), QStringLiteral("Lista · → panel · ← menú"));
    EXPECT_EQ(SectionBodyPanel::hint(TvNavLayer::body, true), QStringLiteral("Contenido · ← lista"));
    EXPECT_EQ(SectionBodyPanel::hint(TvNavLayer::body, false), QStringLiteral("Contenido · ← menú"));

    const QUrl settings(QStringLiteral("qrc:/settings/Body.qml"));
    // The registration belongs to the class rather than to an object, so it would stay in place
    // after this test if the empty address below didn't undo it.
    SectionBodyPanel::registerBody(ContentType::settings, settings);
    EXPECT_TRUE(SectionBodyPanel::bodyFor(ContentType::settings, TvNavLayer::menu).isEmpty())
            << "previewed from the menu, settings shows the placeholder";
    EXPECT_EQ(SectionBodyPanel::bodyFor(ContentType::settings, TvNavLayer::list), settings);
    EXPECT_EQ(SectionBodyPanel::bodyFor(ContentType::settings, TvNavLayer::body), settings);
    // A kind for which no body was registered here gives an empty address, even in the body layer.
    EXPECT_TRUE(SectionBodyPanel::bodyFor(ContentType::favorites, TvNavLayer::body).isEmpty());
    SectionBodyPanel::registerBody(ContentType::settings, QUrl());
    EXPECT_TRUE(SectionBodyPanel::bodyFor(ContentType::settings, TvNavLayer::body).isEmpty());
}

} // namespace
} // namespace tesk
