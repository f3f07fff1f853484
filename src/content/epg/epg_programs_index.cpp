#include "content/epg/epg_programs_index.h"

#include "platform/async/clock.h"
#include "platform/regex/ecma_regex.h"

#include <algorithm>
#include <iterator>

namespace tesk {

namespace {

// Whether a lower-cased character outside ASCII is kept in a key: letters, digits and
// the marks that letters of many scripts are written with (Devanagari, Thai, ...).
bool keptBeyondAscii(char32_t lower)
{
    switch (QChar::category(lower)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
        return true;
    default:
        return false;
    }
}

// Calls `visit` with each character of the text (a surrogate pair as one) and the
// units it is written with.
template <typename Visit>
void forEachCharacter(const QString &text, Visit visit)
{
    const char16_t *units = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype size = text.size();
    for (qsizetype at = 0; at < size;) {
        char32_t code = units[at];
        qsizetype width = 1;
        if (QChar::isHighSurrogate(code) && at + 1 < size && QChar::isLowSurrogate(units[at + 1])) {
            code = QChar::surrogateToUcs4(units[at], units[at + 1]);
            width = 2;
        }
        visit(code, QStringView(units + at, width));
        at += width;
    }
}

// The letter a small capital stands for ("ʜ" is H), or 0 for any other character.
char16_t smallCapitalLetter(char32_t code)
{
    struct SmallCapital {
        char16_t code, letter;
    };
    // Sorted by code; the Latin letters, then the Greek and Cyrillic ones.
    static constexpr SmallCapital kSmallCapitals[] = {
        {0x0262, u'G'}, {0x026A, u'I'}, {0x0274, u'N'}, {0x0280, u'R'}, {0x028F, u'Y'}, {0x0299, u'B'},
        {0x029C, u'H'}, {0x029F, u'L'}, {0x1D00, u'A'}, {0x1D04, u'C'}, {0x1D05, u'D'}, {0x1D07, u'E'},
        {0x1D0A, u'J'}, {0x1D0B, u'K'}, {0x1D0D, u'M'}, {0x1D0F, u'O'}, {0x1D18, u'P'}, {0x1D1B, u'T'},
        {0x1D1C, u'U'}, {0x1D20, u'V'}, {0x1D21, u'W'}, {0x1D22, u'Z'}, {0x1D26, u'Γ'}, {0x1D27, u'Λ'},
        {0x1D28, u'Π'}, {0x1D29, u'Ρ'}, {0x1D2A, u'Ψ'}, {0x1D2B, u'Л'}, {0xA730, u'F'}, {0xA731, u'S'},
        {0xA7AE, u'I'}, {0xA7AF, u'Q'}, {0xAB65, u'Ω'},
    };
    const auto found = std::lower_bound(std::begin(kSmallCapitals), std::end(kSmallCapitals), code,
                                        [](const SmallCapital &entry, char32_t wanted) { return entry.code < wanted; });
    return found != std::end(kSmallCapitals) && found->code == code ? found->letter : 0;
}

// Whether a letter or number is a compatibility form of other ones: superscript and
// subscript, full- and half-width, mathematical, circled, ligature and fraction forms.
bool compatibilityLetterOrNumber(char32_t code)
{
    const QChar::Decomposition tag = QChar::decompositionTag(code);
    return tag != QChar::NoDecomposition && tag != QChar::Canonical && QChar::isLetterOrNumber(code);
}

// Panels tag quality with superscript, full-width or small-capital letters ("ᴴᴰ", "⁴ᴷ",
// "ＨＤ", "ʜᴅ"): read as the letters they stand for, such a tag is the quality word it
// spells, and the name keys as its plain form does. Only letters and numbers fold:
// symbols such as "№" and "™" would otherwise turn into letters ("No", "TM") that the
// plain name does not have. Decomposed accents stay as they are written.
QString foldedLetters(const QString &text)
{
    QString out;
    out.reserve(text.size());
    const auto appendRead = [&out](QStringView written) {
        for (const QChar unit : written) {
            const char16_t letter = smallCapitalLetter(unit.unicode());
            out.append(letter ? QChar(letter) : unit);
        }
    };
    forEachCharacter(text, [&](char32_t code, QStringView written) {
        if (code < 0x80)
            out.append(written);
        else if (compatibilityLetterOrNumber(code)) // its plain form may be a small capital (U+1DA6 is U+026A)
            appendRead(written.toString().normalized(QString::NormalizationForm_KC));
        else
            appendRead(written);
    });
    return out;
}

// normEpgKey's rule on a text whose letters are already folded.
QString keyOfFolded(const QString &text)
{
    // Names in other scripts keep their own letters: dropping them made "CGTN英语" and
    // "CGTN法语" one key, and every Cyrillic- or CJK-only name the empty key.
    QString out;
    out.reserve(text.size());
    forEachCharacter(text, [&out](char32_t code, QStringView) {
        const char32_t lower = QChar::toLower(code);
        if (lower < 0x80) {
            if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9'))
                out.append(QChar(char16_t(lower)));
        } else if (keptBeyondAscii(lower)) {
            out.append(QChar::fromUcs4(lower));
        }
    });
    return out;
}

} // namespace

QString normEpgKey(const QString &text)
{
    return keyOfFolded(foldedLetters(text));
}

QString cleanChannelName(const QString &name)
{
    // Word boundaries stay ASCII ones: an accented or CJK letter ends a word here.
    static const QRegularExpression quality = EcmaRegex::compile(
        QStringLiteral("\\b(hd|fhd|sd|uhd|4k|1080p|720p|h\\.264|hevc)\\b"), EcmaRegex::IgnoreCase);
    static const QRegularExpression country = EcmaRegex::compile(
        QStringLiteral("\\b(es|esp|lat|usa|us|uk|spa|spain|ar|mx|co|pe|cl|ve|backup|vip)\\b"), EcmaRegex::IgnoreCase);
    static const QRegularExpression brackets = EcmaRegex::compile(QStringLiteral("\\(.*?\\)|\\[.*?\\]"));
    QString out = replaceAllLiteral(foldedLetters(name), quality, QString());
    out = replaceAllLiteral(out, country, QString());
    out = replaceAllLiteral(out, brackets, QString());
    return keyOfFolded(out);
}

void EpgProgramsIndex::add(const QString &key, const EpgProgramList &list)
{
    if (key.isEmpty() || list.isEmpty())
        return;
    if (!m_exact.contains(key))
        m_exact.insert(key, list);
    const QString normalized = normEpgKey(key);
    if (!normalized.isEmpty() && !m_normalized.contains(normalized))
        m_normalized.insert(normalized, list);
    QString cleaned = cleanChannelName(key);
    // Most keys clean to their normalised form: one text for both tables, as a guide
    // of long ids would otherwise hold each one twice more.
    if (cleaned == normalized)
        cleaned = normalized;
    if (!cleaned.isEmpty() && !m_cleaned.contains(cleaned))
        m_cleaned.insert(cleaned, list);
}

EpgProgramsIndex EpgProgramsIndex::fromLibrary(const EpgLibrary &library)
{
    EpgProgramsIndex index;
    if (!library.hasPrograms())
        return index;
    const EpgProgramMap &programs = library.programs();
    for (const auto &[id, list] : programs)
        index.add(id, list);
    for (const auto &[id, channel] : library.channels()) {
        const EpgProgramList *list = programs.find(channel.id);
        if (!list || list->isEmpty() || !channel.name)
            continue;
        const QString name = channel.name->trimmed();
        if (!name.isEmpty())
            index.add(name, *list);
    }
    return index;
}

EpgProgramList EpgProgramsIndex::lookup(const ContentVisualItem &item) const
{
    const QString candidates[] = {item.attribute(QStringLiteral("tvg-id")).trimmed(),
                                  item.attribute(QStringLiteral("tvg-name")).trimmed(), item.title.trimmed()};
    for (const QString &candidate : candidates) {
        if (candidate.isEmpty())
            continue;
        if (const auto found = m_exact.constFind(candidate); found != m_exact.constEnd() && !found->isEmpty())
            return *found;
        const QString normalized = normEpgKey(candidate);
        if (!normalized.isEmpty()) {
            if (const auto found = m_normalized.constFind(normalized);
                found != m_normalized.constEnd() && !found->isEmpty())
                return *found;
        }
        const QString cleaned = cleanChannelName(candidate);
        if (!cleaned.isEmpty()) {
            if (const auto found = m_cleaned.constFind(cleaned); found != m_cleaned.constEnd() && !found->isEmpty())
                return *found;
        }
    }
    return {};
}

EpgProgramList epgProgramsForChannel(const ContentVisualItem &item, const EpgLibrary &library,
                                     const EpgProgramsIndex &index)
{
    if (!library.hasPrograms())
        return {};
    return index.lookup(item);
}

std::optional<EpgProgram> epgCurrentProgram(const ContentVisualItem &item, const EpgLibrary &library,
                                            const EpgProgramsIndex &index, qint64 nowMs)
{
    for (const EpgProgram &program : epgProgramsForChannel(item, library, index)) {
        if (program.start < nowMs && program.stop > nowMs)
            return program;
    }
    return std::nullopt;
}

std::optional<QString> epgNowPlayingLabel(const ContentVisualItem &item, const EpgLibrary &library,
                                          const EpgProgramsIndex &index)
{
    const auto current = epgCurrentProgram(item, library, index, Clock::instance().nowMs());
    if (!current)
        return std::nullopt;
    return QStringLiteral("Ahora · ") + current->title;
}

ContentVisualItem epgLookupItemFromMedia(const MediaItem &media)
{
    return ContentVisualItem(media.title, media.attrs);
}

std::optional<QString> epgNowPlayingLabelForMedia(const MediaItem &media, const EpgLibrary &library,
                                                  const EpgProgramsIndex &index)
{
    return epgNowPlayingLabel(epgLookupItemFromMedia(media), library, index);
}

} // namespace tesk
