#pragma once
// How many fixed frames a window or a page owes the game (frame_loop.h).
namespace eng::platform {

// Real time turned into whole fixed frames. A stall (a dragged window, a slow
// frame, a tab that was hidden) is caught up by at most `max_catch_up` frames;
// beyond it the game slows down rather than jumps.
class FramePacer {
public:
    static constexpr int kMaxCatchUp = 4;
    explicit FramePacer(int max_catch_up = kMaxCatchUp) : max_(max_catch_up) {}
    // Adds `elapsed_sec` of real time; returns the frames of `frame_sec` now due.
    int due(double elapsed_sec, double frame_sec);
    // Seconds until the next frame is due.
    double until_next(double frame_sec) const { return frame_sec - acc_; }
    // Nothing runs (the game is away or stopped): time passing now is not owed.
    void idle() { acc_ = 0; }

private:
    int max_;
    double acc_ = 0;
};

}  // namespace eng::platform
