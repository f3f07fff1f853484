#pragma once

#include <QLatin1StringView>
#include <QStringView>

namespace tesk {

// Cheap tests run before the costlier cleaning rules of `TitleNormalizer`: each
// answers false only when its rule's pattern cannot match anywhere in the text, so
// skipping the pattern then changes nothing. A true answer only means "run the
// pattern". Every test must stay at least as permissive as its pattern; the
// differential test of the cleaner holds them to that.
class TitleRuleGuards {
public:
    // The white space of the patterns (ASCII only: tab, line feed, vertical tab,
    // form feed, carriage return, blank).
    static bool isPatternSpace(QChar ch);

    // Any of `characters` in `text`.
    static bool containsAnyOf(QStringView text, QStringView characters);
    // `lowerWord` (ASCII, lower case) in `text`, in any letter case.
    static bool containsCaseless(QStringView text, QLatin1StringView lowerWord);

    // An episode or season marker: a digit right after "s" or "t", or after
    // "season", "temporada", "temp", "ep", "episode", "cap" or "capitulo" and
    // optional dots and blanks.
    static bool mayHoldEpisodeMarker(QStringView text);
    // A language word standing alone between blanks, dashes, underscores or bars.
    static bool mayHoldLanguageWord(QStringView text);
    // An age rating: a word starting with a digit, with "r" and a digit, or with
    // "tv", "pg", "nc" or "nr".
    static bool mayHoldAgeRating(QStringView text);
    // A subtitle or audio language list: "sub", "audio", "lang" or "idioma".
    static bool mayHoldSubtitleLanguages(QStringView text);
    // An ASCII digit.
    static bool containsDigit(QStringView text);
    // A year of the 1900s or 2000s: "19" or "20".
    static bool mayHoldYear(QStringView text);
    // A two-digit number at the very end, blanks aside.
    static bool mayEndInDigit(QStringView text);
    // A run of pattern white space other than a single blank.
    static bool hasSpaceToCollapse(QStringView text);
};

} // namespace tesk
