/*
 * Handles keys and taps on the home billboard and carries out the focused button. handleKey()
 * moves between slides and buttons or leaves for the menu; OK and tapButton() both end in
 * activate(), which plays the item, opens its detail page or jumps to its section. Player and
 * detail pages run as detached coroutines, through the functions in m_services when set and the
 * app's own pages otherwise, and the panel asks for the focus again when they close.
 */
#include "features/home/home_billboard_panel.h"

#include "app/tesk_app.h"
#include "core/navigation/tv_nav_controller.h"
#include "core/ui/snack_bar_host.h"
#include "features/content/content_detail_launcher.h"
#include "features/player/video_player_screen.h"

namespace tesk {

namespace {

// The full-screen player on the root's pages, until it closes.
QCoro::Task<> pushPlayer(PlayableSource source)
{
    // Without an app or its page stack the task completes at once, and thenRefocus() asks for the
    // focus right away.
    TeskApp *root = TeskApp::instance();
    if (!root || !root->pages())
        co_return;
    co_await VideoPlayerScreen::push(root->pages(), std::move(source));
}

// The detail pages of an entry and of a whole series, on the root's pages.
QCoro::Task<> openDetailPage(M3UEntry entry)
{
    return ContentDetailLauncher::openEntry(nullptr, std::move(entry));
}

// Runs a page and gives the screen the focus again when it has closed.
QCoro::Task<> thenRefocus(QCoro::Task<> page, QPointer<HomeBillboardPanel> panel)
{
    // The panel can be destroyed while the page is open, so it is held weakly and checked after
    // the wait.
    co_await std::move(page);
    if (panel)
        emit panel->focusRequested();
}

} // namespace

SnackBarHost *HomeBillboardPanel::snackBars() const
{
    // The result is null when neither the services nor an app provide a host, so callers check it.
    if (m_services.snackBars)
        return m_services.snackBars;
    return TeskApp::instance() ? TeskApp::instance()->snackBars() : nullptr;
}

bool HomeBillboardPanel::handleKey(const KeyInput &input)
{
    // Key-down and key-repeat alike, OK included; only while the body has the keys.
    if (!input.isDownOrRepeat() || !bodyFocused())
        return false;
    if (input.action == KeyInput::Action::Back) {
        m_nav->handleBack();
        return true;
    }
    // With no slides, only Left and Up are still taken here, both leaving for the menu; the rest
    // is reported as unhandled.
    if (m_slides.isEmpty()) {
        if (input.action == KeyInput::Action::Left || input.action == KeyInput::Action::Up) {
            m_nav->exitToMenu();
            return true;
        }
        return false;
    }
    switch (input.action) {
    case KeyInput::Action::Up:
        advance(-1);
        return true;
    case KeyInput::Action::Down:
        advance(1);
        return true;
    case KeyInput::Action::Left:
        if (m_focusedButton == 0) {
            m_nav->exitToMenu();
        } else {
            --m_focusedButton;
            emit changed();
        }
        return true;
    case KeyInput::Action::Right:
        if (m_focusedButton + 1 < buttons().size()) {
            ++m_focusedButton;
            emit changed();
        }
        // Reported as handled on the last button too, where the focus simply stays.
        return true;
    case KeyInput::Action::Ok:
        activate();
        return true;
    default:
        return false;
    }
}

void HomeBillboardPanel::tapButton(int index)
{
    if (index < 0 || index >= buttons().size())
        return;
    // The focus moves first because activate() runs whichever button m_focusedButton names.
    if (index != m_focusedButton) {
        m_focusedButton = index;
        emit changed();
    }
    activate();
}

void HomeBillboardPanel::activate()
{
    if (m_slides.isEmpty())
        return;
    if (m_slides[m_current].isAd) {
        // The link is shown, never opened.
        if (m_currentAd && m_currentAd->link)
            if (SnackBarHost *host = snackBars())
                host->show(QStringLiteral("Visita: ") + *m_currentAd->link, kSnackMs);
        return;
    }
    const HomeRailItem *item = currentItem();
    if (!item)
        return;
    // Held weakly because the tasks started below can outlive the panel.
    QPointer<HomeBillboardPanel> self(this);
    switch (m_focusedButton) {
    case 0: {
        const std::optional<M3UEntry> entry = item->playbackEntry();
        // An item with no entry to play, or one without an address, leaves the button without
        // effect.
        if (!entry || entry->url.isEmpty())
            return;
        auto play = m_services.play ? m_services.play : std::function<QCoro::Task<>(PlayableSource)>(&pushPlayer);
        detach(thenRefocus(play(PlayableSource::fromM3UEntry(*entry)), self), "home: player");
        return;
    }
    case 1:
        // The series page wins when an item has both a series group and an entry.
        if (item->seriesGroup) {
            QCoro::Task<> page = m_services.openSeries
                                         ? m_services.openSeries(*item->seriesGroup)
                                         : ContentDetailLauncher::openSeries(nullptr, m_nav.data(), *item->seriesGroup);
            detach(thenRefocus(std::move(page), self), "home: series detail");
        } else if (item->entry) {
            auto open = m_services.openEntry ? m_services.openEntry
                                             : std::function<QCoro::Task<>(M3UEntry)>(&openDetailPage);
            detach(thenRefocus(open(*item->entry), self), "home: detail");
        }
        return;
    case 2: {
        if (!m_nav)
            return;
        const ContentType wanted = item->kind == HomeRailItemKind::series ? ContentType::series : ContentType::movies;
        for (int index : m_nav->mainSectionIndices()) {
            if (m_nav->typeOf(index) == wanted) {
                // The return point is pushed before the jump, while the billboard is still the
                // current place. Only the first section of the wanted type is used; without one,
                // neither call is made.
                m_nav->pushReturnPoint();
                m_nav->goToSectionBody(index, 0);
                return;
            }
        }
        return;
    }
    default:
        return;
    }
}

} // namespace tesk
