#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

namespace tesk {

// The one title cleaner: strips provider noise (extensions, prefixes before a bar,
// episode markers, release and codec tags, language tags, web domains, age ratings,
// years) for the titles on posters and the queries sent to the movie databases.
// Stateless; patterns are compiled once per process, so it is safe on any thread.
class TitleNormalizer {
public:
    // What `clean` gives for a title with nothing left: "Untitled".
    static QString untitled();

    // The title with its noise removed; "Untitled" when nothing is left (also for
    // none, blank, "null" and "undefined"). Release, service and language words go
    // only where they stand as tags (TitleTagPlaces): "Tormenta de Hierro (2025) LAT"
    // keeps its "de" and loses its "LAT".
    static QString clean(const std::optional<QString> &title);
    // The cleaned title, or the title itself trimmed when cleaning leaves nothing.
    // An empty title stays empty.
    static QString forDisplay(const QString &title);
    // A four-digit year: in parentheses, brackets or braces first, then a bare one,
    // then a trailing two-digit 90-99 / 20-29. None when there is none.
    static std::optional<int> extractYear(const std::optional<QString> &title);

    // The release and codec words removed as whole words, in the order they are tried.
    static const QStringList &releaseTokens();

    // The patterns of the cleaner, exposed so each can be checked on its own.
    static const QRegularExpression &_episodePattern();
    static const QRegularExpression &_domain();
    static const QRegularExpression &_gdriveWeird();
    static const QRegularExpression &_localeTag();
    static const QRegularExpression &_subtitleLangSeq();
    static const QRegularExpression &_langDash();
    static const QRegularExpression &_ageRating();
    static const QRegularExpression &_yearBare();
    static const QRegularExpression &_yearParen();
    static const QRegularExpression &_yearBracket();
    static const QRegularExpression &_yearBrace();
    static const QRegularExpression &_year2Suffix();

    // Repairs the accented letters most often met as UTF-8 read as Latin-1.
    static QString _fixEncoding(const QString &text);
};

} // namespace tesk
