/*
 * Feeds a settings page controller with key presses and taps and checks which row has the focus,
 * which ids it reports as selected and when it asks to close. Focus is read in two ways:
 * focusedRow() is a position among all rows, focusIndex() one among the rows that can take the
 * focus. The last test puts the QML page over such a controller and sends the keys through a
 * window instead.
 */
#include "shell/ui/tv_settings_page.h"

#include "shell/view_url.h"
#include "support/qstring_printer.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace tesk;

namespace {

TvSettingsRow row(const char *id, bool header = false, bool disabled = false)
{
    TvSettingsRow made;
    made.id = QString::fromLatin1(id);
    made.title = made.id;
    made.isHeader = header;
    made.disabled = disabled;
    return made;
}

// Sends a key press, `repeat` standing for a held key; the result is whether the page took it.
bool key(TvSettingsPageController &page, int key, bool repeat = false)
{
    return page.handleKey(KeyInput::classify(key, true, repeat));
}

// The first argument of each recorded signal, oldest first; comparing the whole list also catches
// a selection too many.
QStringList chosen(QSignalSpy &spy)
{
    QStringList ids;
    for (const QList<QVariant> &call : spy)
        ids.append(call.at(0).toString());
    return ids;
}

} // namespace

TEST(TvSettingsPageTest, FocusSkipsHeadersAndDisabledRowsWithoutWrapping)
{
    // Only rows 1, 3 and 4 can take the focus, so it starts at 1 and the first Down goes to 3.
    TvSettingsPageController page(QStringLiteral("Control Parental"), QStringLiteral("family"),
                                  {row("about", true), row("a"), row("off", false, true), row("b"), row("c")});
    QSignalSpy selected(&page, &TvSettingsPageController::selected);
    EXPECT_EQ(page.focusedRow(), 1);
    EXPECT_TRUE(key(page, Qt::Key_Down, true));
    EXPECT_EQ(page.focusedRow(), 3);
    // The first of these reaches row 4; the second finds no row below and stays there.
    key(page, Qt::Key_Down, true);
    key(page, Qt::Key_Down, true);
    EXPECT_EQ(page.focusedRow(), 4);
    key(page, Qt::Key_Return);
    EXPECT_EQ(chosen(selected), QStringList{QStringLiteral("c")});
    for (int i = 0; i < 5; ++i)
        key(page, Qt::Key_Up);
    EXPECT_EQ(page.focusedRow(), 1);
    EXPECT_FALSE(key(page, Qt::Key_Right));
    EXPECT_FALSE(page.handleKey(KeyInput::classify(Qt::Key_Return, false, false))); // key-up is not handled
}

TEST(TvSettingsPageTest, BackAndLeftCloseAndAPageWithoutFocusableRowsLetsOkPass)
{
    // Neither row can take the focus, so the focused row is -1; Up and Down are still taken, OK is
    // not.
    TvSettingsPageController page(QStringLiteral("Listas bloqueadas"), QString(), {row("hint", true), row("loading", false, true)});
    QSignalSpy close(&page, &TvSettingsPageController::closeRequested);
    EXPECT_TRUE(key(page, Qt::Key_Down));
    EXPECT_TRUE(key(page, Qt::Key_Up));
    EXPECT_FALSE(key(page, Qt::Key_Return));
    EXPECT_EQ(page.focusedRow(), -1);
    EXPECT_TRUE(key(page, Qt::Key_Left));
    EXPECT_TRUE(key(page, Qt::Key_Escape));
    EXPECT_EQ(close.count(), 2);
}

TEST(TvSettingsPageTest, RebuildsKeepTheFocusOrClampItWhenTheLengthChanges)
{
    TvSettingsPageController page(QStringLiteral("t"), QString(), {row("a"), row("b"), row("c"), row("d"), row("e")});
    for (int i = 0; i < 3; ++i)
        key(page, Qt::Key_Down);
    // Still five rows, so focus index 3 stands; with two rows the last index is 1, and 3 is cut to
    // that.
    page.setRows({row("a"), row("b"), row("x"), row("d"), row("e")});
    EXPECT_EQ(page.focusIndex(), 3);
    page.setRows({row("a"), row("b")});
    EXPECT_EQ(page.focusIndex(), 1);
    EXPECT_EQ(page.focusedRow(), 1);
}

TEST(TvSettingsPageTest, SharedIdsFocusTheFirstAndTapsIgnoreHeadersAndDisabledRows)
{
    TvSettingsPageController page(QStringLiteral("t"), QString(),
                                  {row("h", true), row("same"), row("same"), row("off", false, true)});
    QSignalSpy selected(&page, &TvSettingsPageController::selected);
    QSignalSpy moved(&page, &TvSettingsPageController::moved);
    key(page, Qt::Key_Down);
    EXPECT_EQ(page.focusedRow(), 1); // the second "same" is never shown focused
    // Tapping row 2 selects it, yet the focus goes to index 0, the first row with its id.
    page.tap(2);
    EXPECT_EQ(page.focusIndex(), 0);
    page.tap(0);
    page.tap(3);
    EXPECT_EQ(chosen(selected), QStringList{QStringLiteral("same")});
    EXPECT_EQ(moved.count(), 1); // a tap does not scroll
}

// Generated with the shell's QML module; referencing it keeps its types registered here.
void qml_register_types_Tesk_Shell();

TEST(TvSettingsPageViewTest, DrawsTheRowsAndPassesTheWindowsKeys)
{
    [[maybe_unused]] volatile auto keepRegistration = &qml_register_types_Tesk_Shell;
    // Has to come before the first window is made.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    TvSettingsPageController page(QStringLiteral("Control Parental"), QStringLiteral("menu"),
                                  {row("about", true), row("pin"), row("lists"), row("filters")});
    QSignalSpy selected(&page, &TvSettingsPageController::selected);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, viewUrl(u"Tesk.Shell", u"TvSettingsPage"));
    // The controller is given during creation, so the page's bindings find it when they first run.
    std::unique_ptr<QObject> created(component.createWithInitialProperties({{QStringLiteral("controller"), QVariant::fromValue(&page)}}));
    ASSERT_TRUE(created) << component.errorString().toStdString();
    auto *item = qobject_cast<QQuickItem *>(created.get());
    QQuickWindow window;
    window.resize(1280, 720);
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(1280, 720));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    item->forceActiveFocus();
    auto *list = item->findChild<QQuickItem *>(QStringLiteral("tvSettingsRows"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->property("count").toInt(), 4);
    // The focus starts on "pin", below the header; Down takes it to "lists", which Return selects.
    QTest::keyClick(&window, Qt::Key_Down);
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(chosen(selected), QStringList{QStringLiteral("lists")});
    // The window is declared after `created` and so destroyed before it; the item leaves its scene
    // first.
    item->setParentItem(nullptr);
}
