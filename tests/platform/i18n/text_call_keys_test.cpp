/*
 * Guards against untranslated texts by scanning C++ sources for calls to the AppStrings lookups
 * and comparing their literal arguments with the table keys. The first tests check the scanner on
 * small snippets: which literal forms it decodes, what it must skip and which line it reports. The
 * last test relies on that scanner to walk the product's source folder and list the literals that
 * are not keys.
 */
#include "text_call_scanner.h"

#include "platform/i18n/app_strings.h"

#include <QDirIterator>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

using tesk::AppStrings;
using tesk::testing::scanTextCalls;
using tesk::testing::TextCall;

TEST(TextCallScannerTest, ReadsTheAcceptedLiteralForms)
{
    struct Case {
        const char *source;
        const char *function;
        const char *literal; // nullptr: a computed argument
    };
    const Case cases[] = {
        {R"src(x = AppStrings::tr(QStringLiteral("Reintentar"));)src", "tr", "Reintentar"},
        {R"src(tesk::AppStrings::tr(u"Más info"_s, lang))src", "tr", "Más info"},
        {R"src(AppStrings::tr("Perfil: {n}").replace(n, name))src", "tr", "Perfil: {n}"},
        {R"src(AppStrings :: tr ( /* key */ "Sin " "canales" , lang))src", "tr", "Sin canales"},
        {R"src(AppStrings::tr(QStringLiteral("Escribe\ny pulsa ✓")))src", "tr", "Escribe\ny pulsa ✓"},
        {R"src(AppStrings::tr(QStringLiteral("Pulsa \"Añadir\" ya")))src", "tr", "Pulsa \"Añadir\" ya"},
        {R"src(AppStrings::tr("Caf\xc3\xa9"))src", "tr", "Café"},
        {R"src(AppStrings::tr(u"Caf\u00e9"_s))src", "tr", "Café"},
        {R"src(AppStrings::tr(u8"Cargando\u2026"))src", "tr", "Cargando…"},
        {R"src(AppStrings::pinnedLabel(QStringLiteral("Mi Lista"), language))src", "pinnedLabel", "Mi Lista"},
        {R"src(AppStrings::tr(label))src", "tr", nullptr},
        {R"src(AppStrings::tr(QStringLiteral("Hola ") + name))src", "tr", nullptr},
        {R"src(AppStrings::tr(prefix + "Hola"))src", "tr", nullptr},
        {R"src(QString AppStrings::tr(const QString &text, const QString &language))src", "tr", nullptr},
    };
    for (const Case &c : cases) {
        const QList<TextCall> calls = scanTextCalls(QString::fromUtf8(c.source));
        // A fatal check, because calls[0] below would be out of range on an empty list.
        ASSERT_EQ(calls.size(), 1) << c.source;
        EXPECT_EQ(calls[0].function, QString::fromLatin1(c.function)) << c.source;
        if (c.literal) {
            EXPECT_EQ(calls[0].literal, QString::fromUtf8(c.literal)) << c.source;
        } else {
            EXPECT_EQ(calls[0].literal, std::nullopt) << c.source;
        }
    }
}

TEST(TextCallScannerTest, IgnoresWhatIsNotACall)
{
    // Look-alikes that must give no call. MyAppStrings and trim need whole-name matching, and the
    // quote in '"' and the digit separator in 1'000 must not open a literal, or the scanner would
    // misread the code after them.
    const char *sources[] = {
        R"src(// AppStrings::tr("comentario"))src",
        R"src(/* AppStrings::tr("bloque")
              AppStrings::tr("otra") */)src",
        R"src(auto s = "AppStrings::tr(\"dentro de texto\")";)src",
        R"src(auto s = R"x(AppStrings::tr("crudo"))x";)src",
        R"src(QObject::tr("otra clase"); MyAppStrings::tr("x"); AppStrings::trim("x");)src",
        R"src(char q = '"'; int n = 1'000;)src",
        R"src(AppStrings::currentLocale();)src",
    };
    for (const char *source : sources)
        EXPECT_TRUE(scanTextCalls(QString::fromUtf8(source)).isEmpty()) << source;
}

TEST(TextCallScannerTest, FindsEveryCallWithItsLine)
{
    const QString source = QStringLiteral("int a;\n"
                                          "auto x = AppStrings::tr(\"Uno\");\n"
                                          "char c = '\"'; // \"AppStrings::tr(\\\"no\\\")\"\n"
                                          "auto y = AppStrings::pinnedLabel(u\"Dos\"_s, l) + AppStrings::tr(z);\n");
    const QList<TextCall> calls = scanTextCalls(source);
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].line, 2);
    EXPECT_EQ(calls[0].literal, QStringLiteral("Uno"));
    EXPECT_EQ(calls[1].line, 4);
    EXPECT_EQ(calls[1].function, QStringLiteral("pinnedLabel"));
    EXPECT_EQ(calls[1].literal, QStringLiteral("Dos"));
    EXPECT_EQ(calls[2].line, 4);
    EXPECT_EQ(calls[2].literal, std::nullopt);
}

// Every literal text passed to the lookups in the product's sources is a key of the
// tables, so no call shows Spanish to other languages because of a typo.
TEST(TextCallKeysTest, EveryLiteralInTheSourcesIsATableKey)
{
    // Two sets, because the lookups differ: tr() searches both tables, pinnedLabel() only the
    // second.
    QSet<QString> anyTable;
    QSet<QString> secondTable;
    for (const AppStrings::Row &row : AppStrings::mainTable())
        anyTable.insert(row.es);
    for (const AppStrings::Row &row : AppStrings::secondTable()) {
        anyTable.insert(row.es);
        secondTable.insert(row.es);
    }
    ASSERT_FALSE(secondTable.isEmpty());

    int files = 0;
    int calls = 0;
    QStringList unknown;
    QDirIterator it(QStringLiteral(TESK_SOURCE_DIR), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A file that can't be read ends the test; skipping it would hide its calls.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ++files;
        for (const TextCall &call : scanTextCalls(QString::fromUtf8(file.readAll()))) {
            ++calls;
            // A computed argument can't be compared without running the program, so it is counted
            // but not checked.
            if (!call.literal)
                continue;
            // The function decides which keys count: "Reintentar" is a main-table key, so it
            // passes in tr() but would be reported in pinnedLabel().
            const QSet<QString> &keys = call.function == u"pinnedLabel" ? secondTable : anyTable;
            if (!keys.contains(*call.literal))
                unknown << QStringLiteral("%1:%2: %3(\"%4\")").arg(path).arg(call.line).arg(call.function, *call.literal);
        }
    }
    // The lookup's own definition is a call with a computed argument: the walk reached the sources.
    EXPECT_GT(files, 0);
    // Without these two checks, a wrong folder or a scanner that finds nothing would leave the
    // list of unknown texts empty and the test would pass.
    EXPECT_GT(calls, 0);
    EXPECT_TRUE(unknown.isEmpty()) << "not a key of the translation tables:\n"
                                   << unknown.join(u'\n').toStdString();
}
