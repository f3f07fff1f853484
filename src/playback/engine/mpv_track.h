#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace tesk {

// One entry of the engine's "track-list".
struct MpvTrack {
    qint64 id = 0;          // per type: audio 1, audio 2, sub 1...
    QString type;           // "video", "audio" or "sub"
    QString lang;           // empty when the stream has no language tag
    QString title;
    QString codec;
    bool external = false;  // added from a separate file (sub-add, audio-add)
    QString externalFilename;
    bool selected = false;
    bool isDefault = false;

    bool operator==(const MpvTrack &) const = default;

    // Reads the "track-list" property in its node form; entries that are not maps
    // or have no id are skipped.
    static QList<MpvTrack> listFromNode(const QVariant &trackList);
    // A track choice ("aid", "sid") in its node form as the engine writes it as text:
    // a track number, "auto", or "no" (which the node form gives as the flag false).
    static QString idText(const QVariant &choice);
};

} // namespace tesk
