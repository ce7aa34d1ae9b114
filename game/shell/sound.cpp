/*
 * Applies the global MUSIC switch to the audio volumes and to a button's picture. The music_off
 * setting is a second condition on the tune alone: while it is set, the code here gives the music
 * a volume of 0 even when MUSIC is 1.
 */
#include "game/shell/sound.h"

#include "engine/core/director.h"
#include "game/shell/globals.h"
#include "game/shell/settings.h"

namespace selkora {

void apply_sound_state(eng::Sprite* button, const char* on_image, const char* off_image) {
    auto& audio = eng::Director::get().audio();
    if (MUSIC == 1) {
        audio.set_effects_volume(1.0f);
        start_music();
        button->set_image(on_image);
    } else {
        // The effects volume is left as it was.
        audio.set_music_volume(0.0f);
        button->set_image(off_image);
    }
}

int toggle_sound(eng::Sprite* button, const char* on_image, const char* off_image, bool full_mute) {
    auto& audio = eng::Director::get().audio();
    if (MUSIC == 1) {
        button->set_image(off_image);
        audio.set_music_volume(0.0f);
        // Without full_mute, effects keep their volume although MUSIC becomes 0.
        if (full_mute) audio.set_effects_volume(0.0f);
        MUSIC = 0;
    } else {
        button->set_image(on_image);
        audio.set_music_volume(settings().music_off ? 0.0f : 1.0f);
        // Five, as the game has always asked; the audio back end plays at most 1.
        audio.set_effects_volume(5.0f);
        MUSIC = 1;
    }
    return MUSIC;
}

void start_music() {
    auto& audio = eng::Director::get().audio();
    audio.play_music("bg.mp3", true);
    if (settings().music_off) audio.set_music_volume(0.0f);
}

bool effects_allowed() { return !settings().effects_off; }

}  // namespace selkora
