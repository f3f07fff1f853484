// Every icon the program names draws its glyph: the names are gathered from the sources
// (TeskIcon names and icon properties in the views, "..."_icon in the C++), each is shaped
// in the packaged icon font and drawn by the real TeskIcon in a window on a real display.
#include "app/theme.h"
#include "support/needs_display.h"

#include <QDirIterator>
#include <QFile>
#include <QGlyphRun>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRawFont>
#include <QRegularExpression>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <set>

void qml_register_types_Tesk_Shell();

namespace tesk {
namespace {

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The text of a QML binding starting at `from`: up to a semicolon, the comma or brace that
// ends it inside an object, or the end of its line unless the expression goes on over
// the next (a line ending in an operator or open bracket, or the next beginning with one).
QString bindingText(const QString &text, qsizetype from)
{
    static const QRegularExpression continuesBefore(QStringLiteral(R"(^\s*([?:|&+]))"));
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"')
            quoted = !quoted;
        if (quoted)
            continue;
        if (c == u'(' || c == u'[' || c == u'{')
            ++depth;
        else if ((c == u')' || c == u']' || c == u'}') && depth-- == 0)
            return text.mid(from, i - from);
        else if (c == u';' || (c == u',' && depth == 0))
            return text.mid(from, i - from);
        else if (c == u'\n' && depth == 0) {
            const QString line = text.mid(from, i - from).trimmed();
            const bool goesOn = line.isEmpty() || QStringLiteral("?:|&+").contains(line.back())
                                || continuesBefore.match(text.mid(i + 1, text.indexOf(u'\n', i + 1) - i - 1)).hasMatch();
            if (!goesOn)
                return text.mid(from, i - from);
        }
    }
    return text.mid(from);
}

// The texts a binding can give: its string literals, less those it only compares with.
void addNamesOf(const QString &binding, std::set<QString> &names)
{
    static const QRegularExpression literal(QStringLiteral(R"re("([^"\\]*)")re"));
    for (auto it = literal.globalMatch(binding); it.hasNext();) {
        const auto match = it.next();
        const QString before = binding.left(match.capturedStart()).trimmed();
        const QString after = binding.mid(match.capturedEnd()).trimmed();
        const bool compared = before.endsWith(u'=') || after.startsWith(QStringLiteral("==")) || after.startsWith(QStringLiteral("!="));
        const QString text = match.captured(1);
        if (!compared && !text.isEmpty() && !text.startsWith(u'#'))
            names.insert(text);
    }
}

// Every icon name the views and controllers give TeskIcon.
std::set<QString> iconNamesInTheSources()
{
    static const QRegularExpression iconBlock(QStringLiteral(R"(\bTeskIcon\s*\{)"));
    static const QRegularExpression nameBinding(QStringLiteral(R"(\bname\s*:)"));
    static const QRegularExpression iconProperty(QStringLiteral(R"(\b\w*[iI]con(Name)?\s*:)"));
    static const QRegularExpression cppIcon(QStringLiteral(R"re("([a-z0-9_]+)"_icon)re"));
    std::set<QString> names;
    QDirIterator files(QStringLiteral(TESK_SOURCE_DIR), {QStringLiteral("*.qml"), QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString text = readAll(path);
        if (!path.endsWith(QStringLiteral(".qml"))) {
            for (auto it = cppIcon.globalMatch(text); it.hasNext();)
                names.insert(it.next().captured(1));
            continue;
        }
        for (auto it = iconBlock.globalMatch(text); it.hasNext();) {
            const auto block = it.next();
            int depth = 1;
            qsizetype end = block.capturedEnd();
            for (; end < text.size() && depth > 0; ++end)
                depth += text[end] == u'{' ? 1 : text[end] == u'}' ? -1 : 0;
            const QString body = text.mid(block.capturedEnd(), end - block.capturedEnd());
            for (auto names_ = nameBinding.globalMatch(body); names_.hasNext();)
                addNamesOf(bindingText(body, names_.next().capturedEnd()), names);
        }
        for (auto it = iconProperty.globalMatch(text); it.hasNext();)
            addNamesOf(bindingText(text, it.next().capturedEnd()), names);
    }
    return names;
}

// The glyphs `name` shapes into in the icon font, with the fonts they come from.
QList<QGlyphRun> shaped(const QString &name)
{
    QFont font(TeskTheme::theme().iconFontFamily());
    font.setPixelSize(48);
    QTextLayout layout(name, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    return layout.glyphRuns();
}

TEST(IconsOnDisplay, EveryIconNameOfTheProgramDrawsItsGlyph)
{
    TESK_NEEDS_DISPLAY();
    const QString family = TeskTheme::theme().iconFontFamily();
    ASSERT_FALSE(family.isEmpty()) << "the icon font did not load";

    std::set<QString> gathered = iconNamesInTheSources();
    // The gathering itself: names from a view's TeskIcon, a view's icon property, a
    // binding over several lines and the C++ ones.
    for (const char *known : {"menu", "schedule", "signal_cellular_alt", "chevron_right", "play_arrow", "grid_view", "verified"})
        EXPECT_TRUE(gathered.count(QString::fromLatin1(known))) << known;
    EXPECT_FALSE(gathered.count(QStringLiteral("primary"))) << "a compared text is no icon name";
    QStringList names(gathered.begin(), gathered.end());

    // Shaping: each name is one glyph of the icon font, never its missing-glyph box (glyph 0).
    for (const QString &name : names) {
        const QList<QGlyphRun> runs = shaped(name);
        ASSERT_EQ(runs.size(), 1) << name.toStdString();
        EXPECT_EQ(runs[0].rawFont().familyName(), family) << name.toStdString();
        const QList<quint32> glyphs = runs[0].glyphIndexes();
        ASSERT_EQ(glyphs.size(), 1) << name.toStdString() << " is not a name the icon font knows";
        EXPECT_NE(glyphs[0], 0u) << name.toStdString();
    }

    // Drawing: the real TeskIcon puts ink in its box for each name, and none for a
    // name the font does not know.
    [[maybe_unused]] volatile auto keepRegistration = &qml_register_types_Tesk_Shell;
    const QString unknown = QStringLiteral("no_such_icon_name");
    names.append(unknown);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Tesk.Shell
        Rectangle {
            property var names: []
            color: "white"
            Grid {
                columns: 16
                Repeater {
                    model: names
                    delegate: Item {
                        required property string modelData
                        width: 64; height: 64
                        TeskIcon { anchors.centerIn: parent; name: modelData; size: 48; color: "black" }
                    }
                }
            }
        })",
                      QUrl(QStringLiteral("qrc:/icon_sheet.qml")));
    std::unique_ptr<QObject> created(component.createWithInitialProperties({{QStringLiteral("names"), names}}));
    ASSERT_TRUE(created) << component.errorString().toStdString();
    auto *sheet = qobject_cast<QQuickItem *>(created.get());
    QQuickWindow window;
    const int rows = int(names.size() + 15) / 16;
    window.resize(16 * 64, rows * 64);
    sheet->setParentItem(window.contentItem());
    sheet->setSize(QSizeF(window.size()));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QImage picture;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        picture = window.grabWindow();
        return picture.size() == window.size() * window.devicePixelRatio();
    }, 5000));
    const auto inkIn = [&picture](int index) {
        int ink = 0;
        for (int y = (index / 16) * 64; y < (index / 16 + 1) * 64; ++y)
            for (int x = (index % 16) * 64; x < (index % 16 + 1) * 64; ++x)
                ink += qGray(picture.pixel(x, y)) < 128 ? 1 : 0;
        return ink;
    };
    for (int i = 0; i < names.size() - 1; ++i)
        EXPECT_GT(inkIn(i), 20) << names[i].toStdString() << " draws no ink";
    EXPECT_EQ(inkIn(int(names.size()) - 1), 0) << "an unknown name draws something";
}

// No emoji, private-use glyph or pictograph from the symbol blocks stands in for an icon
// in a view; the two key labels the on-screen keyboard names in its hints (✓, ✕) and the
// rating star that begins a detail chip's text (★) are text.
TEST(TeskIconSources, NoViewDrawsAnEmojiOrPrivateGlyph)
{
    static const QRegularExpression escape(QStringLiteral(R"(\\u\{?([0-9A-Fa-f]{4,6})\}?)"));
    QDirIterator files(QStringLiteral(TESK_SOURCE_DIR), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    int read = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        QString text = readAll(path);
        ++read;
        QList<char32_t> found;
        for (auto it = escape.globalMatch(text); it.hasNext();)
            found.append(char32_t(it.next().captured(1).toUInt(nullptr, 16)));
        for (char32_t c : text.toUcs4())
            found.append(c);
        for (char32_t c : found) {
            const bool emoji = c >= 0x1F000 || (c >= 0xD800 && c <= 0xDFFF);
            const bool privateUse = c >= 0xE000 && c <= 0xF8FF;
            const bool symbol = ((c >= 0x2300 && c <= 0x23FF) || (c >= 0x2600 && c <= 0x27BF)) && c != 0x2713 && c != 0x2715 && c != 0x2605;
            EXPECT_FALSE(emoji || privateUse || symbol) << path.toStdString() << " has U+" << std::hex << uint(c);
        }
    }
    EXPECT_GT(read, 50);
}

} // namespace
} // namespace tesk
