/*
 * Turns remote keys and touch taps into mode changes, focus moves and opened results. handleKey
 * deals with Back itself and passes other keys to the on-screen keyboard while typing, or to
 * browseKeys while browsing. The focus is a rail and card pair that can outlive the results it was
 * set for, so it is checked against the current rails when a key arrives. Taps skip the focus and
 * go to openResult, where both ways meet.
 */
#include "screens/search/search_body_panel.h"

#include "screens/detail/content_detail_launcher.h"
#include "playlist/index/lazy_playlist_index.h"

namespace tesk {

bool SearchBodyPanel::handleKey(const KeyInput &input)
{
    // The touch layout's text field takes its own keys.
    if (usesTouch() || !bodyFocused() || !input.isDownOrRepeat())
        return false;
    // Back undoes one step at a time: browsing returns to typing, then typing returns to the nav's
    // return point or, without one, to home. m_nav is set here, as bodyFocused is false without
    // it.
    if (input.action == KeyInput::Action::Back) {
        if (isBrowsing()) {
            setMode(Mode::typing);
            persistNavState();
        } else if (m_nav->hasReturnPoint()) {
            m_nav->handleBack();
        } else {
            m_nav->exitToHome();
        }
        return true;
    }
    if (!isBrowsing()) {
        QPointer<TvNavController> nav = m_nav;
        const OnScreenKeyboardController::Callbacks callbacks{
                [this] { enterBrowse(); }, {}, [nav] { if (nav) nav->exitToMenu(); },
                [nav] { if (nav) nav->revealChrome(); }};
        // Typed text does not come back from this call but through the keyboard's changed signal,
        // which leads to applyQuery.
        return m_keyboard.handleKey(input, callbacks);
    }
    return browseKeys(input);
}

bool SearchBodyPanel::browseKeys(const KeyInput &input)
{
    const int rails = m_sections.count();
    // Browsing can begin before any match has arrived; keys are then left unhandled.
    if (rails == 0)
        return false;
    // The stored rail may come from a restored state or from earlier results: index 3 with two
    // rails becomes 1.
    const int rail = qBound(0, m_railIndex, rails - 1);
    const auto lastOf = [this](int index) { return m_sections.rail(index)->count() - 1; };
    switch (input.action) {
    case KeyInput::Action::Right:
        setFocus(rail, m_itemIndex < lastOf(rail) ? m_itemIndex + 1 : m_itemIndex);
        emit scrollRequested(false);
        return true;
    case KeyInput::Action::Left:
        // Left on the first card is the way back to the keyboard.
        if (m_itemIndex <= 0) {
            setMode(Mode::typing);
            persistNavState();
        } else {
            setFocus(rail, m_itemIndex - 1);
            emit scrollRequested(false);
        }
        return true;
    case KeyInput::Action::Down:
        // The card index is cut to the length of the new rail: from card 7 to a rail of 4 cards it
        // becomes 3, and going back up keeps 3.
        if (rail < rails - 1)
            setFocus(rail + 1, qMin(m_itemIndex, lastOf(rail + 1)));
        emit scrollRequested(false);
        return true;
    case KeyInput::Action::Up:
        if (rail > 0)
            setFocus(rail - 1, qMin(m_itemIndex, lastOf(rail - 1)));
        emit scrollRequested(false);
        return true;
    case KeyInput::Action::Ok:
        // The results may have shrunk under the focus, so the index is tested first; out of range,
        // the key is consumed but opens nothing.
        if (m_itemIndex >= 0 && m_itemIndex <= lastOf(rail))
            openResult(m_sections.rail(rail)->entries()[m_itemIndex]);
        return true;
    default:
        return false;
    }
}

void SearchBodyPanel::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit changed();
}

void SearchBodyPanel::setFocus(int rail, int item)
{
    if (rail == m_railIndex && item == m_itemIndex)
        return;
    m_railIndex = rail;
    m_itemIndex = item;
    emit focusChanged();
}

// A query too short to search cannot be browsed. Otherwise the focus starts at the first card, and
// the rails jump there instead of scrolling.
void SearchBodyPanel::enterBrowse()
{
    if (m_query.trimmed().size() < kMinQuery)
        return;
    setMode(Mode::browsing);
    setFocus(0, 0);
    persistNavState();
    emit scrollRequested(true);
}

void SearchBodyPanel::tapResult(int section, int item)
{
    // The indices come from the view, so any outside the current results are ignored.
    if (section < 0 || section >= m_results.sections.size())
        return;
    const M3UEntryList &items = m_results.sections[section].items;
    if (item >= 0 && item < items.size())
        openResult(items[item]);
}

void SearchBodyPanel::openResult(const M3UEntry &entry)
{
    // A series entry for which no group is found falls through and opens as a single entry.
    if (entry.section == ContentSection::series)
        if (std::optional<SeriesGroup> group = ContentDetailLauncher::seriesGroupForEntry(entry, &indexProvider())) {
            if (m_services.openSeries)
                m_services.openSeries(std::move(*group), m_nav);
            else
                detach(ContentDetailLauncher::openSeries(nullptr, m_nav, std::move(*group)), "search: series page");
            return;
        }
    if (m_services.openEntry)
        m_services.openEntry(entry);
    else
        detach(ContentDetailLauncher::openEntry(nullptr, entry), "search: detail page");
}

} // namespace tesk
