#include "engine/platform/run/frame_pacer.h"

#include <algorithm>

namespace eng::platform {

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
    if (n == max_) acc_ = std::min(acc_, frame_sec);
    return n;
}

}  // namespace eng::platform
