#include "metadata/omdb_client.h"
#include "metadata/tmdb_mapper.h"

#include <gtest/gtest.h>

using namespace tesk;

namespace {

// Texts that read as numbers but are no rating fail the mapping like any other
// non-number, so no record carries a rating its file cannot store.
TEST(OmdbRatingTest, NotANumberAndInfinityAreNoRating)
{
    Json answer = {{"Title", "Film"}, {"Response", "True"}};
    for (const char *text : {"nan", "NaN", "inf", "-inf", "+INF"}) {
        answer["imdbRating"] = text;
        EXPECT_THROW(OmdbMapper::toVisualMetadata(QStringLiteral("film_0"), answer), MetadataMappingError) << text;
    }
    answer["imdbRating"] = "7.5";
    const VisualMetadata record = OmdbMapper::toVisualMetadata(QStringLiteral("film_0"), answer);
    ASSERT_TRUE(record.rating);
    EXPECT_DOUBLE_EQ(*record.rating, 7.5);
}

} // namespace
