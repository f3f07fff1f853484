/*
 * Holds one process-wide set of service addresses and built-in keys, filled from build-time macros
 * on first use and replaceable as a whole.
 */
#include "metadata/metadata_endpoints.h"

#include "build_settings.h"

namespace tesk {

namespace {

MetadataEndpoints &mutableEndpoints()
{
    static MetadataEndpoints endpoints = MetadataEndpoints::builtIn();
    return endpoints;
}

} // namespace

MetadataEndpoints MetadataEndpoints::builtIn()
{
    return {QStringLiteral(TESK_TMDB_API_BASE), QStringLiteral(TESK_TMDB_IMAGE_BASE),
            QStringLiteral(TESK_OMDB_BASE),     QStringLiteral(TESK_FANART_BASE),
            QStringLiteral(TESK_TMDB_BUILTIN_TOKEN), QStringLiteral(TESK_OMDB_BUILTIN_KEY)};
}

const MetadataEndpoints &MetadataEndpoints::current()
{
    // A reference to the live object: a later `set` shows through it, so copy what must stay
    // fixed.
    return mutableEndpoints();
}

void MetadataEndpoints::set(const MetadataEndpoints &endpoints)
{
    mutableEndpoints() = endpoints;
}

} // namespace tesk
