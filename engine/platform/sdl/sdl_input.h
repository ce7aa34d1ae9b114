#pragma once
// SDL's events turned into what the game understands: touches in view points
// (the mouse as touch 0, fingers as 1, 2, ...), leaving and regaining the
// screen, and quitting.
#include <cstdint>
#include <map>

#include "engine/core/math.h"

union SDL_Event;

namespace eng::platform {

class GameInput;

class SdlInput {
public:
    SdlInput(GameInput& game, Size visible) : game_(game), visible_(visible) {}
    // Handles every event that has arrived. False once the player quit.
    bool pump();
    bool quit() const { return quit_; }

private:
    void handle(const SDL_Event& e);
    void window_event(uint8_t what);
    void leave();
    Vec2 to_view(float x_top_left, float y_top_left) const {
        return {x_top_left, visible_.h - y_top_left};
    }
    // SDL's finger ids are large and arbitrary; the game's are small.
    int begin_finger(long long sdl_id);
    int find_finger(long long sdl_id) const;

    GameInput& game_;
    Size visible_;
    bool quit_ = false;
    bool mouse_down_ = false;
    std::map<long long, int> fingers_;
};

}  // namespace eng::platform
