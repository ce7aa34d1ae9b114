#pragma once
// A replay script (replay.h) handed to the game command by command; both
// loops play it, the headless one as fast as it can (replay_loop.h), a window
// in real time (window_loop.h).
#include <cstddef>
#include <string>

namespace eng {
class Director;
}

namespace eng::platform {

class GameInput;
struct Replay;
class SdlRenderer;

class ReplayFeed {
public:
    ReplayFeed(Director& d, GameInput& game, SdlRenderer& screen, const Replay& script)
        : d_(d), game_(game), screen_(screen), script_(script) {}
    // Delivers the commands up to the next frames; false once the script is over.
    bool deliver();
    // Frames of the current "frames" command still to step.
    long owed() const { return left_; }
    void stepped(long n) { left_ -= n; }
    // 1 once a screenshot could not be written.
    int status() const { return status_; }

private:
    void screenshot(int line, const std::string& file);

    Director& d_;
    GameInput& game_;
    SdlRenderer& screen_;
    const Replay& script_;
    size_t next_ = 0;
    long left_ = 0;
    int status_ = 0;
};

}  // namespace eng::platform
