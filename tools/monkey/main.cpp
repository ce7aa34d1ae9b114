// Plays every level's replay with a child's gestures woven in, for seeds
// FIRST .. FIRST+SEEDS-1, and reports the first failures and the totals.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/platform/sdl/sdl_renderer.h"
#include "game/app/wiring.h"
#include "game/shell/levels.h"
#include "monkey_play.h"

// Exits with 2 for bad arguments, 1 if at least one run failed and 0 otherwise, so a script can
// tell misuse from a failing run.
int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: selkora_monkey SEEDS [FIRST]\n");
        return 2;
    }
    // strtol gives 0 for text that does not start with a number, so such a SEEDS is turned away by
    // the check below.
    const long seeds = std::strtol(argv[1], nullptr, 10);
    const long first = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 1;
    if (seeds <= 0 || first < 0) {
        std::fprintf(stderr, "selkora_monkey: SEEDS must be positive and FIRST not negative\n");
        return 2;
    }
    eng::platform::use_sdl_png_decoder();
    selkora::wire_screens();
    long runs = 0, failed = 0, gestures = 0, events = 0, frames = 0;
    // SEEDS 3 with FIRST 5 plays seeds 5, 6 and 7, each on every level.
    for (long s = first; s < first + seeds; ++s) {
        for (int level = 1; level <= selkora::kLevelCount; ++level) {
            const std::string replay = std::string(SELKORA_TEST_DATA_DIR) + "/level" + std::to_string(level) + ".replay";
            test::MonkeyRun r = test::monkey_play(replay, level, uint32_t(s));
            ++runs;
            gestures += r.gestures;
            events += r.events;
            frames += r.frames;
            // The count goes up before the comparison, so failure 21 and later are still counted
            // for the totals and the exit code, just not printed.
            if (!r.ok && ++failed <= 20) std::printf("FAIL %s\n", r.failure.c_str());
        }
    }
    std::printf("seeds %ld..%ld: %ld runs, %ld failed, %ld gestures, %ld events, %ld frames\n", first,
                first + seeds - 1, runs, failed, gestures, events, frames);
    return failed == 0 ? 0 : 1;
}
