#pragma once
// The two ways a run drives the shared frame loop (frame_loop.h).
namespace eng {
class Application;
class Director;
}  // namespace eng

namespace eng::platform {

struct Replay;
class ReplayRecorder;
class SdlRenderer;

// A window (or a browser page) against real time: SDL's events for input, as
// many 1/60 s frames as the clock asks, one draw, one present. Runs until the
// player quits; the exit status. In the browser the page owns the loop and
// this never returns. (window_loop.cpp)
int run_window(Director& director, Application& app, SdlRenderer& screen, ReplayRecorder& rec);

// Headless, as fast as it can: the replay script (replay.h) says what arrives
// before each frame and how many frames pass. 1 if a screenshot failed.
// (headless.cpp)
int play_replay(Director& director, Application& app, SdlRenderer& screen, const Replay& script);

}  // namespace eng::platform
