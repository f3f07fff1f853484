#pragma once

// An index whose outcome the test decides (failures the real index cannot be made to
// show on demand), fed through the loader's hand-off: it records the bodies handed to
// it and ends every load in the state the test set.

#include "content/sources/index_hand_off.h"
#include "playlist/index/playlist_index_feed.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <stdexcept>

namespace tesk::testing {

class ScriptedIndex {
public:
    IndexIntake intake()
    {
        IndexIntake intake;
        intake.load = [this](DownloadedBody body) { return take(std::move(body)); };
        intake.snapshot = [this] { return current; };
        return intake;
    }

    PlaylistIndexSnapshot current;
    PlaylistIndexSnapshot afterLoad;
    const char *failure = nullptr;
    bool superseded = false;
    QStringList bodies;
    QStringList givenHashes;      // the hashes handed over with the bodies
    QList<QByteArray> utf8Bodies; // the bodies handed over as UTF-8 bytes

private:
    QCoro::Task<> take(DownloadedBody body)
    {
        if (body.text) {
            bodies << *body.text;
        } else {
            utf8Bodies << body.utf8;
            bodies << QString::fromUtf8(body.utf8);
        }
        givenHashes << body.hash;
        if (superseded)
            throw IndexSupersededError("superseded by a newer load");
        if (failure)
            throw std::runtime_error(failure);
        current = afterLoad;
        co_return;
    }
};

} // namespace tesk::testing
