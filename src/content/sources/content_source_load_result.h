#pragma once

#include "content/network/http_probe_result.h"

#include <QString>

#include <memory>
#include <optional>

namespace tesk {

// The catalogue an adapter built (media servers, tuners, the Xtream Codes fast path).
// Only handed through here; its definition lives with the content records.
struct ContentLibrary;
// A body waiting for the playlist index, and a load to follow (content/sources/index_hand_off.h).
struct IndexHandOff;
struct BackgroundIndexLoad;

// The outcome kind of a load. idle and loading are initial values no load returns.
enum class ContentSourceLoadState { idle, loading, success, empty, error, unauthorized, networkError, unsupported };

// What an adapter's load gives. Immutable value.
struct ContentSourceLoadResult {
    ContentSourceLoadState state = ContentSourceLoadState::idle;
    std::shared_ptr<const ContentLibrary> library; // none for M3U sources
    std::optional<QString> message;                // user-facing or diagnostic text, or kRemoteUnchanged
    bool noSourceConfigured = false;
    std::optional<QString> contentHash; // SHA-1 hex of what was loaded
    std::optional<QString> discoveredEpgUrl;
    std::optional<QString> headerSample; // the first characters of the M3U text
    std::optional<QString> sourceUrl;
    std::optional<HttpProbeResult> probe;
    // An M3U load's body, which the playlist loader hands to the index: until then the
    // fields above say what the load reports once the index holds it.
    std::shared_ptr<IndexHandOff> handOff;
    // A load that follows this one in the background (a panel's export).
    std::shared_ptr<BackgroundIndexLoad> background;

    // A result with only a state and a message (the fixed failures of the adapters).
    static ContentSourceLoadResult withMessage(ContentSourceLoadState state, QString message)
    {
        ContentSourceLoadResult result;
        result.state = state;
        result.message = std::move(message);
        return result;
    }

    // The message that says the server reported the list unchanged.
    static QString remoteUnchangedMarker() { return QStringLiteral("remote_unchanged"); }
};

} // namespace tesk
