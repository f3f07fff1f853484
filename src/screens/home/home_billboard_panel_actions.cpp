/*
 * Turns remote keys and taps on the billboard into slide changes, button focus moves and launches.
 * Both handleKey and tapButton end in activate(), which acts on the current slide and on
 * m_focusedButton: 0 plays, 1 opens the detail screen, 2 jumps to the matching section. Players
 * and detail screens are opened by detached coroutines that may outlive the panel. Launchers set
 * in m_services take the place of the built-in ones.
 */
#include "screens/home/home_billboard_panel.h"

#include "platform/i18n/app_strings.h"

#include "shell/app/app_root.h"
#include "shell/navigation/tv_nav_controller.h"
#include "shell/ui/snack_bar_host.h"
#include "screens/detail/content_detail_launcher.h"
#include "screens/detail/vod_launch.h"

namespace tesk {

// An injected host wins over the application's. Null when neither exists, so callers test the
// result.
SnackBarHost *HomeBillboardPanel::snackBars() const
{
    if (m_services.snackBars)
        return m_services.snackBars;
    return AppRoot::instance() ? AppRoot::instance()->snackBars() : nullptr;
}

bool HomeBillboardPanel::handleKey(const KeyInput &input)
{
    // Key-down and key-repeat alike, OK included; only while the body has the keys.
    if (!input.isDownOrRepeat() || !bodyFocused())
        return false;
    // Back comes before the empty check so that it also works while there are no slides.
    if (input.action == KeyInput::Action::Back) {
        m_nav->handleBack();
        return true;
    }
    // Without slides there is nothing to step through, so Up leaves for the menu just as Left
    // does. Other keys are reported as unhandled.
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
        // On the last button the key is still consumed but nothing changes: with three buttons and
        // focus 2, 2 + 1 < 3 fails.
        if (m_focusedButton + 1 < buttons().size()) {
            ++m_focusedButton;
            emit changed();
        }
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
    // The focus must move before activate(), which takes the button from m_focusedButton and not
    // from the tapped index.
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
    // Ad places are handled first because they carry no item. An ad without a link does nothing.
    if (m_slides[m_current].isAd) {
        // The link is shown, never opened.
        if (m_currentAd && m_currentAd->link)
            if (SnackBarHost *host = snackBars())
                host->show(AppStrings::tr(QStringLiteral("Visita: {n}")).replace(QStringLiteral("{n}"), *m_currentAd->link), kSnackMs);
        return;
    }
    const HomeRailItem *item = currentItem();
    if (!item)
        return;
    // The panel can be destroyed while a launched screen is still open. The coroutine gets a
    // guarded pointer, which then turns null.
    QPointer<HomeBillboardPanel> self(this);
    switch (m_focusedButton) {
    case 0: {
        // For a series this is an episode, not the series itself. A title without a playable
        // address is ignored.
        const std::optional<M3UEntry> entry = item->playbackEntry();
        if (!entry || entry->url.isEmpty())
            return;
        auto play = m_services.play ? m_services.play : std::function<QCoro::Task<>(PlayableSource)>(&playAlone);
        detach(openThenRefocus(self, std::move(play), PlayableSource::fromM3UEntry(*entry)), "home: player");
        return;
    }
    case 1:
        // The series group is tested before the entry, so an item holding both opens the series
        // detail.
        if (item->seriesGroup) {
            auto open = m_services.openSeries ? m_services.openSeries
                                              : std::function<QCoro::Task<>(SeriesGroup)>(
                                                        [nav = m_nav](SeriesGroup group) {
                                                            return ContentDetailLauncher::openSeries(nullptr, nav.data(),
                                                                                                     std::move(group));
                                                        });
            detach(openThenRefocus(self, std::move(open), *item->seriesGroup), "home: series detail");
        } else if (item->entry) {
            auto open = m_services.openEntry ? m_services.openEntry
                                             : std::function<QCoro::Task<>(M3UEntry)>(&vodOpenEntry);
            detach(openThenRefocus(self, std::move(open), *item->entry), "home: detail");
        }
        return;
    case 2: {
        if (!m_nav)
            return;
        // Kinds other than series count as films here.
        const ContentType wanted = item->kind == HomeRailItemKind::series ? ContentType::series : ContentType::movies;
        // The first section of the wanted type wins. The return point is pushed only once a match
        // is found and before the move, so it belongs to the place being left.
        for (int index : m_nav->mainSectionIndices()) {
            if (m_nav->typeOf(index) == wanted) {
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
