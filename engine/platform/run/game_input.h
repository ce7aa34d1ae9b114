#pragma once
// Touches on their way to the game, and the game leaving the screen and
// coming back: written once for a window, a browser page and a replay.
#include <map>

#include "engine/core/app.h"
#include "engine/core/director.h"

namespace eng::platform {

class ReplayRecorder;

class GameInput {
public:
    // `recorder` may be null (a replay records nothing).
    GameInput(Director& director, Application& app, ReplayRecorder* recorder)
        : d_(director), app_(app), rec_(recorder) {}

    // A touch for the game's next frame. A new touch while the game is away is
    // dropped: nobody sees the screen it would land on.
    void touch(TouchPhase phase, int id, Vec2 at);

    // Held touches are cancelled first (a finger lifted while we are away would
    // never arrive), then the game is told and its store written. Repeats of
    // either call change nothing.
    void enter_background();
    void enter_foreground();
    bool away() const { return away_; }

private:
    Director& d_;
    Application& app_;
    ReplayRecorder* rec_;
    bool away_ = false;
    std::map<int, Vec2> held_;  // touch id -> where it was last
};

}  // namespace eng::platform
