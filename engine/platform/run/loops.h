#pragma once
// The two ways a run drives the shared frame loop (frame_loop.h).
#include <cstddef>
#include <string>

namespace eng {
class Application;
class Director;
}  // namespace eng

namespace eng::platform {

class GameInput;
struct Replay;
class ReplayRecorder;
class SdlRenderer;

// A replay script (replay.h) handed to the game command by command; both
// loops play it, the headless one as fast as it can, a window in real time.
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

// A window (or a browser page) against real time: SDL's events for input, as
// many 1/60 s frames as the clock asks, one draw, one present. Runs until the
// player quits; the exit status. In the browser the page owns the loop and
// this never returns. (window_loop.cpp)
// The window's first frame is logged with where its start-up went: the
// milliseconds since the process started at which SDL's video was up and the
// game had launched (its window open, its first scene built).
struct StartTimes {
    double video = 0, launched = 0;
};
double ms_since_start();
// With `script` (for benchmarks) the window plays it instead of the player:
// its commands are delivered as the loop reaches them and the window closes
// at its end; the exit status is then 1 if a screenshot failed.
int run_window(Director& director, Application& app, SdlRenderer& screen, ReplayRecorder& rec,
               const StartTimes& start, const Replay* script = nullptr);

// Headless, as fast as it can: the replay script (replay.h) says what arrives
// before each frame and how many frames pass. 1 if a screenshot failed.
// With `frame_times` every frame is drawn and timed into that CSV file.
// (replay_loop.cpp)
int play_replay(Director& director, Application& app, SdlRenderer& screen, const Replay& script,
                const std::string& frame_times);

}  // namespace eng::platform
