/*
 * Keeps the audio state and appends a text line to calls for each request, without playing sound.
 */
#include "engine/core/audio.h"

#include <cstdio>

namespace eng {
namespace {
// %g drops trailing zeros: 1.0f gives "1" and 0.5f gives "0.5".
std::string num(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}
}  // namespace

void RecordingAudio::play_music(const std::string& file, bool loop) {
    music = file;
    music_playing = true;
    music_paused = false;
    calls.push_back("music " + file + (loop ? " loop" : ""));
}
void RecordingAudio::pause_music() {
    // music_playing stays true while paused.
    music_paused = true;
    calls.push_back("pause_music");
}
void RecordingAudio::resume_music() {
    music_paused = false;
    calls.push_back("resume_music");
}
void RecordingAudio::set_music_volume(float v) {
    // Kept as asked, even above 1.
    music_volume_ = v;
    calls.push_back("music_volume " + num(v));
}
void RecordingAudio::set_effects_volume(float v) {
    effects_volume_ = v;
    calls.push_back("effects_volume " + num(v));
}
void RecordingAudio::play_effect(const std::string& file, bool loop, float pitch, float pan, float gain) {
    effects.push_back(file);
    calls.push_back("effect " + file + (loop ? " loop" : "") + " " + num(pitch) + " " + num(pan) + " " +
                    num(gain));
}
// The effects list is left as it is, so it still names what was played.
void RecordingAudio::stop_all_effects() { calls.push_back("stop_effects"); }

}  // namespace eng
