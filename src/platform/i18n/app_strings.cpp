/*
 * Looks up interface texts in tables parsed from JSON embedded in the program. The first lookup
 * that needs the tables parses them and keeps them for the life of the process; after that they
 * are only read, so lookups take no lock on them. The current locale is separate, changeable state
 * behind its own mutex, and tr() consults it only when the caller names no language. Spanish
 * requests to tr() and pinnedLabel() return before touching the tables, while section titles and
 * weekdays always go through them.
 */
#include "platform/i18n/app_strings.h"

#include "platform/debug/debug_log.h"
#include "platform/json/json.h"

#include <QHash>
#include <QMutex>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstddef>

namespace tesk {

namespace embedded {
// platform/i18n/translations.json, compiled in by cmake/EmbedText.cmake.
extern const char translationsJson[];
extern const std::size_t translationsJsonSize;
} // namespace embedded

namespace {

// Guards g_locale alone. Both accessors hold it only while copying the string.
QMutex g_localeMutex;
QString g_locale = QStringLiteral("en");

// The section kinds in the catalogue's order, so callers can pass the kind's index.
constexpr std::array<const char *, 12> kContentTypeNames = {
    "home", "liveTv", "movies", "series", "radio", "games",
    "favorites", "search", "settings", "refresh", "weather", "profile"};

struct SectionTitleRow {
    QString en;
    QString es;
    QString pt;
    QString fr;
};

// Each index maps a Spanish text to its row's position in the matching list, so a list must not be
// reordered or have rows removed once indexed.
struct Tables {
    QList<AppStrings::Row> main;
    QList<AppStrings::Row> second;
    QHash<QString, qsizetype> mainIndex;
    QHash<QString, qsizetype> secondIndex;
    QHash<QString, SectionTitleRow> sectionTitles;
    QHash<QString, QStringList> weekdays;
};

QString text(const Json &object, const char *key)
{
    return json::optString(object, key).value_or(QString());
}

// A missing or non-array section leaves the list empty, and items that are not objects are skipped
// without using up a position.
void readRows(const Json &root, const char *name, QList<AppStrings::Row> &rows, QHash<QString, qsizetype> &index)
{
    auto it = root.find(name);
    if (it == root.end() || !it->is_array())
        return;
    for (const Json &item : *it) {
        if (!item.is_object())
            continue;
        AppStrings::Row row{text(item, "es"), text(item, "en"), text(item, "pt"), text(item, "fr")};
        // Keys are unique; should one repeat, lookups find its first row.
        if (!index.contains(row.es))
            index.insert(row.es, rows.size());
        // Appended after indexing, because rows.size() above is the position this row is about to
        // take. A repeated key still gets its row in the list.
        rows.append(std::move(row));
    }
}

Tables loadTables()
{
    Tables tables;
    // Wraps the embedded array without copying it, which works because that array lives as long as
    // the program.
    const QByteArray bytes = QByteArray::fromRawData(embedded::translationsJson, qsizetype(embedded::translationsJsonSize));
    const std::optional<Json> parsed = json::parse(bytes);
    if (!parsed || !parsed->is_object()) {
        // Only a broken build gets here; texts then stay in Spanish rather than fail.
        DebugLog::line(QStringLiteral("[I18n]"), QStringLiteral("translation tables unreadable"));
        return tables;
    }
    const Json &root = *parsed;
    readRows(root, "main", tables.main, tables.mainIndex);
    readRows(root, "second", tables.second, tables.secondIndex);
    if (auto it = root.find("sectionTitles"); it != root.end() && it->is_array()) {
        for (const Json &item : *it) {
            // Unlike the rows, a repeated type replaces the earlier titles, so the last one
            // counts.
            if (item.is_object())
                tables.sectionTitles.insert(text(item, "type"),
                                            {text(item, "en"), text(item, "es"), text(item, "pt"), text(item, "fr")});
        }
    }
    if (auto it = root.find("weekdays"); it != root.end() && it->is_object()) {
        for (auto day = it->begin(); day != it->end(); ++day) {
            QStringList names;
            if (day->is_array()) {
                for (const Json &name : *day)
                    names << (name.is_string() ? json::qstr(name.get<std::string>()) : QString());
            }
            // weekdayShort() indexes 0 to 6 unchecked, so only lists of exactly seven are kept. A
            // non-string name was added as an empty text above, so later days keep their places.
            if (names.size() == 7)
                tables.weekdays.insert(json::qstr(day.key()), names);
        }
    }
    return tables;
}

const Tables &tables()
{
    // Initialised once even when several threads arrive together. The row pointers and list
    // references handed out stay valid because nothing changes it afterwards.
    static const Tables loaded = loadTables();
    return loaded;
}

const AppStrings::Row *findRow(const QList<AppStrings::Row> &rows, const QHash<QString, qsizetype> &index,
                               const QString &key)
{
    auto it = index.constFind(key);
    return it == index.constEnd() ? nullptr : &rows[*it];
}

// The row's entry for `language`, else its English entry, else `fallback`.
QString entryOf(const AppStrings::Row &row, const QString &language, const QString &fallback)
{
    // Stays null for a code not tested below, which then takes the English path. With "pt" and an
    // empty Portuguese entry, a row whose English is "Retry" gives "Retry".
    const QString *entry = nullptr;
    if (language == u"en")
        entry = &row.en;
    else if (language == u"pt")
        entry = &row.pt;
    else if (language == u"fr")
        entry = &row.fr;
    if (entry && !entry->isEmpty())
        return *entry;
    if (!row.en.isEmpty())
        return row.en;
    return fallback;
}

} // namespace

QString AppStrings::currentLocale()
{
    QMutexLocker lock(&g_localeMutex);
    return g_locale;
}

void AppStrings::setCurrentLocale(const QString &language)
{
    QMutexLocker lock(&g_localeMutex);
    g_locale = language;
}

QString AppStrings::tr(const QString &text, const QString &language)
{
    // Read once, so a locale change on another thread cannot mix two languages within one call.
    const QString lang = language.isEmpty() ? currentLocale() : language;
    if (lang == u"es")
        return text;
    const Tables &t = tables();
    const Row *row = findRow(t.main, t.mainIndex, text);
    if (!row)
        row = findRow(t.second, t.secondIndex, text);
    return row ? entryOf(*row, lang, text) : text;
}

QString AppStrings::pinnedLabel(const QString &label, const QString &language)
{
    // An empty language is not replaced by the current locale here; it ends at the English entry.
    if (language == u"es")
        return label;
    const Tables &t = tables();
    const Row *row = findRow(t.second, t.secondIndex, label);
    return row ? entryOf(*row, language, label) : label;
}

std::optional<QString> AppStrings::sectionTitle(const QString &contentTypeName, const QString &language)
{
    const Tables &t = tables();
    auto it = t.sectionTitles.constFind(contentTypeName);
    if (it == t.sectionTitles.constEnd())
        return std::nullopt;
    if (language == u"es")
        return it->es;
    if (language == u"pt")
        return it->pt;
    if (language == u"fr")
        return it->fr;
    return it->en;
}

std::optional<QString> AppStrings::sectionTitle(int contentTypeIndex, const QString &language)
{
    // Checked while still signed: -1 cast to size_t would become a huge index.
    if (contentTypeIndex < 0 || contentTypeIndex >= int(kContentTypeNames.size()))
        return std::nullopt;
    return sectionTitle(QString::fromLatin1(kContentTypeNames[std::size_t(contentTypeIndex)]), language);
}

QString AppStrings::weekdayShort(int weekday, const QString &language)
{
    const Tables &t = tables();
    auto it = t.weekdays.constFind(language);
    if (it == t.weekdays.constEnd())
        it = t.weekdays.constFind(QStringLiteral("en"));
    if (it == t.weekdays.constEnd())
        return QString();
    // Monday, 1, reads index 0 and Sunday, 7, index 6; 0 gives -1, clamped to 0, and 9 gives 8,
    // clamped to 6.
    return it->at(std::clamp(weekday - 1, 0, 6));
}

const QList<AppStrings::Row> &AppStrings::mainTable()
{
    return tables().main;
}

const QList<AppStrings::Row> &AppStrings::secondTable()
{
    return tables().second;
}

} // namespace tesk
