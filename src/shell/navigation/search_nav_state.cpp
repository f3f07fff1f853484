/*
 * Keeps one search position for the process: save() overwrites every field and sets `saved`,
 * clear() puts the defaults back.
 */
#include "shell/navigation/search_nav_state.h"

namespace tesk {

SearchNavState &SearchNavState::instance()
{
    static SearchNavState state;
    return state;
}

void SearchNavState::save(bool browsingNow, int item, const QString &text, int rail)
{
    browsing = browsingNow;
    itemIndex = item;
    query = text;
    railIndex = rail;
    saved = true;
}

void SearchNavState::clear()
{
    *this = SearchNavState();
}

} // namespace tesk
