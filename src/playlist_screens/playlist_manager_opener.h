#pragma once

#include <QCoro/QCoroTask>

#include <functional>

namespace tesk {

class PageHost;
class PlaylistLoader;

// Pushes the playlist manager page on `pages` (null: the root's) with `loader` (null:
// the root's) and completes once it has been closed; `openAddOnStart` opens its add
// form after the first frame. Without a page stack it does nothing.
QCoro::Task<> openPlaylistManager(PageHost *pages, PlaylistLoader *loader, bool openAddOnStart);

// Opens the playlist manager without waiting for it (the shell's and the accounts
// page's way in). `open` replaces what it does (tests); empty, it runs
// openPlaylistManager on the root's page stack.
struct PlaylistManagerOpener {
    std::function<void(bool openAddOnStart)> open;

    void operator()(bool openAddOnStart) const;

    static PlaylistManagerOpener &instance()
    {
        static PlaylistManagerOpener opener;
        return opener;
    }
};

} // namespace tesk
