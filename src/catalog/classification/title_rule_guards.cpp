/*
 * Scans text character by character, in plain loops without regular expressions, for the fragments
 * that titles with a marker, tag, rating or year contain. The private helpers fold ASCII case and
 * compare a word at one position, and the public tests build on them by choosing which positions
 * to try. Nothing is stored between calls, so the tests can run in any order. They stop at the
 * first hit and look at fragments rather than whole constructs, so a true answer is weak evidence
 * while a false one means the whole text was scanned.
 */
#include "catalog/classification/title_rule_guards.h"

#include <QLatin1StringView>

#include <initializer_list>

namespace tesk {

namespace {

// The patterns ignore letter case, but they never let a character outside ASCII
// match an ASCII letter (the long s and the Kelvin sign, which Unicode folds to "s"
// and "k", are kept apart), so their ASCII words are compared with ASCII case
// folding only.
char16_t asciiLower(QChar ch)
{
    const char16_t c = ch.unicode();
    // Capitals sit 0x20 below their small letters, so "S" (0x53) becomes "s" (0x73); other
    // characters pass through unchanged.
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

bool isDigit(QChar ch)
{
    // An explicit range, because QChar::isDigit() would also accept decimal digits of other
    // scripts.
    return ch >= u'0' && ch <= u'9';
}

// Whether `text` holds `lowerWord` (ASCII, lower case) at `at`, in any letter case.
bool holdsAt(QStringView text, qsizetype at, QLatin1StringView lowerWord)
{
    // A negative `at` is expected here: `endsWithAny` produces one when the word is longer than
    // the text before `end`.
    if (at < 0 || at + lowerWord.size() > text.size())
        return false;
    // Only the text is folded, so a capital in `lowerWord` could never match.
    for (qsizetype i = 0; i < lowerWord.size(); ++i)
        if (asciiLower(text[at + i]) != char16_t(lowerWord[i].unicode()))
            return false;
    return true;
}

// Whether the text before `end` ends with one of `words`, in any letter case.
bool endsWithAny(QStringView text, qsizetype end, std::initializer_list<QLatin1StringView> words)
{
    for (const QLatin1StringView word : words)
        if (holdsAt(text, end - word.size(), word))
            return true;
    return false;
}

bool isWordSeparator(QChar ch)
{
    // Dots and brackets do not separate, so "Film.LAT" stays one word and does not count as "lat".
    return TitleRuleGuards::isPatternSpace(ch) || ch == u'-' || ch == u'_' || ch == u'|';
}

} // namespace

bool TitleRuleGuards::isPatternSpace(QChar ch)
{
    return ch == u' ' || (ch >= u'\t' && ch <= u'\r');
}

bool TitleRuleGuards::containsAnyOf(QStringView text, QStringView characters)
{
    for (const QChar ch : text)
        for (const QChar wanted : characters)
            if (ch == wanted)
                return true;
    return false;
}

bool TitleRuleGuards::containsCaseless(QStringView text, QLatin1StringView lowerWord)
{
    // Sizes are signed, so a word longer than the text simply skips the loop.
    for (qsizetype at = 0; at + lowerWord.size() <= text.size(); ++at)
        if (holdsAt(text, at, lowerWord))
            return true;
    return false;
}

bool TitleRuleGuards::mayHoldEpisodeMarker(QStringView text)
{
    using namespace Qt::Literals::StringLiterals;
    // Starts at 1 because a marker needs something before its digit.
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            continue;
        const char16_t before = asciiLower(text[i - 1]);
        if (before == u's' || before == u't')
            return true;
        // Walks back over blanks and dots to where the word would end: in "Season 2" the digit is
        // at 7, `end` drops to 6, and "season" is found at 0. `i` stays put, so the scan goes on
        // from the digit.
        qsizetype end = i;
        while (end > 0 && (isPatternSpace(text[end - 1]) || text[end - 1] == u'.'))
            --end;
        // Short and long forms are both needed, as the text must end with the word: "episode" does
        // not end with "ep". No word boundary is checked in front, so "Step 2" passes too.
        if (endsWithAny(text, end, {"season"_L1, "temporada"_L1, "temp"_L1, "ep"_L1, "episode"_L1, "cap"_L1,
                                    "capitulo"_L1}))
            return true;
    }
    return false;
}

bool TitleRuleGuards::mayHoldLanguageWord(QStringView text)
{
    using namespace Qt::Literals::StringLiterals;
    // The words of the language-tag pattern; a match is always a whole word between
    // separators (or the ends of the text).
    static const QLatin1StringView words[] = {
        "spn"_L1,  "esp"_L1, "espanol"_L1, "eng"_L1,    "english"_L1,    "ingles"_L1,    "lat"_L1, "latino"_L1, "latina"_L1,
        "cast"_L1, "castellano"_L1, "fra"_L1, "fr"_L1,     "ger"_L1,       "de"_L1,  "ita"_L1,    "it"_L1,
        "por"_L1,  "pt"_L1,  "rus"_L1,    "ru"_L1,         "sub"_L1,       "subs"_L1, "subt"_L1,  "subtitulo"_L1,
        "subtitulos"_L1, "dub"_L1, "vose"_L1, "dual"_L1, "multi"_L1,
    };
    static const QStringView accented[] = {u"español", u"inglés"};
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !isWordSeparator(text[end]))
            ++end;
        const QStringView word = text.sliced(start, end - start);
        // `holdsAt` compares only a prefix, so the equal sizes are what keep "Latin" from passing
        // as "lat".
        for (const QLatin1StringView known : words)
            if (word.size() == known.size() && holdsAt(word, 0, known))
                return true;
        // "ñ" and "é" also match their capitals.
        for (const QStringView known : accented)
            if (word.size() == known.size() && word.compare(known, Qt::CaseInsensitive) == 0)
                return true;
        // Skips one separator. Adjacent separators, as in "Film - LAT", give empty words, which
        // match nothing because no listed word is empty.
        start = end + 1;
    }
    return false;
}

