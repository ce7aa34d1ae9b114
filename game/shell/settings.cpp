/*
 * Keeps one copy of the settings in memory, which readers see by reference, and writes changes
 * through to the store. Loading fills the copy; a setter changes one field, saves it under its key
 * and, for the two sound switches, adjusts the audio as well.
 */
#include "game/shell/settings.h"

#include "engine/core/director.h"
#include "game/shell/globals.h"

namespace selkora {

const char* const kTapToPlaceKey = "Setting_Tap_To_Place";
const char* const kGentleHelpKey = "Setting_Gentle_Help";
const char* const kMusicOffKey = "Setting_Music_Off";
const char* const kEffectsOffKey = "Setting_Effects_Off";

namespace {
Settings current;

void save(bool Settings::*field, const char* key, bool value) {
    if (current.*field == value) return;
    current.*field = value;
    eng::Store& store = eng::Director::get().store();
    store.set_bool(key, value);
    store.flush();
}
}  // namespace

const Settings& settings() { return current; }

void load_settings() {
    const eng::Store& store = eng::Director::get().store();
    current.tap_to_place = store.get_bool(kTapToPlaceKey);
    current.gentle_help = store.get_bool(kGentleHelpKey);
    current.music_off = store.get_bool(kMusicOffKey);
    current.effects_off = store.get_bool(kEffectsOffKey);
}

void set_tap_to_place(bool on) { save(&Settings::tap_to_place, kTapToPlaceKey, on); }
void set_gentle_help(bool on) { save(&Settings::gentle_help, kGentleHelpKey, on); }

void set_music_off(bool off) {
    // Tested here as well as in save(), so that an unchanged switch does not reach the volume call
    // below.
    if (current.music_off == off) return;
    save(&Settings::music_off, kMusicOffKey, off);
    // The tune goes quiet or comes back as the screen's own sound button has it.
    eng::Director::get().audio().set_music_volume(!off && MUSIC == 1 ? 1.0f : 0.0f);
}

void set_effects_off(bool off) {
    if (current.effects_off == off) return;
    save(&Settings::effects_off, kEffectsOffKey, off);
    // Only switching off acts at once, by cutting the effects already playing; switching on
    // restarts none.
    if (off) eng::Director::get().audio().stop_all_effects();
}

void reset_settings() { current = Settings{}; }

}  // namespace selkora
