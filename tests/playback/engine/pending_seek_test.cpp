// What the player takes for the target of a seek in flight, through the orders in which
// the engine's answers, seek announcements and position reports can come.
#include "playback/engine/pending_seek.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using tesk::PendingSeek;

namespace {

// One step: a seek sent ('s' with its request and target), an answer ('a' or a refusal
// 'r' with the request), the engine's seek announcement ('k'), a position report ('p')
// or a new file ('c').
struct Step {
    char kind;
    quint64 request = 0;
    double seconds = 0;
};

struct SeekCase {
    std::string name;
    std::vector<Step> steps;
    std::optional<double> target;
};

void apply(PendingSeek &seek, const Step &step)
{
    switch (step.kind) {
    case 's': seek.sent(step.request, step.seconds); break;
    case 'a': seek.answered(step.request, true); break;
    case 'r': seek.answered(step.request, false); break;
    case 'k': seek.engineSeeking(); break;
    case 'p': seek.positionReported(); break;
    case 'c': seek.clear(); break;
    default: FAIL() << "unknown step " << step.kind;
    }
}

} // namespace

TEST(PendingSeek, StandsForTheLastSeekUntilTheEngineReportsAPositionFromAfterIt)
{
    const std::vector<SeekCase> cases = {
        {"nothing sent", {}, std::nullopt},
        {"sent", {{'s', 7, 40}}, 40},
        {"a position before the answer is the old one", {{'s', 7, 40}, {'p'}}, 40},
        {"answered, not started", {{'s', 7, 40}, {'a', 7}, {'p'}}, 40},
        {"started, no position yet", {{'s', 7, 40}, {'a', 7}, {'k'}}, 40},
        {"started, then a position", {{'s', 7, 40}, {'a', 7}, {'k'}, {'p'}}, std::nullopt},
        {"an announcement before the answer is an earlier seek's", {{'s', 7, 40}, {'k'}, {'a', 7}, {'p'}}, 40},
        {"refused", {{'s', 7, 40}, {'r', 7}}, std::nullopt},
        {"a refused earlier seek leaves the last", {{'s', 7, 40}, {'s', 9, 50}, {'r', 7}}, 50},
        {"an earlier seek's answer and start leave the last",
         {{'s', 7, 40}, {'a', 7}, {'s', 9, 50}, {'k'}, {'p'}}, 50},
        {"the last seek answered and started", {{'s', 7, 40}, {'s', 9, 50}, {'a', 7}, {'a', 9}, {'k'}, {'p'}},
         std::nullopt},
        {"a new file", {{'s', 7, 40}, {'c'}}, std::nullopt},
        {"a late answer after a new file", {{'s', 7, 40}, {'c'}, {'a', 7}, {'k'}, {'p'}, {'s', 9, 50}}, 50},
    };
    for (const SeekCase &c : cases) {
        SCOPED_TRACE(c.name);
        PendingSeek seek;
        for (const Step &step : c.steps)
            apply(seek, step);
        EXPECT_EQ(seek.target(), c.target);
    }
}
