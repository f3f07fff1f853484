/*
 * Checks the translation tables and the lookups built on them. The first tests compare the two
 * tables with a key list in a JSON fixture and look for gaps, changed placeholders and uneven line
 * breaks between a Spanish key and its translations. The later ones call tr(), pinnedLabel(),
 * sectionTitle() and weekdayShort() with known, unknown and out-of-range input to fix their
 * fallbacks. The current locale is process-wide state that tr() reads when it gets no language, so
 * the fixture resets it after a test.
 */
#include "platform/i18n/app_strings.h"

#include "platform/json/json.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using tesk::AppStrings;

namespace {

// Gives the fixture's keys for one table in file order. A file that doesn't open or parse, or that
// lacks the table, gives an empty list instead of a failure, so the caller has to check the size.
QStringList expectedKeys(const char *table)
{
    QFile file(QStringLiteral(TESK_TEST_FIXTURES "/i18n/table_keys.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const auto parsed = tesk::json::parse(file.readAll());
    QStringList keys;
    if (parsed && parsed->contains(table)) {
        for (const auto &key : parsed->at(table))
            keys << tesk::json::qstr(key.get<std::string>());
    }
    return keys;
}

// Takes the Spanish text of the rows in table order. That text is the lookup key, so the result
// can be compared directly with expectedKeys().
QStringList keysOf(const QList<AppStrings::Row> &rows)
{
    QStringList keys;
    for (const AppStrings::Row &row : rows)
        keys << row.es;
    return keys;
}

// Collects the markers from left to right and keeps repeats: "Perfil: {n}" gives one entry, "{n}".
// The pattern takes lower-case letters only, so a marker such as "{N}" or "{n1}" would not be
// seen.
QStringList placeholders(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("\\{[a-z]+\\}"));
    QStringList found;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    return found;
}

// Every test leaves the process-wide language as the process starts with it.
class AppStringsTest : public ::testing::Test {
protected:
    // Without this, a test that ends in French would break the one that expects English before it
    // sets a locale.
    void TearDown() override { AppStrings::setCurrentLocale(QStringLiteral("en")); }
};

} // namespace

TEST_F(AppStringsTest, TablesHoldTheKeysInOrder)
{
    const QStringList main = expectedKeys("main");
    const QStringList second = expectedKeys("second");
    // The exact sizes also catch a fixture that could not be read: its empty list stops the test
    // here, before the comparisons. Adding or removing a row means changing the fixture and this
    // number together.
    ASSERT_EQ(main.size(), 524);
    ASSERT_EQ(second.size(), 73);
    // List equality compares position by position, so a moved row fails even if the set of keys is
    // unchanged.
    EXPECT_EQ(keysOf(AppStrings::mainTable()), main);
    EXPECT_EQ(keysOf(AppStrings::secondTable()), second);
    // A set drops duplicates, so a repeated key makes it smaller than the list.
    EXPECT_EQ(QSet<QString>(main.begin(), main.end()).size(), main.size()) << "main keys repeat";
    EXPECT_EQ(QSet<QString>(second.begin(), second.end()).size(), second.size()) << "second keys repeat";
}

TEST_F(AppStringsTest, EveryRowIsFullyTranslatedAndKeepsPlaceholdersAndLineBreaks)
{
    for (const auto *table : {&AppStrings::mainTable(), &AppStrings::secondTable()}) {
        for (const AppStrings::Row &row : *table) {
            // The Spanish text is left out because it is the key the other three are measured
            // against.
            for (const QString &translation : {row.en, row.pt, row.fr}) {
                EXPECT_FALSE(translation.trimmed().isEmpty()) << row.es.toStdString();
                // Space at either end of a translation would show up in the interface, so the text
                // must equal its trimmed form.
                EXPECT_EQ(translation, translation.trimmed()) << translation.toStdString();
                // Both lists keep their order, so a translation must use the same markers in the
                // same sequence. Swapping two markers for the sake of grammar would fail here.
                EXPECT_EQ(placeholders(translation), placeholders(row.es)) << translation.toStdString();
                EXPECT_EQ(translation.count(u'\n'), row.es.count(u'\n')) << translation.toStdString();
            }
        }
    }
}

TEST_F(AppStringsTest, KeysKeepTheirExactCharacters)
{
    const QStringList main = keysOf(AppStrings::mainTable());
    // A line break is part of the key, not a backslash and an "n".
    EXPECT_TRUE(main.contains(QStringLiteral("Sin conexión a internet.\nComprueba tu red y vuelve a intentarlo.")));
    // The doubled backslash spells two characters, a backslash and an "n", which a table with a
    // wrongly escaped key would contain.
    EXPECT_FALSE(main.contains(QStringLiteral("Sin conexión a internet.\\nComprueba tu red y vuelve a intentarlo.")));
    // The ellipsis character and three dots are different keys.
    EXPECT_TRUE(main.contains(QStringLiteral("Cargando…")));
    EXPECT_TRUE(main.contains(QStringLiteral("Cargando clima...")));
    EXPECT_TRUE(main.contains(QStringLiteral("▲▼ cambiar   ·   ◀▶ botones   ·   OK elegir   ·   ← menú")));
    EXPECT_TRUE(main.contains(QStringLiteral("Aún no hay listas. Pulsa \"Añadir lista\" para empezar.")));
}

TEST_F(AppStringsTest, FixedRowsHaveTheirSetTranslations)
{
    struct Case {
        const char *es, *en, *pt, *fr;
    };
    const Case mainRows[] = {
        {"Predeterminada", "Default", "Padrão", "Par défaut"},
        {"Perfil: {n}", "Profile: {n}", "Perfil: {n}", "Profil : {n}"},
        {"Sin conexión a internet.\nComprueba tu red y vuelve a intentarlo.",
         "No internet connection.\nCheck your network and try again.",
         "Sem ligação à internet.\nVerifique a sua rede e tente de novo.",
         "Pas de connexion Internet.\nVérifiez votre réseau et réessayez."},
    };
    for (const Case &c : mainRows) {
        // The literals are narrow strings with accented letters, so they are decoded as UTF-8.
        // Latin-1 would turn "Padrão" into a different text.
        const QString es = QString::fromUtf8(c.es);
        EXPECT_EQ(AppStrings::tr(es, QStringLiteral("en")), QString::fromUtf8(c.en));
        EXPECT_EQ(AppStrings::tr(es, QStringLiteral("pt")), QString::fromUtf8(c.pt));
        EXPECT_EQ(AppStrings::tr(es, QStringLiteral("fr")), QString::fromUtf8(c.fr));
    }

    // The pinned and "all" labels are the second table's first ten rows.
    const Case pinned[] = {
        {"Favoritos", "Favorites", "Favoritos", "Favoris"},
        {"Mi Lista", "My List", "Minha Lista", "Ma Liste"},
        {"Historial", "History", "Histórico", "Historique"},
        {"Últimas subidas", "Recently Added", "Últimos Adicionados", "Ajouts Récents"},
        {"Nuevas temporadas", "New Seasons", "Novas Temporadas", "Nouvelles Saisons"},
        {"Todos los canales", "All Channels", "Todos os Canais", "Toutes les Chaînes"},
        {"Todas las películas", "All Movies", "Todos os Filmes", "Tous les Films"},
        {"Todas las series", "All Series", "Todas as Séries", "Toutes les Séries"},
        {"Todas las radios", "All Stations", "Todas as Rádios", "Toutes les Radios"},
        {"Todos los juegos", "All Games", "Todos os Jogos", "Tous les Jeux"},
    };
    const QList<AppStrings::Row> &second = AppStrings::secondTable();
    // Guards the indexing below, which reads rows 0 to 9.
    ASSERT_GE(second.size(), 10);
    for (int i = 0; i < 10; ++i) {
        const Case &c = pinned[i];
        // Checks the row's position as well as its text, so inserting a row among the first ten
        // fails from that index on.
        EXPECT_EQ(second[i].es, QString::fromUtf8(c.es)) << i;
        EXPECT_EQ(AppStrings::pinnedLabel(QString::fromUtf8(c.es), QStringLiteral("en")), QString::fromUtf8(c.en));
        EXPECT_EQ(AppStrings::pinnedLabel(QString::fromUtf8(c.es), QStringLiteral("pt")), QString::fromUtf8(c.pt));
        EXPECT_EQ(AppStrings::pinnedLabel(QString::fromUtf8(c.es), QStringLiteral("fr")), QString::fromUtf8(c.fr));
    }
}

TEST_F(AppStringsTest, KeysInBothTablesShareTheirTranslationsButOne)
{
    // Indexes the main table by key. A repeated key would overwrite the earlier row here, which is
    // why key uniqueness has its own check in TablesHoldTheKeysInOrder.
    QHash<QString, AppStrings::Row> main;
    for (const AppStrings::Row &row : AppStrings::mainTable())
        main.insert(row.es, row);
    QStringList shared;
    for (const AppStrings::Row &row : AppStrings::secondTable()) {
        // Must come before main[row.es]: on a non-const QHash that operator inserts an empty row
        // for a missing key, and the comparisons would then run against empty texts.
        if (!main.contains(row.es))
            continue;
        shared << row.es;
        const AppStrings::Row &other = main[row.es];
        EXPECT_EQ(row.pt, other.pt) << row.es.toStdString();
        EXPECT_EQ(row.fr, other.fr) << row.es.toStdString();
        // The one key whose English text differs between the tables; its Portuguese and French
        // texts still have to agree.
        if (row.es != u"Función compartir próximamente") {
            EXPECT_EQ(row.en, other.en) << row.es.toStdString();
        }
    }
    // Sorting makes the check independent of the table order. "Añadir a lista" comes before
    // "Añadir lista" because "a" sorts before "l" at the first difference.
    shared.sort();
    EXPECT_EQ(shared, QStringList({QStringLiteral("Añadir a lista"), QStringLiteral("Añadir lista"),
                                   QStringLiteral("Función compartir próximamente"), QStringLiteral("Volver")}));
    // tr() finds the main table first; pinnedLabel() sees only the second.
    EXPECT_EQ(AppStrings::tr(QStringLiteral("Función compartir próximamente"), QStringLiteral("en")),
              QStringLiteral("Share feature coming soon"));
    // The same key and language give a different answer from tr() above, so exchanging one lookup
    // for the other can change what the user reads.
    EXPECT_EQ(AppStrings::pinnedLabel(QStringLiteral("Función compartir próximamente"), QStringLiteral("en")),
              QStringLiteral("Sharing coming soon"));
}

TEST_F(AppStringsTest, TrLooksUpAndFallsBack)
{
    struct Case {
        const char *text;
        const char *language;
        const char *expected;
    };
    // Every row names its language, so the current locale plays no part here. "EN" expects the
    // English text, which is also what an unknown code gives, so that row does not tell whether
    // codes are matched regardless of case.
    const Case cases[] = {
        {"Reintentar", "es", "Reintentar"},
        {"Reintentar", "en", "Retry"},
        {"Reintentar", "pt", "Tentar novamente"},
        {"Reintentar", "fr", "Réessayer"},
        // A language without entries takes English.
        {"Reintentar", "de", "Retry"},
        {"Predeterminada", "EN", "Default"},
        // A second-table row reached through tr().
        {"Grabaciones", "fr", "Enregistrements"},
        {"Mi Lista", "pt", "Minha Lista"},
        // No row: the text itself, in every language.
        {"Texto que no está en ninguna tabla", "en", "Texto que no está en ninguna tabla"},
        {"Texto que no está en ninguna tabla", "fr", "Texto que no está en ninguna tabla"},
        {"Texto que no está en ninguna tabla", "de", "Texto que no está en ninguna tabla"},
        // Exact match only: no case folding, trimming or placeholder filling.
        {"reintentar", "en", "reintentar"},
        {"Reintentar ", "en", "Reintentar "},
        {"Perfil: Ana", "en", "Perfil: Ana"},
        {"Cargando...", "en", "Cargando..."},
        {"", "en", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AppStrings::tr(QString::fromUtf8(c.text), QString::fromUtf8(c.language)), QString::fromUtf8(c.expected))
            << c.text << " / " << c.language;
    }
}

TEST_F(AppStringsTest, TrWithoutLanguageFollowsTheCurrentLocale)
{
    // Holds at the start of the test because the process begins in English and TearDown() puts it
    // back.
    EXPECT_EQ(AppStrings::currentLocale(), QStringLiteral("en"));
    EXPECT_EQ(AppStrings::tr(QStringLiteral("Predeterminada")), QStringLiteral("Default"));
    AppStrings::setCurrentLocale(QStringLiteral("fr"));
    EXPECT_EQ(AppStrings::tr(QStringLiteral("Predeterminada")), QStringLiteral("Par défaut"));
    AppStrings::setCurrentLocale(QStringLiteral("es"));
    // Spanish is the language of the keys, so the text comes back as it went in.
    EXPECT_EQ(AppStrings::tr(QStringLiteral("Predeterminada")), QStringLiteral("Predeterminada"));
    // An explicit language wins over the current one.
    EXPECT_EQ(AppStrings::tr(QStringLiteral("Predeterminada"), QStringLiteral("pt")), QStringLiteral("Padrão"));
}

TEST_F(AppStringsTest, PinnedLabelConsultsOnlyTheSecondTable)
{
    EXPECT_EQ(AppStrings::pinnedLabel(QStringLiteral("Mi Lista"), QStringLiteral("es")), QStringLiteral("Mi Lista"));
    // German has no entries, so this lookup falls back to English as tr() does.
    EXPECT_EQ(AppStrings::pinnedLabel(QStringLiteral("Mi Lista"), QStringLiteral("de")), QStringLiteral("My List"));
    // "Reintentar" is a main-table row only.
    EXPECT_EQ(AppStrings::pinnedLabel(QStringLiteral("Reintentar"), QStringLiteral("en")), QStringLiteral("Reintentar"));
    // The language is the argument, never the current one.
    AppStrings::setCurrentLocale(QStringLiteral("fr"));
    EXPECT_EQ(AppStrings::pinnedLabel(QStringLiteral("Historial"), QStringLiteral("en")), QStringLiteral("History"));
}

// The same title must be reachable by type name and by index, so both overloads are run over one
// set of cases. Changing the order of the kinds changes the index column.
TEST_F(AppStringsTest, SectionTitlesByNameAndByIndex)
{
    struct Case {
        const char *type;
        int index;
        const char *en, *es, *pt, *fr;
    };
    // Indexes follow the section catalogue's order of kinds.
    const Case cases[] = {
        {"home", 0, "Home", "Inicio", "Início", "Accueil"},
        {"liveTv", 1, "Live TV", "TV en Vivo", "TV ao Vivo", "TV en Direct"},
        {"movies", 2, "Movies", "Películas", "Filmes", "Films"},
        {"series", 3, "Series", "Series", "Séries", "Séries"},
        {"radio", 4, "Radio", "Radio", "Rádio", "Radio"},
        {"games", 5, "Games", "Juegos", "Jogos", "Jeux"},
        {"favorites", 6, "Favorites", "Favoritos", "Favoritos", "Favoris"},
        {"search", 7, "Search", "Buscar", "Buscar", "Recherche"},
        {"settings", 8, "Settings", "Ajustes", "Ajustes", "Réglages"},
        {"refresh", 9, "Refresh", "Actualizar", "Atualizar", "Actualiser"},
        {"weather", 10, "Weather", "Clima", "Clima", "Météo"},
        {"profile", 11, "Profile", "Perfil", "Perfil", "Profil"},
    };
    for (const Case &c : cases) {
        const QString type = QString::fromLatin1(c.type);
        // The last two pairs, Italian and an empty code, expect the English title: an unsupported
        // language still gets a title, while an unknown section gets none.
        const std::pair<const char *, const char *> languages[] = {
            {"en", c.en}, {"es", c.es}, {"pt", c.pt}, {"fr", c.fr}, {"it", c.en}, {"", c.en}};
        for (const auto &[language, title] : languages) {
            EXPECT_EQ(AppStrings::sectionTitle(type, QString::fromLatin1(language)), QString::fromUtf8(title))
                << c.type << " / " << language;
            EXPECT_EQ(AppStrings::sectionTitle(c.index, QString::fromLatin1(language)), QString::fromUtf8(title))
                << c.index << " / " << language;
        }
    }
    // Type names are matched as spelled: "liveTv" is known, "live_tv" is not.
    EXPECT_EQ(AppStrings::sectionTitle(QStringLiteral("live_tv"), QStringLiteral("en")), std::nullopt);
    // The valid indexes run from 0 to 11, so -1 and 12 are the nearest values outside. They must
    // give no title, not the first or last one.
    EXPECT_EQ(AppStrings::sectionTitle(-1, QStringLiteral("en")), std::nullopt);
    EXPECT_EQ(AppStrings::sectionTitle(12, QStringLiteral("en")), std::nullopt);
}

TEST_F(AppStringsTest, WeekdayAbbreviations)
{
    const std::pair<const char *, QStringList> lists[] = {
        {"en", {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"}},
        {"es", {"LUN", "MAR", "MIÉ", "JUE", "VIE", "SÁB", "DOM"}},
        {"pt", {"SEG", "TER", "QUA", "QUI", "SEX", "SÁB", "DOM"}},
        {"fr", {"LUN", "MAR", "MER", "JEU", "VEN", "SAM", "DIM"}},
    };
    for (const auto &[language, names] : lists) {
        // Weekdays count from 1 for Monday to 7 for Sunday, hence the minus one when indexing the
        // list: weekday 3 reads names[2], "WED" in English.
        for (int weekday = 1; weekday <= 7; ++weekday)
            EXPECT_EQ(AppStrings::weekdayShort(weekday, QString::fromLatin1(language)), names[weekday - 1])
                << language << " " << weekday;
    }
    struct Case {
        int weekday;
        const char *language;
        const char *expected;
    };
    // Out-of-range days are clamped, not wrapped: 8 and 9 give Sunday and 0 and -5 give Monday.
    // Wrapping would turn 8 into Monday. The Italian and empty codes take the English names.
    const Case edges[] = {
        {1, "es", "LUN"}, {7, "pt", "DOM"}, {9, "en", "SUN"}, {3, "it", "WED"},
        {0, "fr", "LUN"}, {-5, "en", "MON"}, {8, "es", "DOM"}, {3, "", "WED"},
    };
    for (const Case &c : edges) {
        EXPECT_EQ(AppStrings::weekdayShort(c.weekday, QString::fromLatin1(c.language)), QString::fromUtf8(c.expected))
            << c.weekday << " / " << c.language;
    }
}
