#include "profiles/user_content/content_id_prefilter.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>

namespace tesk {

namespace {

constexpr int kCodeBits = 21; // three 7-bit ASCII characters

int codeOf(const char *text)
{
    return (int(text[0]) << 14) | (int(text[1]) << 7) | int(text[2]);
}

bool isIdCharacter(QChar ch)
{
    const char16_t c = ch.unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// A content id is lower-case letters, digits and "_", ending in "_" and a year (0 when
// none): addresses, series keys and other ids of the lists are never one.
bool mayBeContentId(const QString &id)
{
    const qsizetype underscore = id.lastIndexOf(QLatin1Char('_'));
    if (underscore < 0 || underscore == id.size() - 1)
        return false;
    for (QChar ch : id)
        if (!isIdCharacter(ch))
            return false;
    for (qsizetype i = underscore + 1; i < id.size(); ++i)
        if (!id[i].isDigit())
            return false;
    return true;
}

} // namespace

ContentIdPrefilter::ContentIdPrefilter(const QStringList &ids) : m_threeCharStarts(size_t(1) << kCodeBits)
{
    for (const QString &id : ids) {
        if (!mayBeContentId(id))
            continue;
        if (id.startsWith(QLatin1String("tmdb_"))) {
            bool ok = false;
            const qint64 number = QStringView(id).mid(5).toLongLong(&ok);
            if (ok)
                m_tmdbNumbers.insert(number);
        }
        // "tmdb_603" may also be a film called "TMDB" from the year 603: kept as a title too.
        const qsizetype underscore = id.lastIndexOf(QLatin1Char('_'));
        Key key;
        for (const QStringView run : QStringView(id).left(underscore).split(QLatin1Char('_'), Qt::SkipEmptyParts))
            key.runs << run.toLatin1();
        if (key.runs.isEmpty()) {
            m_everyEntry = true; // an untitled film's id: no run to look for
            continue;
        }
        std::stable_sort(key.runs.begin(), key.runs.end(),
                         [](const QByteArray &a, const QByteArray &b) { return a.size() > b.size(); });
        if (const QStringView year = QStringView(id).mid(underscore + 1); year != u"0")
            key.yearTail = year.right(2).toLatin1();
        const int at = int(m_keys.size());
        m_keys << key;
        if (key.runs.front().size() < 3) {
            m_shortKeys << at;
            continue;
        }
        const int code = codeOf(key.runs.front().constData());
        m_threeCharStarts[size_t(code)] = true;
        m_byStart[code] << at;
    }
}

bool ContentIdPrefilter::mayMatch(const M3UEntry &entry) const
{
    if (m_everyEntry)
        return true;
    if (!m_tmdbNumbers.isEmpty() && tmdbNumberListed(entry.id))
        return true;
    if (m_keys.isEmpty())
        return false;
    const bool seriesTitle = entry.section == ContentSection::series && entry.seriesTitle && !entry.seriesTitle->isEmpty();
    return titleMayMatch(seriesTitle ? *entry.seriesTitle : entry.name);
}

// Whether a run of digits of the entry's own id is a listed number: the tmdb number of
// an id is one of its digit runs.
bool ContentIdPrefilter::tmdbNumberListed(const QString &entryId) const
{
    const auto isDigit = [](QChar ch) { return ch.unicode() >= u'0' && ch.unicode() <= u'9'; };
    qsizetype i = 0;
    while (i < entryId.size()) {
        if (!isDigit(entryId[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < entryId.size() && isDigit(entryId[i]))
            ++i;
        bool ok = false;
        const qint64 number = QStringView(entryId).mid(start, i - start).toLongLong(&ok);
        if (ok && m_tmdbNumbers.contains(number))
            return true;
    }
    return false;
}

bool ContentIdPrefilter::holdsAllOf(const Key &key, const char *text, qsizetype size)
{
    const auto holds = [text, size](const QByteArray &part) {
        return std::search(text, text + size, part.constBegin(), part.constEnd()) != text + size;
    };
    return std::all_of(key.runs.cbegin(), key.runs.cend(), holds) && (key.yearTail.isEmpty() || holds(key.yearTail));
}

bool ContentIdPrefilter::titleMayMatch(const QString &title) const
{
    // The title as its id spells it, but for what the cleaner drops: ASCII letters
    // lower-cased, any other character a blank, unless it lower-cases into ASCII.
    QVarLengthArray<char, 256> lower;
    lower.reserve(title.size());
    for (QChar ch : title) {
        char16_t c = ch.unicode();
        if (c > 0x7f)
            c = c == 0x130 ? u'i' : ch.toLower().unicode(); // "İ" lower-cases to "i" and a dot
        if (c >= u'A' && c <= u'Z')
            c = c - u'A' + u'a';
        lower.append(c <= 0x7f ? char(c) : ' ');
    }
    const char *text = lower.constData();
    const qsizetype size = lower.size();
    for (int at : m_shortKeys)
        if (holdsAllOf(m_keys[at], text, size))
            return true;
    for (qsizetype at = 0; at + 3 <= size; ++at) {
        const int code = codeOf(text + at);
        if (!m_threeCharStarts[size_t(code)])
            continue;
        for (int key : m_byStart.value(code)) {
            const QByteArray &longest = m_keys[key].runs.front();
            if (at + longest.size() <= size && std::memcmp(text + at, longest.constData(), size_t(longest.size())) == 0
                && holdsAllOf(m_keys[key], text, size))
                return true;
        }
    }
    return false;
}

} // namespace tesk
