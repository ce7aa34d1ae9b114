#pragma once
// The sound switch `MUSIC` as every screen applies it: once at build, and on
// a press of the screen's sound button.
#include "engine/core/node.h"

namespace selkora {

// Sound on: effects at full volume and the background tune starts; muted:
// the music volume goes to 0 (the music is neither started nor stopped).
void apply_sound_state(eng::Sprite* button, const char* on_image, const char* off_image);

// Flips `MUSIC`. Muting silences the music, and the effects too with
// `full_mute`; unmuting restores both. Returns the new `MUSIC`.
int toggle_sound(eng::Sprite* button, const char* on_image, const char* off_image, bool full_mute);

// Starts the looping background tune; with the corner's music switch off it
// plays silent, so switching it on there brings it in where it is.
void start_music();
// Whether the corner's effects switch lets effects play.
bool effects_allowed();

}  // namespace selkora
