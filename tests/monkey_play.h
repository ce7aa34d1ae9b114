#pragma once
// Child's play over a level's replay: a seeded mix of double taps, wiggles on
// the spot just touched, cancelled touches, taps on empty spots, a second
// finger and trips to the background, woven into the replay's last level.
// The level must still finish, progress move forward by exactly one level,
// and no care level's Tool_step go back to an earlier step.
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

// Plays `replay_file` (which ends with level `level`, 1..6) from a fresh game.
MonkeyRun monkey_play(const std::string& replay_file, int level, uint32_t seed);

}  // namespace test
