// Every icon the program names draws its glyph: the names are gathered from the sources
// (TeskIcon names and icon properties in the views, "..."_icon in the C++), each is shaped
// in the packaged icon font and drawn by the real TeskIcon in a window on a real display.
#include "shell/app/theme.h"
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
    QFont font(Theme::theme().iconFontFamily());
    font.setPixelSize(48);
    QTextLayout layout(name, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    return layout.glyphRuns();
}

// Draws each text of `texts` with `delegate` (QML, `modelData` is the text; Tesk.Shell
// imported) in a 64 x 64 cell of a white sheet, 16 cells a row, in a window on the
// display; the window's picture, or a null image with the reason in `error`.
QImage drawSheet(const QString &delegate, const QStringList &texts, QString *error)
{
    [[maybe_unused]] volatile auto keepRegistration = &qml_register_types_Tesk_Shell;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(QStringLiteral(R"(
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
                        %1
                    }
                }
            }
        })").arg(delegate).toUtf8(),
                      QUrl(QStringLiteral("qrc:/icon_sheet.qml")));
    std::unique_ptr<QObject> created(component.createWithInitialProperties({{QStringLiteral("names"), texts}}));
    auto *sheet = qobject_cast<QQuickItem *>(created.get());
    if (!sheet) {
        *error = component.errorString();
        return {};
    }
    QQuickWindow window;
    const int rows = int(texts.size() + 15) / 16;
    window.resize(16 * 64, rows * 64);
    sheet->setParentItem(window.contentItem());
    sheet->setSize(QSizeF(window.size()));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        *error = QStringLiteral("the window was never shown");
        return {};
    }
    QImage picture;
    const bool whole = QTest::qWaitFor([&] {
        picture = window.grabWindow();
        return picture.size() == window.size() * window.devicePixelRatio();
    }, 5000);
    if (!whole) {
        *error = QStringLiteral("the window's picture never had the window's size");
        return {};
    }
    return picture;
}

// The dark pixels of cell `index` of a sheet.
int inkIn(const QImage &picture, int index)
{
    int ink = 0;
    for (int y = (index / 16) * 64; y < (index / 16 + 1) * 64; ++y)
        for (int x = (index % 16) * 64; x < (index % 16 + 1) * 64; ++x)
            ink += qGray(picture.pixel(x, y)) < 128 ? 1 : 0;
    return ink;
}

// Every character outside ASCII in the string literals of the views and controllers
// and in the translated texts that the text font lacks; emoji (the catalogue's group
// pictographs and their variation selector) are left out.
std::set<QString> symbolsInTheSources()
{
    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    std::set<QString> symbols;
    QDirIterator files(QStringLiteral(TESK_SOURCE_DIR),
                       {QStringLiteral("*.qml"), QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.json")},
                       QDir::Files, QDirIterator::Subdirectories);
    const QRawFont text = QRawFont::fromFont(QFont(Theme::theme().fontFamily()));
    while (files.hasNext()) {
        const QStringList lines = readAll(files.next()).split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            const QString trimmed = line.trimmed();
            if (trimmed.startsWith(QStringLiteral("//")) || trimmed.startsWith(u'*'))
                continue;
            for (auto it = literal.globalMatch(line); it.hasNext();) {
                for (char32_t c : it.next().captured(1).toUcs4()) {
                    const bool emoji = c >= 0x1F000 || c == 0xFE0F;
                    if (c > 0x7F && !emoji && !text.supportsCharacter(c))
                        symbols.insert(QString::fromUcs4(&c, 1));
                }
            }
        }
    }
    return symbols;
}

TEST(IconsOnDisplay, EveryIconNameOfTheProgramDrawsItsGlyph)
{
    TESK_NEEDS_DISPLAY();
    const QString family = Theme::theme().iconFontFamily();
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
    const QString unknown = QStringLiteral("no_such_icon_name");
    names.append(unknown);
    QString error;
    const QImage picture =
            drawSheet(QStringLiteral("TeskIcon { anchors.centerIn: parent; name: modelData; size: 48; color: \"black\" }"),
                      names, &error);
    ASSERT_FALSE(picture.isNull()) << error.toStdString();
    for (int i = 0; i < names.size() - 1; ++i)
        EXPECT_GT(inkIn(picture, i), 20) << names[i].toStdString() << " draws no ink";
    EXPECT_EQ(inkIn(picture, int(names.size()) - 1), 0) << "an unknown name draws something";
}

// Every symbol the texts and hints of the program use (arrows, play marks, stars, check
// marks...) comes from the fonts packaged with it, never from whatever fonts a machine
// has, and draws. The pictographs before the catalogue's group titles are emoji, which
// no packaged font holds, and are left out.
TEST(IconsOnDisplay, EverySymbolOfTheTextsDrawsFromThePackagedFonts)
{
    TESK_NEEDS_DISPLAY();
    const QString family = Theme::theme().fontFamily();
    ASSERT_EQ(family, QStringLiteral("Nunito Sans"));
    const QStringList packaged{family, Theme::symbolFontFamily()};

    const std::set<QString> gathered = symbolsInTheSources();
    for (const char *known : {"✓", "★", "▶", "←", "→", "●"})
        EXPECT_TRUE(gathered.count(QString::fromUtf8(known))) << known;
    const QStringList symbols(gathered.begin(), gathered.end());

    QFont font(family);
    font.setPixelSize(48);
    for (const QString &symbol : symbols) {
        QTextLayout layout(symbol, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun &run : layout.glyphRuns()) {
            EXPECT_TRUE(packaged.contains(run.rawFont().familyName()))
                    << symbol.toStdString() << " comes from " << run.rawFont().familyName().toStdString();
            for (quint32 glyph : run.glyphIndexes())
                EXPECT_NE(glyph, 0u) << symbol.toStdString() << " is the missing-glyph box";
        }
    }

    QString error;
    const QImage picture = drawSheet(
            QStringLiteral("Text { anchors.centerIn: parent; text: modelData; font.family: Theme.fontFamily; "
                           "font.pixelSize: 40; color: \"black\" }"),
            symbols, &error);
    ASSERT_FALSE(picture.isNull()) << error.toStdString();
    for (int i = 0; i < symbols.size(); ++i)
        EXPECT_GT(inkIn(picture, i), 20) << symbols[i].toStdString() << " draws no ink";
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

// An icon is a name the icon font turns into its glyph: a view that gives a TeskIcon
// another font family shows the name itself as a word ("gavel", "check").
TEST(TeskIconSources, NoViewGivesAnIconAnotherFont)
{
    static const QRegularExpression iconStart(QStringLiteral(R"(\bTeskIcon\s*\{)"));
    QDirIterator files(QStringLiteral(TESK_SOURCE_DIR), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    int icons = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        const QString text = readAll(path);
        for (auto it = iconStart.globalMatch(text); it.hasNext();) {
            const qsizetype open = it.next().capturedEnd() - 1;
            int depth = 0;
            qsizetype end = open;
            for (; end < text.size(); ++end) {
                if (text[end] == u'{')
                    ++depth;
                else if (text[end] == u'}' && --depth == 0)
                    break;
            }
            ++icons;
            const QString block = text.mid(open, end - open);
            EXPECT_FALSE(block.contains(QStringLiteral("font.family")))
                    << path.toStdString() << " line " << text.left(open).count(u'\n') + 1;
        }
    }
    EXPECT_GT(icons, 50);
}

} // namespace
} // namespace tesk
