#pragma once
// Background music and sound effects. Volumes are 0..1; a request above 1
// plays at 1. Back ends: SDL2_mixer (platform/) and a recording one for tests
// and for runs without an audio device.
#include <string>
#include <vector>

namespace eng {

class Audio {
public:
    virtual ~Audio() = default;
    virtual void play_music(const std::string& file, bool loop) = 0;
    virtual void pause_music() = 0;
    virtual void resume_music() = 0;
    virtual void set_music_volume(float v) = 0;
    virtual void set_effects_volume(float v) = 0;
    virtual void play_effect(const std::string& file, bool loop, float pitch, float pan, float gain) = 0;
    virtual void stop_all_effects() = 0;
    // What was asked last, as the game set it (before clamping).
    float music_volume() const { return music_volume_; }
    float effects_volume() const { return effects_volume_; }

protected:
    float music_volume_ = 1, effects_volume_ = 1;
};

// Remembers every call, one readable line each ("effect Button.mp3", "music_volume 0").
class RecordingAudio : public Audio {
public:
    void play_music(const std::string& file, bool loop) override;
    void pause_music() override;
    void resume_music() override;
    void set_music_volume(float v) override;
    void set_effects_volume(float v) override;
    void play_effect(const std::string& file, bool loop, float pitch, float pan, float gain) override;
    void stop_all_effects() override;

    std::vector<std::string> calls;
    std::vector<std::string> effects;  // files of play_effect, in order
    std::string music;                 // file of the last play_music
    bool music_playing = false, music_paused = false;
    void clear() { calls.clear(); effects.clear(); }
};

}  // namespace eng
