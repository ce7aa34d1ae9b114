#pragma once
// A window (or a browser page) against real time: SDL's events for input, as
// many 1/60 s frames as the clock asks, one draw, one present, through the
// shared frame loop (frame_loop.h).
namespace eng {
class Application;
class Director;
}  // namespace eng

namespace eng::platform {

struct Replay;
class ReplayRecorder;
class SdlRenderer;

// The window's first frame is logged with where its start-up went: the
// milliseconds since the process started at which SDL's video was up and the
// game had launched (its window open, its first scene built).
struct StartTimes {
    double video = 0, launched = 0;
};
double ms_since_start();

// Runs until the player quits; the exit status. In the browser the page owns
// the loop and this never returns. With `script` (for benchmarks) the window
// plays it instead of the player: its commands are delivered as the loop
// reaches them and the window closes at its end; the exit status is then 1 if
// a screenshot failed.
int run_window(Director& director, Application& app, SdlRenderer& screen, ReplayRecorder& rec,
               const StartTimes& start, const Replay* script = nullptr);

}  // namespace eng::platform
