#pragma once

#include "content/models/content_item.h"
#include "content/sources/content_source_adapter.h"
#include "platform/json/json.h"

#include <optional>

namespace tesk {

// Reads the channel line-up of an HDHomeRun network tuner ("/lineup.json") into one
// group of channels. Items carry no stream address and no image. No state.
class HdhomerunContentSourceAdapter final : public ContentSourceAdapter {
public:
    QCoro::Task<ContentSourceLoadResult> load(ContentSourceProfile profile) override;

    // The device address: trimmed, trailing "/" removed, "http://" put in front
    // unless it has a scheme of http or https (in any letter case).
    static QString deviceAddress(const QString &serverUrl);
    // The channels of a "/lineup.json" answer (elements without "GuideName" are passed
    // over; an answer that is not an array has none).
    static ContentItemList lineupChannels(const Json &lineup);
    // The id of a channel without a guide number: "hdhr_" and the FNV-1a 32-bit hash of
    // the name's UTF-8 bytes masked to 31 bits, in decimal. The same in every run (the
    // ids key caches, mirror rows and the watch history), unlike Qt's seeded hashes.
    static QString unnumberedChannelId(const QString &guideName);
};

} // namespace tesk
