#pragma once

#include <functional>

namespace tesk {

// Opens the playlist manager page on the root's page stack; `openAddOnStart` opens its
// add form after the first frame. Set by the start sequence once the page stack exists;
// until then opening does nothing.
struct PlaylistManagerOpener {
    std::function<void(bool openAddOnStart)> open;

    void operator()(bool openAddOnStart) const
    {
        if (open)
            open(openAddOnStart);
    }

    static PlaylistManagerOpener &instance()
    {
        static PlaylistManagerOpener opener;
        return opener;
    }
};

} // namespace tesk
