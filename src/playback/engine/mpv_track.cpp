/*
 * Turns mpv's node-form values, held in QVariants, into track records and track-choice text,
 * without state and without reporting errors: a track list of the wrong type simply gives an empty
 * list.
 */
#include "playback/engine/mpv_track.h"

namespace tesk {

QList<MpvTrack> MpvTrack::listFromNode(const QVariant &trackList)
{
    QList<MpvTrack> tracks;
    const QVariantList entries = trackList.toList();
    for (const QVariant &entry : entries) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap map = entry.toMap();
        const QVariant id = map.value(QStringLiteral("id"));
        if (!id.isValid())
            continue;
        // A key the map lacks yields an invalid QVariant, which converts to an empty string or
        // false, so id is the one required key.
        MpvTrack track;
        track.id = id.toLongLong();
        track.type = map.value(QStringLiteral("type")).toString();
        track.lang = map.value(QStringLiteral("lang")).toString();
        track.title = map.value(QStringLiteral("title")).toString();
        track.codec = map.value(QStringLiteral("codec")).toString();
        track.external = map.value(QStringLiteral("external")).toBool();
        track.externalFilename = map.value(QStringLiteral("external-filename")).toString();
        track.selected = map.value(QStringLiteral("selected")).toBool();
        track.isDefault = map.value(QStringLiteral("default")).toBool();
        tracks.append(track);
    }
    return tracks;
}

QString MpvTrack::idText(const QVariant &choice)
{
    // Tested first because toString() would turn false into "false" instead of "no"; a number such
    // as 2 falls through and becomes "2".
    if (choice.typeId() == QMetaType::Bool)
        return choice.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
    return choice.toString();
}

} // namespace tesk
