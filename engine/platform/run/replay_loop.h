#pragma once
// Headless, as fast as it can, through the shared frame loop (frame_loop.h):
// the replay script (replay.h) says what arrives before each frame and how
// many frames pass.
#include <string>

namespace eng {
class Application;
class Director;
}  // namespace eng

namespace eng::platform {

struct Replay;
class SdlRenderer;

// 1 if a screenshot failed. With `frame_times` every frame is drawn and timed
// into that CSV file; 1 with `error` set if it cannot be written, and nothing
// is played.
int play_replay(Director& director, Application& app, SdlRenderer& screen, const Replay& script,
                const std::string& frame_times, std::string& error);

}  // namespace eng::platform
