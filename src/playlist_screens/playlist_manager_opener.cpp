/*
 * Shows the playlist manager page, waits for it to close and then disposes of it.
 */
#include "playlist_screens/playlist_manager_opener.h"

#include "shell/ui/page_host.h"
#include "shell/app/app_root.h"
#include "platform/async/async.h"
#include "playlist/loader/playlist_loader.h"
#include "playlist_screens/playlist_manager_screen.h"

#include <QPointer>

namespace tesk {

QCoro::Task<> openPlaylistManager(PageHost *pages, PlaylistLoader *loader, bool openAddOnStart)
{
    AppRoot *root = AppRoot::instance();
    // Arguments that were passed in win; the app root only fills in the null ones.
    if (root) {
        pages = pages ? pages : root->pages();
        loader = loader ? loader : root->services().find<PlaylistLoader>();
    }
    if (!pages)
        co_return;
    // Guarded because the page may be destroyed while pushPage is awaited; the clean-up below then
    // has nothing to do.
    QPointer<PlaylistManagerScreen> page = PlaylistManagerScreen::create(loader, openAddOnStart, pages);
    co_await pushPage(pages, page.data());
    if (page) {
        page->markClosed();
        page->deleteLater();
    }
}

void PlaylistManagerOpener::operator()(bool openAddOnStart) const
{
    // A function set in open replaces the default, which runs detached, so the caller does not
    // wait for the page.
    if (open)
        open(openAddOnStart);
    else
        detach(openPlaylistManager(nullptr, nullptr, openAddOnStart), "playlist manager page");
}

} // namespace tesk
