/*
 * Runs one turn of the frame loop for whichever host drives it, taking input first, then the due
 * game steps, then at most one draw, and turns elapsed time into a bounded number of whole frames.
 */
#include "engine/platform/frame_loop.h"

#include <algorithm>

#include "engine/core/director.h"

namespace eng::platform {

bool loop_turn(Director& director, LoopHost& host) {
    if (!host.input()) return false;
    const int due = host.frames_due();
    for (int i = 0; i < due; ++i) {
        director.advance();
        host.stepped();
    }
    if (host.draw_due(due)) {
        if (!host.live()) {
            director.draw();
        } else if (!director.draw_if_ready()) {
            host.not_drawn();
            return true;
        }
        host.present();
    }
    return true;
}

int FramePacer::due(double elapsed_sec, double frame_sec) {
    if (frame_sec <= 0) return 0;
    acc_ += std::max(0.0, elapsed_sec);
    // Sums of frame lengths land a rounding error short of a whole frame.
    const double slack = frame_sec * 1e-6;
    int n = 0;
    while (acc_ + slack >= frame_sec && n < max_) {
        acc_ -= frame_sec;
        ++n;
    }
    acc_ = std::max(0.0, acc_);
    // Reaching the cap drops the backlog down to one frame: if max_ were 4 and ten frames had
    // passed, four run now and one stays owed.
    if (n == max_) acc_ = std::min(acc_, frame_sec);
    return n;
}

}  // namespace eng::platform
