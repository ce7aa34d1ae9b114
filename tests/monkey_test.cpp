// A few seeds of child's play per level; tools/monkey runs thousands.
#include <gtest/gtest.h>

#include <string>

#include "game/shell/levels.h"
#include "monkey_play.h"

namespace {

class ChildPlay : public ::testing::TestWithParam<int> {};

TEST_P(ChildPlay, LevelStillFinishesAndProgressMovesByOne) {
    const int level = GetParam();
    const std::string replay = std::string(SELKORA_TEST_DATA_DIR) + "/level" + std::to_string(level) + ".replay";
    long gestures = 0;
    // The seeds are fixed, so a failure can be repeated; EXPECT rather than ASSERT lets the
    // remaining seeds run.
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        test::MonkeyRun r = test::monkey_play(replay, level, seed);
        EXPECT_TRUE(r.ok) << r.failure;
        gestures += r.gestures;
    }
    // Summed over the four seeds, so a single seed may weave in nothing.
    EXPECT_GT(gestures, 0) << "the seeds wove no gesture into the level";
}

// Range leaves out its end, so the + 1 brings in the last level.
INSTANTIATE_TEST_SUITE_P(Levels, ChildPlay, ::testing::Range(1, selkora::kLevelCount + 1),
                         [](const auto& info) { return "Level" + std::to_string(info.param); });

}  // namespace
