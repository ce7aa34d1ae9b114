#pragma once
// Music and effects through SDL2_mixer. Sound files are names inside the
// asset folder. Pitch is not applied (every effect plays at its own rate);
// the game only ever asks for 1.0.
#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/core/audio.h"

struct Mix_Chunk;
struct _Mix_Music;

namespace eng {

// headless: RecordingAudio, no device opened. Otherwise SDL2_mixer; if no audio device
// can be opened, one clear log line and a RecordingAudio (silence). Never throws or crashes.
std::unique_ptr<Audio> open_audio(const std::string& asset_dir, bool headless);

// The same device, opened on a thread of its own while the window opens (it
// can take tens of milliseconds, and a failed open waits for SDL's device
// watcher to stop). The first call that needs the device waits for it; the
// log line of a missing device is written then, on the caller's thread.
// SDL's video must be up first: SDL's own start-up is not thread-safe.
// A page without threads opens it only when open_waiting_audio is called
// (once the first frame is shown); calls made before then wait for it.
std::unique_ptr<Audio> open_audio_later(const std::string& asset_dir);

// Opens a device open_audio_later left waiting; anything else is left alone.
void open_waiting_audio(Audio& audio);

class SdlAudio : public Audio {
public:
    // Only open_audio makes one: it has opened the device first.
    explicit SdlAudio(std::string asset_dir);
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    void play_music(const std::string& file, bool loop) override;
    void pause_music() override;
    void resume_music() override;
    void set_music_volume(float v) override;
    void set_effects_volume(float v) override;
    void play_effect(const std::string& file, bool loop, float pitch, float pan, float gain) override;
    void stop_all_effects() override;

    static constexpr int kChannels = 16;

private:
    std::string path_of(const std::string& file) const;
    Mix_Chunk* chunk(const std::string& file);

    std::string asset_dir_;
    std::map<std::string, Mix_Chunk*> chunks_;  // nullptr: could not be loaded (logged once)
    _Mix_Music* music_ = nullptr;
    std::set<std::string> bad_music_;
};

}  // namespace eng
