#pragma once
// Child's play over a level's replay: a seeded mix of double taps, wiggles on
// the spot just touched, cancelled touches, taps on empty spots, a second
// finger and trips to the background, woven into the replay's last level.
// The other hand rests on the screen, moving a little, during every drag (for
// half the seeds the whole level long); buttons the replay taps are tapped
// again 0.1 to 0.5 s later (every screen-changing one, sometimes sooner) or
// pressed by up to six fingers in one frame. The level must still finish,
// progress move forward by exactly one level, no care level's Tool_step go
// back to an earlier step, and no frame ask the host for more than one thing.
#include <cstdint>
#include <string>

namespace test {

struct MonkeyRun {
    bool ok = true;
    std::string failure;  // what went wrong, with the seed and the replay line
    long gestures = 0;    // child gestures woven in
    long events = 0;      // touch, background and foreground events delivered in all
    long frames = 0;
};

// Plays `replay_file` (which ends with level `level`, 1..selkora::kLevelCount) from a fresh game.
MonkeyRun monkey_play(const std::string& replay_file, int level, uint32_t seed);

}  // namespace test
