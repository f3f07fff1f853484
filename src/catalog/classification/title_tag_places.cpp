#include "catalog/classification/title_tag_places.h"

#include "catalog/classification/title_normalizer.h"
#include "catalog/classification/title_rule_guards.h"

#include <QHash>
#include <QVarLengthArray>

#include <algorithm>

namespace tesk {

namespace {

// The words of the language and subtitle patterns, next to the release tokens.
constexpr const char16_t *kLanguageWords[] = {
    u"spn", u"esp", u"español", u"espanol", u"eng", u"english", u"inglés", u"ingles", u"lat", u"latino",
    u"latina", u"cast", u"castellano", u"fra", u"fr", u"ger", u"de", u"ita", u"it", u"por", u"pt", u"rus",
    u"ru", u"sub", u"subs", u"subt", u"subtitulo", u"subtitulos", u"dub", u"vose", u"dual", u"multi",
    u"audio", u"lang", u"idioma", u"es", u"en", u"spa", u"ing",
};

// Tag words that are also everyday words of titles in the languages of the lists
// (Spanish, English, Portuguese, French), or whole titles of films and shows.
constexpr const char16_t *kNameLikeWords[] = {
    u"it", u"de", u"es", u"en", u"por", u"audio", u"lang", u"cast", u"max", u"net", u"full", u"prime",
    u"original", u"dual", u"multi", u"pack", u"completa", u"completo", u"cam", u"ts", u"tc", u"sub", u"dub",
    u"dubbed", u"english", u"ingles", u"inglés", u"spa", u"rip", u"proper", u"extended", u"internal", u"unrated",
    u"hybrid", u"stereo", u"atmos", u"dolby", u"screener", u"amazon", u"disney", u"netflix", u"hulu", u"peacock",
    u"paramount", u"starz", u"roku", u"vip", u"imax", u"avi", u"mubi", u"vix", u"crav",
};

struct TagWord {
    QString word; // lower case
    bool nameLike = false;
};

bool wordBefore(const TagWord &entry, QStringView word)
{
    return QStringView(entry.word).compare(word) < 0;
}

// The tag words, sorted, each once.
const std::vector<TagWord> &vocabulary()
{
    static const std::vector<TagWord> words = [] {
        QHash<QString, bool> unique;
        for (const QString &token : TitleNormalizer::releaseTokens())
            unique.insert(token, false);
        for (const char16_t *word : kLanguageWords)
            unique.insert(QString::fromUtf16(word), false);
        for (const char16_t *word : kNameLikeWords)
            unique.insert(QString::fromUtf16(word), true);
        std::vector<TagWord> out;
        for (auto it = unique.cbegin(); it != unique.cend(); ++it)
            out.push_back({it.key(), it.value()});
        std::sort(out.begin(), out.end(), [](const TagWord &a, const TagWord &b) { return a.word < b.word; });
        return out;
    }();
    return words;
}

// Longer than every tag word, so a word of the title is folded on the stack.
constexpr qsizetype kFoldRoom = 32;

// Letter case folded the way the cleaner's patterns compare words: ASCII letters and
// the accented capitals of Latin-1 ("Ñ", "É"); nothing else.
char16_t folded(QChar ch)
{
    const char16_t c = ch.unicode();
    const bool upper = (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
    return upper ? char16_t(c + 0x20) : c;
}

// The tag word `first` is, or that `first` "-" `second` is; none when it is none.
const TagWord *findTagWord(QStringView first, QStringView second = {})
{
    const qsizetype size = first.size() + (second.isEmpty() ? 0 : 1 + second.size());
    if (size > kFoldRoom)
        return nullptr;
    char16_t buffer[kFoldRoom];
    qsizetype at = 0;
    for (const QChar ch : first)
        buffer[at++] = folded(ch);
    if (!second.isEmpty()) {
        buffer[at++] = u'-';
        for (const QChar ch : second)
            buffer[at++] = folded(ch);
    }
    const QStringView key(buffer, size);
    const std::vector<TagWord> &words = vocabulary();
    const auto found = std::lower_bound(words.begin(), words.end(), key, wordBefore);
    return found != words.end() && found->word == key ? &*found : nullptr;
}

bool isAsciiWordCharacter(QChar ch)
{
    const char16_t c = ch.unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

bool isAsciiDigit(QChar ch)
{
    return ch >= u'0' && ch <= u'9';
}

bool allDigits(QStringView text)
{
    for (const QChar ch : text)
        if (!isAsciiDigit(ch))
            return false;
    return !text.isEmpty();
}

// A year as the cleaner removes it: 1900-2099.
bool isYear(QStringView text)
{
    return text.size() == 4 && allDigits(text) && (text.startsWith(u"19") || text.startsWith(u"20"));
}

// Characters that end a word and stand between the parts of a title on their own.
bool isSeparator(QChar ch)
{
    static const QString separators = QStringLiteral("._>/\\:,;·•)]}");
    return separators.contains(ch);
}

QChar closerOf(QChar opener)
{
    return opener == u'(' ? QChar(u')') : opener == u'[' ? QChar(u']') : QChar(u'}');
}

enum class Kind {
    space,       // blanks
    anchor,      // a bracket group, a year or a dash standing alone: what tags follow
    separator,   // a separator or a word without letters or digits: may stand in names
    bar,         // "|": ends a part of the title
    tag,         // tag words joined by "-" or "_" (numbers allowed between)
    taggedGroup, // a clear tag with a release group glued after it ("x264-GROUP")
    name,        // anything else
};

struct Piece {
    qsizetype start = 0;
    qsizetype end = 0;
    Kind kind = Kind::name;
    qsizetype tagEnd = 0; // tag words span start..tagEnd
    bool clear = false;   // holds a tag word that is no common word of names
    bool joined = false;  // two tag words joined by "-" or "_"
    bool capitals = false;
};

bool inCapitals(QStringView word)
{
    bool upper = false;
    for (const QChar ch : word) {
        if (ch.isLower())
            return false;
        upper = upper || ch.isUpper();
    }
    return upper;
}

// A word made of tag words joined by "-" or "_" ("ES-LAT", "WEB-DL", "es-419").
void classifyJoinedTags(QStringView word, Piece &piece)
{
    QVarLengthArray<QStringView, 8> parts;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= word.size(); ++i) {
        if (i == word.size() || word[i] == u'-' || word[i] == u'_') {
            if (i > from)
                parts.append(word.mid(from, i - from));
            from = i + 1;
        }
    }
    int tagWords = 0;
    bool clear = false;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (allDigits(parts[i]))
            continue;
        if (i + 1 < parts.size()) { // tokens written with a dash: "web-dl", "blu-ray"
            if (const TagWord *pair = findTagWord(parts[i], parts[i + 1])) {
                tagWords += 2;
                clear = clear || !pair->nameLike;
                ++i;
                continue;
            }
        }
        const TagWord *single = findTagWord(parts[i]);
        if (!single)
            return;
        ++tagWords;
        clear = clear || !single->nameLike;
    }
    if (tagWords == 0)
        return;
    piece.kind = Kind::tag;
    piece.tagEnd = piece.end;
    piece.joined = tagWords >= 2;
    piece.clear = clear || piece.joined;
    piece.capitals = inCapitals(word);
}

// A clear tag word with something glued after a non-word character.
void classifyTaggedGroup(QStringView word, Piece &piece)
{
    for (qsizetype length = std::min(word.size() - 1, kFoldRoom); length > 0; --length) {
        if (isAsciiWordCharacter(word[length]))
            continue;
        for (const qsizetype tagLength : {length + 1, length}) { // "hdr10+" before "hdr10"
            const TagWord *found = findTagWord(word.first(tagLength));
            if (found && !found->nameLike) {
                piece.kind = Kind::taggedGroup;
                piece.tagEnd = piece.start + tagLength;
                piece.clear = true;
                return;
            }
        }
    }
}

Piece classifyWord(QStringView text, qsizetype start, qsizetype end)
{
    Piece piece{start, end};
    const QStringView word = text.mid(start, end - start);
    bool hasLetterOrDigit = false;
    for (const QChar ch : word)
        hasLetterOrDigit = hasLetterOrDigit || ch.isLetterOrNumber();
    if (isYear(word)) {
        piece.kind = Kind::anchor;
        return piece;
    }
    if (!hasLetterOrDigit) {
        static const QString dashes = QStringLiteral("-–—");
        bool onlyDashes = true;
        for (const QChar ch : word)
            onlyDashes = onlyDashes && dashes.contains(ch);
        piece.kind = onlyDashes ? Kind::anchor : Kind::separator;
        return piece;
    }
    classifyJoinedTags(word, piece);
    if (piece.kind == Kind::name)
        classifyTaggedGroup(word, piece);
    return piece;
}

std::vector<Piece> piecesOf(QStringView text)
{
    std::vector<Piece> pieces;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar ch = text[i];
        if (TitleRuleGuards::isPatternSpace(ch)) {
            qsizetype end = i + 1;
            while (end < text.size() && TitleRuleGuards::isPatternSpace(text[end]))
                ++end;
            pieces.push_back({i, end, Kind::space});
            i = end;
        } else if (ch == u'|') {
            pieces.push_back({i, i + 1, Kind::bar});
            ++i;
        } else if (ch == u'(' || ch == u'[' || ch == u'{') {
            const qsizetype close = text.indexOf(closerOf(ch), i + 1);
            const qsizetype end = close < 0 ? i + 1 : close + 1;
            pieces.push_back({i, end, Kind::anchor});
            i = end;
        } else if (isSeparator(ch)) {
            pieces.push_back({i, i + 1, Kind::separator});
            ++i;
        } else {
            qsizetype end = i + 1;
            while (end < text.size() && !TitleRuleGuards::isPatternSpace(text[end]) && text[end] != u'|'
                   && text[end] != u'(' && text[end] != u'[' && text[end] != u'{' && !isSeparator(text[end]))
                ++end;
            pieces.push_back(classifyWord(text, i, end));
            i = end;
        }
    }
    return pieces;
}

bool isWord(const Piece &piece)
{
    return piece.kind == Kind::tag || piece.kind == Kind::taggedGroup || piece.kind == Kind::name;
}

} // namespace

