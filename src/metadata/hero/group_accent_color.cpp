/*
 * Turns a provider group's name into an accent colour and a short label. The colour comes from a
 * fixed, ordered keyword table searched from the top, and the label from two regular expressions
 * followed by a trim and a cut. Both are static and keep no state per object; the single instance
 * exists so that QML can reach them.
 */
#include "metadata/hero/group_accent_color.h"

#include "platform/regex/ecma_regex.h"

#include <QJSEngine>

#include <array>
#include <initializer_list>

namespace tesk {

namespace {

struct AccentRow {
    std::initializer_list<const char *> keywords;
    QRgb colour;
};

// In order: the first row with a keyword in the name wins.
const std::array<AccentRow, 19> &accentRows()
{
    // Row order decides names that hold several keywords: genres stand before services, so
    // "NETFLIX TERROR" gets the TERROR colour. Moving a row changes such results.
    static const std::array<AccentRow, 19> rows{{
            {{"ACCION", "ACTION"}, 0xFFE53935},
            {{"TERROR", "HORROR"}, 0xFF6A1B9A},
            {{"COMEDIA", "COMEDY"}, 0xFFFF9800},
            {{"DRAMA"}, 0xFF1565C0},
            {{"ROMANCE"}, 0xFFE91E63},
            {{"SUSPENSO", "THRILLER"}, 0xFF00695C},
            {{"CIENCIA", "SCI-FI", "SCI"}, 0xFF0288D1},
            {{"ANIMAC", "ANIMAT"}, 0xFF43A047},
            {{"DOCUMENT"}, 0xFF5D4037},
            {{"FANTASIA", "FANTASY"}, 0xFF7B1FA2},
            {{"BELICA", "WAR"}, 0xFF546E7A},
            {{"WESTERN"}, 0xFF8D6E63},
            {{"MUSICAL", "MUSICA"}, 0xFFD81B60},
            {{"FAMILIA", "FAMILY"}, 0xFF26A69A},
            {{"MISTERIO", "MYSTERY"}, 0xFF37474F},
            {{"NETFLIX"}, 0xFFE50914},
            {{"HBO"}, 0xFF4A148C},
            {{"DISNEY"}, 0xFF1565C0},
            {{"AMAZON"}, 0xFF00838F},
    }};
    return rows;
}

// The same value as the MISTERIO row, so the colour alone does not tell a match from no match.
constexpr QRgb kNoAccent = 0xFF37474F;

} // namespace

GroupAccentColor::GroupAccentColor(QObject *parent) : QObject(parent) {}

GroupAccentColor &GroupAccentColor::instance()
{
    static auto *accent = new GroupAccentColor(nullptr);
    return *accent;
}

GroupAccentColor *GroupAccentColor::create(QQmlEngine *, QJSEngine *)
{
    // Without this the QML engine could take ownership of the shared object and delete it while
    // C++ still refers to it.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

QColor GroupAccentColor::fromGroup(const QString &name)
{
    // The keywords are upper case and contains() is case-sensitive, so the name has to be raised
    // first.
    const QString upper = name.toUpper();
    for (const AccentRow &row : accentRows())
        for (const char *keyword : row.keywords)
            if (upper.contains(QLatin1String(keyword)))
                return QColor::fromRgba(row.colour);
    return QColor::fromRgba(kNoAccent);
}

QString GroupAccentColor::shortGroup(const QString &name)
{
    static const QRegularExpression prefixes = EcmaRegex::compile(QStringLiteral("CINE |CINEMA |MOVIE "));
    static const QRegularExpression marks = EcmaRegex::compile(QStringLiteral("\\(CAST\\)|\\(ENG\\)"));
    // Trimming comes last because removing a mark leaves its space behind: "CINE ACCION (CAST)"
    // becomes "ACCION (CAST)", then "ACCION ", then "ACCION". A name such as "MOVIE (ENG)" ends up
    // empty, which callers must expect.
    const QString cleaned = replaceAllLiteral(replaceAllLiteral(name, prefixes, QString()), marks, QString()).trimmed();
    if (cleaned.size() <= kShortGroupMax)
        return cleaned;
    return cleaned.left(kShortGroupMax) + QStringLiteral("…");
}

} // namespace tesk
