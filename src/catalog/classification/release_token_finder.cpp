/*
 * Narrows a list of release tokens down to those a text could hold, so that the caller has few
 * patterns left to run. The constructor cuts each token to its leading word characters and sorts
 * these leads; candidates() walks the text word by word and looks each word up by binary search.
 * Results are positions in the list given to the constructor, so they only make sense with that
 * same list.
 */
#include "catalog/classification/release_token_finder.h"

#include <algorithm>

namespace tesk {

namespace {

// "\w" of the patterns: ASCII letters, digits and "_" only.
bool isWordCharacter(QChar ch)
{
    const char16_t c = ch.unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// Has to order exactly as the sort in the constructor does, or the binary search would miss leads.
bool leadBefore(const std::pair<QString, int> &entry, QStringView word)
{
    return QStringView(entry.first).compare(word) < 0;
}

} // namespace

ReleaseTokenFinder::ReleaseTokenFinder(const QStringList &tokens)
{
    for (int position = 0; position < tokens.size(); ++position) {
        const QString token = tokens.at(position).toLower();
        qsizetype length = 0;
        // For "web-dl" the loop stops at "-" and leaves the lead "web"; a token such as "+18"
        // would have no lead at all.
        while (length < token.size() && isWordCharacter(token.at(length)))
            ++length;
        if (length == 0) {
            m_alwaysTried.push_back(position);
            continue;
        }
        m_leads.emplace_back(token.first(length), position);
        m_longestLead = std::max(m_longestLead, length);
    }
    std::stable_sort(m_leads.begin(), m_leads.end(),
                     [](const auto &a, const auto &b) { return QStringView(a.first).compare(b.first) < 0; });
}

std::vector<int> ReleaseTokenFinder::candidates(QStringView text) const
{
    std::vector<int> found = m_alwaysTried;
    qsizetype at = 0;
    while (at < text.size()) {
        if (!isWordCharacter(text[at])) {
            ++at;
            continue;
        }
        qsizetype end = at;
        while (end < text.size() && isWordCharacter(text[end]))
            ++end;
        // A word longer than the longest lead cannot equal one, so the lookup is skipped.
        if (end - at <= m_longestLead)
            addWordMatches(text.sliced(at, end - at), found);
        at = end;
    }
    // A word that occurs twice in the text adds its tokens twice. Sorting restores the list order
    // the caller depends on and brings the duplicates together for removal.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

void ReleaseTokenFinder::addWordMatches(QStringView word, std::vector<int> &found) const
{
    char16_t lower[64];
    const qsizetype length = std::min<qsizetype>(word.size(), std::size(lower));
    for (qsizetype i = 0; i < length; ++i)
        lower[i] = asciiLower(word[i].unicode());
    const QStringView key(lower, length);
    // Several tokens can share a lead: "hdr10" finds both "hdr10" and "hdr10+", which stand side
    // by side after the sort.
    for (auto it = std::lower_bound(m_leads.begin(), m_leads.end(), key, leadBefore);
         it != m_leads.end() && it->first == key; ++it)
        found.push_back(it->second);
}

} // namespace tesk
