#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <utility>
#include <vector>

namespace tesk {

// Finds which release tokens ("1080p", "web-dl", "hdr10+") a title may hold as
// whole words, with one pass over the title instead of one pattern per token.
//
// A token matched as "\b<token>\b" (letter case ignored) always begins a run of
// ASCII word characters in the text, and that run is exactly the token's leading
// word characters: "web" for "web-dl", "hdr10" for "hdr10+", "espa" for "español".
// So only tokens whose lead equals a word of the title can match. Removing a
// token from a title never creates a new word, so the candidates found once stay
// valid while earlier tokens are removed.
class ReleaseTokenFinder {
public:
    explicit ReleaseTokenFinder(const QStringList &tokens);

    // Positions in the token list of the tokens that may match, in list order.
    std::vector<int> candidates(QStringView text) const;

private:
    void addWordMatches(QStringView word, std::vector<int> &found) const;

    // (lead in lower case, token position), sorted by lead.
    std::vector<std::pair<QString, int>> m_leads;
    // Tokens not starting with a word character: always tried.
    std::vector<int> m_alwaysTried;
    qsizetype m_longestLead = 0;
};

} // namespace tesk
