#pragma once
// The home, level and sound buttons of the levels, the sound state at build
// and the sound toggle. A level names its variant once and calls these from
// its build step and its began handler.
#include <functional>

#include "engine/core/node.h"
#include "engine/core/touch.h"

namespace selkora {

class GameLayer;

struct ControlsStyle {
    bool pulse = false;       // home and level buttons pulse from the start
    bool full_mute = false;   // muting also silences the effects
    bool log_toggle = false;  // "Mute Sound" / "sound on"
    eng::Vec2 sound_point{80, 760};
    bool tap_after_switch = false;  // home and level ask for the switch, then tap

    // The variants the screens use, by name.
    static ControlsStyle pulsing() {
        ControlsStyle s;
        s.pulse = true;
        return s;
    }
    static ControlsStyle still_full_mute() {
        ControlsStyle s;
        s.full_mute = true;
        return s;
    }
    ControlsStyle logging_toggle() const {
        ControlsStyle s = *this;
        s.log_toggle = true;
        return s;
    }
    ControlsStyle tapping_after_switch() const {
        ControlsStyle s = *this;
        s.tap_after_switch = true;
        return s;
    }
    ControlsStyle sound_at(eng::Vec2 p) const {
        ControlsStyle s = *this;
        s.sound_point = p;
        return s;
    }
};

class LevelControls {
public:
    eng::Sprite* home = nullptr;
    eng::Sprite* level = nullptr;
    eng::Sprite* sound = nullptr;

    // `tap` is the scene's tap sound for home and level (empty: none).
    void setup(GameLayer& layer, ControlsStyle style, std::function<void()> tap);
    void make_home();
    void make_level();
    void make_sound();
    // All three in this order.
    void make_all() { make_home(); make_level(); make_sound(); }
    // Once, after the sound button exists.
    void apply_sound_state();
    // Sound, home and level, in this order; a hit never ends the caller's handler.
    void touch_began(const eng::Touch& t);
    void toggle_sound();

private:
    GameLayer* layer_ = nullptr;
    ControlsStyle style_;
    std::function<void()> tap_;
};

}  // namespace selkora