bool TitleRuleGuards::mayHoldAgeRating(QStringView text)
{
    using namespace Qt::Literals::StringLiterals;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Only the start of the text or a character after white space can begin a rating; "("
        // before it does not count.
        if (i > 0 && !isPatternSpace(text[i - 1]))
            continue;
        // Must precede the length check below, so that a lone final digit, as in "Film 7", still
        // counts.
        if (isDigit(text[i]))
            return true;
        if (i + 1 >= text.size())
            continue;
        if (asciiLower(text[i]) == u'r' && isDigit(text[i + 1]))
            return true;
        for (const QLatin1StringView start : {"tv"_L1, "pg"_L1, "nc"_L1, "nr"_L1})
            if (holdsAt(text, i, start))
                return true;
    }
    return false;
}

bool TitleRuleGuards::mayHoldSubtitleLanguages(QStringView text)
{
    using namespace Qt::Literals::StringLiterals;
    for (const QLatin1StringView word : {"sub"_L1, "audio"_L1, "lang"_L1, "idioma"_L1})
        if (containsCaseless(text, word))
            return true;
    return false;
}

bool TitleRuleGuards::containsDigit(QStringView text)
{
    for (const QChar ch : text)
        if (isDigit(ch))
            return true;
    return false;
}

bool TitleRuleGuards::mayHoldYear(QStringView text)
{
    // Looks at digit pairs without checking their neighbours, so "1195" passes through its inner
    // "19".
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if ((text[i] == u'1' && text[i + 1] == u'9') || (text[i] == u'2' && text[i + 1] == u'0'))
            return true;
    return false;
}

bool TitleRuleGuards::mayEndInDigit(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0 && isPatternSpace(text[end - 1]))
        --end;
    // One digit is enough, so "Rocky 4" passes as well as "Film 95". Empty or blank text leaves
    // `end` at 0 and gives false.
    return end > 0 && isDigit(text[end - 1]);
}

bool TitleRuleGuards::hasSpaceToCollapse(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isPatternSpace(text[i]))
            continue;
        // A lone tab counts, since it is not a plain blank; in a run of two or more, the first
        // character already decides. Single blanks at either end of the text do not count.
        if (text[i] != u' ' || (i + 1 < text.size() && isPatternSpace(text[i + 1])))
            return true;
    }
    return false;
}

} // namespace tesk
