#include "content/epg/epg_programs_index.h"

#include "platform/async/clock.h"
#include "platform/regex/ecma_regex.h"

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

} // namespace

QString normEpgKey(const QString &text)
{
    // Names in other scripts keep their own letters: dropping them made "CGTN英语" and
    // "CGTN法语" one key, and every Cyrillic- or CJK-only name the empty key.
    QString out;
    out.reserve(text.size());
    const char16_t *units = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype size = text.size();
    for (qsizetype at = 0; at < size;) {
        char32_t code = units[at];
        qsizetype width = 1;
        if (QChar::isHighSurrogate(code) && at + 1 < size && QChar::isLowSurrogate(units[at + 1])) {
            code = QChar::surrogateToUcs4(units[at], units[at + 1]);
            width = 2;
        }
        at += width;
        const char32_t lower = QChar::toLower(code);
        if (lower < 0x80) {
            if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9'))
                out.append(QChar(char16_t(lower)));
        } else if (keptBeyondAscii(lower)) {
            if (QChar::requiresSurrogates(lower)) {
                out.append(QChar(QChar::highSurrogate(lower)));
                out.append(QChar(QChar::lowSurrogate(lower)));
            } else {
                out.append(QChar(char16_t(lower)));
            }
        }
    }
    return out;
}

QString cleanChannelName(const QString &name)
{
    // Word boundaries stay ASCII ones: an accented or CJK letter ends a word here.
    static const QRegularExpression quality = EcmaRegex::compile(
        QStringLiteral("\\b(hd|fhd|sd|uhd|4k|1080p|720p|h\\.264|hevc)\\b"), EcmaRegex::IgnoreCase);
    static const QRegularExpression country = EcmaRegex::compile(
        QStringLiteral("\\b(es|esp|lat|usa|us|uk|spa|spain|ar|mx|co|pe|cl|ve|backup|vip)\\b"), EcmaRegex::IgnoreCase);
    static const QRegularExpression brackets = EcmaRegex::compile(QStringLiteral("\\(.*?\\)|\\[.*?\\]"));
    QString out = replaceAllLiteral(name, quality, QString());
    out = replaceAllLiteral(out, country, QString());
    out = replaceAllLiteral(out, brackets, QString());
    return normEpgKey(out);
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
    const QString cleaned = cleanChannelName(key);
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
