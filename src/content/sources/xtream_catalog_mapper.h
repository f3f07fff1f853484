#pragma once

#include "content/models/content_library.h"
#include "platform/json/json.h"

#include <vector>

namespace tesk {

class XtreamApiClient;

// Turns the category and stream lists of an Xtream Codes panel's player interface
// into a library of live channels and films. Pure and without state: it runs in a
// worker, so a panel with tens of thousands of streams never holds the UI thread up.
class XtreamCatalogMapper {
public:
    // The lists are the JSON objects as XtreamApiClient reads them, in answer order.
    // `client` forms the stream addresses.
    static ContentLibrary buildLiveAndMovies(const XtreamApiClient &client, std::vector<Json> liveCategories,
                                             std::vector<Json> liveStreams, std::vector<Json> vodCategories,
                                             std::vector<Json> vodStreams);

    // Lower case, every run of characters other than a-z and 0-9 as one "_", no "_"
    // at either end; "group" when nothing is left.
    static QString slug(const QString &text);
};

} // namespace tesk
