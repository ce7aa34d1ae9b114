/*
 * Builds a level's home, level and sound buttons and answers touches on them. setup must come
 * first, as the other methods use the layer and style it stores.
 */
#include "game/shell/level_controls.h"

#include "engine/core/log.h"
#include "game/shell/globals.h"
#include "game/shell/navigation.h"
#include "game/shell/game_layer.h"
#include "game/shell/sound.h"

namespace selkora {

void LevelControls::setup(GameLayer& layer, ControlsStyle style, std::function<void()> tap) {
    layer_ = &layer;
    style_ = style;
    tap_ = std::move(tap);
}

void LevelControls::make_home() {
    home = layer_->add_sprite("home.png", 80, 860);
    if (style_.pulse) home->run_action(button_pulse(layer_->sx, layer_->sy));
}

void LevelControls::make_level() {
    level = layer_->add_sprite("level.png", 680, 860);
    if (style_.pulse) level->run_action(button_pulse(layer_->sx, layer_->sy));
}

void LevelControls::make_sound() {
    sound = layer_->add_sprite("Phase_Sound.png", style_.sound_point.x, style_.sound_point.y);
}

// The selkora:: prefix is needed because the member hides the free function of the same name.
void LevelControls::apply_sound_state() { selkora::apply_sound_state(sound, "Phase_Sound.png", "Phase_Mute.png"); }

void LevelControls::toggle_sound() {
    int now = selkora::toggle_sound(sound, "Phase_Sound.png", "Phase_Mute.png", style_.full_mute);
    if (style_.log_toggle) eng::log(now == 0 ? "Mute Sound" : "sound on");
}

// A button that was never made is null and hit reports false for it, so a level may leave one out.
// If home has just asked for a switch, press_to_leave refuses the level button.
void LevelControls::touch_began(const eng::Touch& t) {
    if (layer_->press(sound, t)) toggle_sound();
    // The tap sound plays once, before or after the switch request as the style says.
    auto press = [&](void (*open)()) {
        if (tap_ && !style_.tap_after_switch) tap_();
        open();
        if (tap_ && style_.tap_after_switch) tap_();
    };
    if (layer_->press_to_leave(home, t)) press(open_main_menu);
    if (layer_->press_to_leave(level, t)) press(open_level_select);
}

}  // namespace selkora
