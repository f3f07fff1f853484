#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tesk {

// Interface texts are written in Spanish where they are used and translated when shown.
//
// The tables live in platform/i18n/translations.json, which the build compiles into the
// program; nothing is read from disk. A Spanish text is a key exactly as written at
// the call site: punctuation, runs of spaces, "…", arrows and placeholders such as
// "{n}" all count. Placeholders are left alone: translate first, then replace them.
//
// Write the Spanish text as a literal directly in the call, in one of these forms:
//     AppStrings::tr(QStringLiteral("Reintentar"))
//     AppStrings::tr(u"Reintentar"_s)
//     AppStrings::tr("Reintentar")
// (adjacent literals such as "Sin conexión a internet.\n" "Comprueba…" are joined as
// the compiler joins them). A test reads every `AppStrings::tr(` and
// `AppStrings::pinnedLabel(` call in src/ and fails when such a literal is not a key of
// the tables, so a typo in a key cannot silently show Spanish to other languages.
// Calls with a computed text are not checked; keep those to texts that are keys.
class AppStrings {
public:
    // One table row: the Spanish key and its translations.
    struct Row {
        QString es;
        QString en;
        QString pt;
        QString fr;
    };

    // `text` in `language` ("en", "es", "pt", "fr"); without a language, in
    // currentLocale(). Spanish gives the text unchanged. Otherwise the main table is
    // consulted, then the second table; the row's entry for the language, else its
    // English entry, else the text itself. Exact match only; never fails.
    static QString tr(const QString &text, const QString &language = QString());

    // A pinned or "all" label of the list column in `language`: like tr(), but only
    // the second table is consulted.
    static QString pinnedLabel(const QString &label, const QString &language);

    // The title of a section kind, by the kind's name as the section catalogue spells
    // it ("home", "liveTv", "movies", …); the language's title, else the English one.
    // Spanish is an ordinary column here. nullopt for a kind with no title.
    static std::optional<QString> sectionTitle(const QString &contentTypeName, const QString &language);
    // The same by the kind's index in the section catalogue's fixed order: home, liveTv,
    // movies, series, radio, games, favorites, search, settings, refresh, weather,
    // profile. nullopt outside 0..11.
    static std::optional<QString> sectionTitle(int contentTypeIndex, const QString &language);

    // The three-letter abbreviation of `weekday` (1 Monday … 7 Sunday, clamped into
    // that range) in `language`, or in English for a language without a list.
    static QString weekdayShort(int weekday, const QString &language);

    // The interface language that tr() uses when no language is given: "en" until the
    // language controller (or the cloud sync applying a remote choice) sets it.
    // Safe to read from any thread.
    static QString currentLocale();
    static void setCurrentLocale(const QString &language);

    // The tables in their order (diagnostics and tests).
    static const QList<Row> &mainTable();
    static const QList<Row> &secondTable();
};

} // namespace tesk
