/*
 * Drives a two-level grid, categories and then the games of one, from the remote and from taps.
 * handleKey() acts while the navigation is on the body layer and passes keys to categoryKeys() or
 * gameKeys() according to m_gameLevel. Both levels share m_category, which decides what
 * activeGames() returns. State changes are announced with changed(), and scrollRequested() marks
 * when the scroll position may need to follow; the scroll target methods compute it from the
 * selected row. Choosing a game shows a notice.
 */
#include "screens/games/games_body_panel.h"

#include "shell/app/app_root.h"
#include "shell/navigation/nav_following.h"
#include "shell/ui/snack_bar_host.h"

#include <QColor>

namespace tesk {

namespace {

// Grid geometry: category rows 144 px apart, game rows 191 px, both 12 px below the
// grid's top; the targets keep the focused row a little below the top edge.
constexpr double kGamesCategoryRowStep = 144;
constexpr double kGamesGameRowStep = 191;
constexpr double kGamesTopInset = 12;
constexpr double kGamesCategoryLead = 40;
constexpr double kGamesGameLead = 60;

// activeGames() returns a reference, so its empty result needs an object that outlives the call.
const QList<games::GameItem> kNoGames;

} // namespace

GamesBodyPanel::GamesBodyPanel(QObject *parent) : GamesBodyPanel(Services{}, parent) {}

GamesBodyPanel::GamesBodyPanel(Services services, QObject *parent)
    : KeyController(parent), m_services(services), m_categories(games::GamesRepository::getCategories())
{
}

// Nothing is signalled unless followNav() reports true. onNavChanged() is then called by hand, so
// the page takes up the layer the controller is already on.
void GamesBodyPanel::setNav(TvNavController *nav)
{
    if (!followNav(m_nav, nav, this, &GamesBodyPanel::onNavChanged))
        return;
    emit navChanged();
    onNavChanged();
}

// Focus is asked for at every navigation change while the body holds it, not just on entering it.
void GamesBodyPanel::onNavChanged()
{
    if (bodyFocused())
        emit focusRequested();
    emit changed();
}

// False without a controller. handleKey() relies on this: past its guard, categoryKeys() uses
// m_nav unchecked.
bool GamesBodyPanel::bodyFocused() const
{
    return m_nav && m_nav->layer() == TvNavLayer::body;
}

const QList<games::GameItem> &GamesBodyPanel::activeGames() const
{
    if (m_category < 0 || m_category >= m_categories.size())
        return kNoGames;
    return m_categories[m_category].games;
}

QVariantList GamesBodyPanel::categoryList() const
{
    QVariantList list;
    for (const games::GameCategory &category : m_categories)
        list << QVariantMap{{QStringLiteral("title"), category.title},
                            {QStringLiteral("description"), category.description},
                            {QStringLiteral("icon"), category.icon},
                            {QStringLiteral("accent"), QColor::fromRgba(category.accent)},
                            {QStringLiteral("count"), int(category.games.size())},
                            // Also "1 juegos": the count and the word as they stand.
                            {QStringLiteral("countText"), QString::number(category.games.size()) + QStringLiteral(" juegos")}};
    return list;
}

QVariantList GamesBodyPanel::gameList() const
{
    QVariantList list;
    for (const games::GameItem &game : activeGames())
        list << QVariantMap{{QStringLiteral("title"), game.title},
                            {QStringLiteral("description"), game.description},
                            {QStringLiteral("credit"), game.credit}};
    return list;
}

bool GamesBodyPanel::handleKey(const KeyInput &input)
{
    if (!input.isDownOrRepeat() || !bodyFocused())
        return false;
    if (input.action == KeyInput::Action::Back) {
        // Back from the games returns to the categories with m_category kept, so the same tile is
        // still selected.
        if (!m_gameLevel)
            return false; // the shell's Back
        m_gameLevel = false;
        m_game = 0;
        emit changed();
        emit scrollRequested();
        return true;
    }
    return m_gameLevel ? gameKeys(input) : categoryKeys(input);
}

bool GamesBodyPanel::categoryKeys(const KeyInput &input)
{
    const int count = int(m_categories.size());
    int next = m_category;
    switch (input.action) {
    case KeyInput::Action::Right:
        // Right runs on past the end of a row to the first tile of the next one, and stops at the
        // last tile.
        if (m_category + 1 < count)
            next = m_category + 1;
        break;
    case KeyInput::Action::Left:
        // The left column, like the top row for Up, is an edge of the body: the key reveals the
        // chrome and the selection stays.
        if (m_category % kCategoryColumns == 0) {
            m_nav->revealChrome();
            return true;
        }
        next = m_category - 1;
        break;
    case KeyInput::Action::Down:
        // Moves only if a tile lies directly below. With 3 columns and 7 tiles, Down from index 5
        // would need index 8, so it stays.
        if (m_category + kCategoryColumns < count)
            next = m_category + kCategoryColumns;
        break;
    case KeyInput::Action::Up:
        if (m_category < kCategoryColumns) {
            m_nav->revealChrome();
            return true;
        }
        next = m_category - kCategoryColumns;
        break;
    case KeyInput::Action::Ok:
        enterCategory(m_category);
        // Sent after enterCategory() has switched level and category; enterCategory() does not
        // send it itself.
        emit gameGridReset();
        return true;
    default:
        return false;
    }
    if (next != m_category) {
        m_category = next;
        emit changed();
    }
    // Sent even when the selection did not move, so a key at the edge still brings the selected
    // row into view.
    emit scrollRequested();
    return true;
}

// Unlike the category grid, Left in the first column and Up in the top row are consumed without
// effect; Back is the key that leaves this level.
bool GamesBodyPanel::gameKeys(const KeyInput &input)
{
    const QList<games::GameItem> &list = activeGames();
    const int count = int(list.size());
    int next = m_game;
    switch (input.action) {
    case KeyInput::Action::Right:
        if (m_game + 1 < count)
            next = m_game + 1;
        break;
    case KeyInput::Action::Left:
        if (m_game % kGameColumns != 0)
            next = m_game - 1;
        break;
    case KeyInput::Action::Down:
        if (m_game + kGameColumns < count)
            next = m_game + kGameColumns;
        break;
    case KeyInput::Action::Up:
        if (m_game >= kGameColumns)
            next = m_game - kGameColumns;
        break;
    case KeyInput::Action::Ok:
        if (m_game >= 0 && m_game < count)
            launchGame(list[m_game]);
        return true;
    default:
        return false;
    }
    if (next != m_game) {
        m_game = next;
        emit changed();
    }
    emit scrollRequested();
    return true;
}

// The first changed() goes out with the new category but the old level, the second once the level
// and the first game are set.
void GamesBodyPanel::enterCategory(int index)
{
    if (index < 0 || index >= m_categories.size())
        return;
    m_category = index;
    emit changed();
    m_gameLevel = true;
    m_game = 0;
    emit changed();
}

// Refused outside the game level, where an index would not refer to a game on show.
void GamesBodyPanel::tapGame(int index)
{
    const QList<games::GameItem> &list = activeGames();
    if (!m_gameLevel || index < 0 || index >= list.size())
        return;
    m_game = index;
    emit changed();
    launchGame(list[index]);
}

void GamesBodyPanel::launchGame(const games::GameItem &game)
{
    SnackBarHost *host = m_services.snackBars;
    if (!host && AppRoot::instance())
        host = AppRoot::instance()->snackBars();
    // Shown as written; the game's address is not opened.
    if (host)
        host->show(QStringLiteral("Abriendo ") + game.title + QStringLiteral("…"), kSnackMs);
}

double GamesBodyPanel::categoryScrollTarget(double maxExtent) const
{
    // Integer division gives the row. Row 2 yields 2 * 144 + 12 - 40 = 260, while row 0 yields
    // -28, which is raised to 0.
    const double target = (m_category / kCategoryColumns) * kGamesCategoryRowStep + kGamesTopInset - kGamesCategoryLead;
    return qBound(0.0, target, qMax(0.0, maxExtent));
}

double GamesBodyPanel::gameScrollTarget(double maxExtent) const
{
    const double target = (m_game / kGameColumns) * kGamesGameRowStep + kGamesTopInset - kGamesGameLead;
    // The inner qMax keeps the upper bound from falling below 0 when the content is shorter than
    // the view. Row 1 aims at 191 + 12 - 60 = 143, or at maxExtent if that is less.
    return qBound(0.0, target, qMax(0.0, maxExtent));
}

} // namespace tesk
