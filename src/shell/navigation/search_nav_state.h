#pragma once

#include <QString>

namespace tesk {

// The saved position of the search panel, kept for the whole process so that a search
// is still there when Back returns from a title opened out of it.
class SearchNavState {
public:
    static SearchNavState &instance();

    QString query;
    bool browsing = false;
    int railIndex = 0;
    int itemIndex = 0;
    bool saved = false;

    void save(bool browsing, int itemIndex, const QString &query, int railIndex);
    void clear();
};

} // namespace tesk