TitleTagPlaces::TitleTagPlaces(QStringView text) : m_tag(size_t(text.size()), false)
{
    const std::vector<Piece> pieces = piecesOf(text);
    const auto mark = [this](const Piece &piece) {
        for (qsizetype i = piece.start; i < piece.tagEnd; ++i)
            m_tag[size_t(i)] = true;
    };
    for (const Piece &piece : pieces)
        if (piece.joined)
            mark(piece);

    // Each part of the title closed by a bar or by the end, on its own.
    size_t partStart = 0;
    while (partStart <= pieces.size()) {
        size_t partEnd = partStart;
        while (partEnd < pieces.size() && pieces[partEnd].kind != Kind::bar)
            ++partEnd;
        // The run at the end of the part: a glued release group only on its last word.
        size_t run = partEnd;
        bool lastWord = true;
        while (run > partStart) {
            const Piece &piece = pieces[run - 1];
            if (piece.kind == Kind::name || (piece.kind == Kind::taggedGroup && !lastWord))
                break;
            lastWord = lastWord && !isWord(piece);
            --run;
        }
        // A part of nothing but tag words is all tags ("It", "Netflix Disney+ Original");
        // with a year, bracket or dash among them, a name-like word in front is the
        // name ("Cam (2018)").
        bool allTagWords = run == partStart;
        for (size_t p = run; p < partEnd && allTagWords; ++p)
            allTagWords = pieces[p].kind != Kind::anchor;
        bool nameHasLowerCase = false;
        if (run < partEnd) {
            for (qsizetype i = pieces[partStart].start; i < pieces[run].start; ++i)
                nameHasLowerCase = nameHasLowerCase || text[i].isLower();
        }
        bool afterClearTag = false;
        for (size_t p = run; p < partEnd; ++p) {
            const Piece &piece = pieces[p];
            if (piece.kind == Kind::anchor) {
                afterClearTag = true;
            } else if (piece.kind == Kind::tag || piece.kind == Kind::taggedGroup) {
                if (allTagWords || piece.clear || afterClearTag || (piece.capitals && nameHasLowerCase)) {
                    mark(piece);
                    afterClearTag = true;
                }
            }
        }
        partStart = partEnd + 1;
    }
}

bool TitleTagPlaces::holdsTagsOnly(QStringView text, qsizetype start, qsizetype end) const
{
    for (qsizetype i = start; i < end; ++i)
        if (text[i].isLetterOrNumber() && (size_t(i) >= m_tag.size() || !m_tag[size_t(i)]))
            return false;
    return true;
}

bool TitleTagPlaces::holdsOnlyTags(QStringView part)
{
    const TitleTagPlaces places(part);
    for (const Piece &piece : piecesOf(part)) {
        if (piece.kind == Kind::name)
            return false;
        if (isWord(piece) && !places.holdsTagsOnly(part, piece.start, piece.end))
            return false;
    }
    return true;
}

} // namespace tesk
