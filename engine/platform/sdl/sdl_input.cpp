#include "engine/platform/sdl/sdl_input.h"

#include <SDL.h>

#include "engine/platform/run/game_input.h"

namespace eng::platform {

bool SdlInput::pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    return !quit_;
}

int SdlInput::begin_finger(long long sdl_id) {
    int id = 1;
    for (auto& [k, v] : fingers_)
        if (v >= id) id = v + 1;
    fingers_[sdl_id] = id;
    return id;
}

int SdlInput::find_finger(long long sdl_id) const {
    auto it = fingers_.find(sdl_id);
    return it == fingers_.end() ? -1 : it->second;
}

void SdlInput::leave() {
    // The game cancels what we held; what SDL sends of it later is stale.
    game_.enter_background();
    mouse_down_ = false;
    fingers_.clear();
}

// Hidden, minimised or out of focus, the player has left the game.
void SdlInput::window_event(uint8_t what) {
    switch (what) {
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
    case SDL_WINDOWEVENT_FOCUS_LOST:
        leave();
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        game_.enter_foreground();
        break;
    case SDL_WINDOWEVENT_CLOSE:
        quit_ = true;
        break;
    }
}

void SdlInput::handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        quit_ = true;
        break;
    case SDL_APP_WILLENTERBACKGROUND:
        leave();
        break;
    case SDL_APP_DIDENTERFOREGROUND:
        game_.enter_foreground();
        break;
    case SDL_WINDOWEVENT:
        window_event(e.window.event);
        break;
    // The renderer has already mapped mouse and finger positions into the
    // letterboxed visible area (top-left origin).
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        if (game_.away()) break;
        mouse_down_ = true;
        game_.touch(TouchPhase::Began, 0, to_view(float(e.button.x), float(e.button.y)));
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID || !mouse_down_) break;
        game_.touch(TouchPhase::Moved, 0, to_view(float(e.motion.x), float(e.motion.y)));
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        if (!mouse_down_) break;
        mouse_down_ = false;
        game_.touch(TouchPhase::Ended, 0, to_view(float(e.button.x), float(e.button.y)));
        break;
    case SDL_FINGERDOWN:
        if (game_.away()) break;
        game_.touch(TouchPhase::Began, begin_finger(e.tfinger.fingerId),
                    to_view(e.tfinger.x * visible_.w, e.tfinger.y * visible_.h));
        break;
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        const int id = find_finger(e.tfinger.fingerId);
        if (id < 0) break;
        const bool up = e.type == SDL_FINGERUP;
        if (up) fingers_.erase(e.tfinger.fingerId);
        game_.touch(up ? TouchPhase::Ended : TouchPhase::Moved, id,
                    to_view(e.tfinger.x * visible_.w, e.tfinger.y * visible_.h));
        break;
    }
    default:
        break;
    }
}

}  // namespace eng::platform
