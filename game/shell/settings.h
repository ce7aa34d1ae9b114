#pragma once
// The grown-ups' corner's settings. Each is saved under a key of its own, so
// an older build that does not know them plays as it always did; a missing
// key reads false, which is the game as it has always been. A setting is
// written (and flushed) only when it changes, and only its own key: another
// window's change to another setting is not overwritten.
namespace selkora {

struct Settings {
    bool tap_to_place = false;  // a tap lifts the open tool, a second tap on its target drops it
    bool gentle_help = false;   // the hint hand comes back after a while without a touch
    bool music_off = false;     // no background music anywhere
    bool effects_off = false;   // no sound effects anywhere
};

// The keys, as saved.
extern const char* const kTapToPlaceKey;
extern const char* const kGentleHelpKey;
extern const char* const kMusicOffKey;
extern const char* const kEffectsOffKey;

// What the game plays with now. Loaded at start; all off until then.
const Settings& settings();
// Reads every setting from the store (start-up).
void load_settings();
// Sets one setting; when it changes it is saved at once and the sound follows.
void set_tap_to_place(bool on);
void set_gentle_help(bool on);
void set_music_off(bool off);
void set_effects_off(bool off);
// Back to all off in memory only (a new run, or a test).
void reset_settings();

}  // namespace selkora
