#include "engine/platform/sdl/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <future>
#include <vector>

#include "engine/core/file_read.h"
#include "engine/core/log.h"

namespace eng {
namespace {

// 0..1 of what was asked, NaN as silence.
float unit(float v) { return v >= 0 ? (v < 1 ? v : 1) : 0; }
int mixer_volume(float v) { return static_cast<int>(std::lround(unit(v) * MIX_MAX_VOLUME)); }

struct Opened {
    std::unique_ptr<Audio> audio;  // null: no device, `why` says why
    std::string why;
    bool subsystem_up = false;  // to be quit after a failed open
};

Opened open_device(const std::string& asset_dir) {
    Opened o;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        o.why = SDL_GetError();
        return o;
    }
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        o.why = Mix_GetError();
        o.subsystem_up = true;
        return o;
    }
    // WAV needs no decoder library; the game's MP3s do, and a missing one shows as unloadable files.
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    o.audio = std::make_unique<SdlAudio>(asset_dir);
    return o;
}

std::unique_ptr<Audio> silence_for(const std::string& why) {
    log("audio: no audio device (%s); the game plays silently", why.c_str());
    return std::make_unique<RecordingAudio>();
}

std::unique_ptr<Audio> device_or_silence(const std::string& asset_dir) {
    Opened o = open_device(asset_dir);
    if (o.subsystem_up) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return o.audio ? std::move(o.audio) : silence_for(o.why);
}

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
// A page without threads opens the device (an AudioContext, about a tenth of
// a second of a slow phone's CPU) once the first frame is on the screen:
// browsers keep it silent until a person's first touch anyway. What the game
// asks meanwhile waits, in order, and goes to the device once it is open.
class FirstFrameAudio : public Audio {
public:
    explicit FirstFrameAudio(std::string asset_dir) : asset_dir_(std::move(asset_dir)) {}

    void open() {
        if (audio_) return;
        audio_ = device_or_silence(asset_dir_);
        for (auto& call : waiting_) call(*audio_);
        waiting_.clear();
    }

    void play_music(const std::string& file, bool loop) override {
        then([file, loop](Audio& a) { a.play_music(file, loop); });
    }
    void pause_music() override {
        then([](Audio& a) { a.pause_music(); });
    }
    void resume_music() override {
        then([](Audio& a) { a.resume_music(); });
    }
    void set_music_volume(float v) override {
        music_volume_ = v;
        then([v](Audio& a) { a.set_music_volume(v); });
    }
    void set_effects_volume(float v) override {
        effects_volume_ = v;
        then([v](Audio& a) { a.set_effects_volume(v); });
    }
    void play_effect(const std::string& file, bool loop, float pitch, float pan, float gain) override {
        then([=](Audio& a) { a.play_effect(file, loop, pitch, pan, gain); });
    }
    void stop_all_effects() override {
        then([](Audio& a) { a.stop_all_effects(); });
    }

private:
    void then(std::function<void(Audio&)> call) {
        if (audio_) call(*audio_);
        else waiting_.push_back(std::move(call));
    }

    const std::string asset_dir_;
    std::unique_ptr<Audio> audio_;
    std::vector<std::function<void(Audio&)>> waiting_;
};
#endif

#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
// Every call waits for the device once, then goes to what was opened.
class LaterAudio : public Audio {
public:
    explicit LaterAudio(std::string asset_dir) : asset_dir_(std::move(asset_dir)) {
        opened_ = promise_.get_future();
        // An SDL thread: SDL frees what it keeps per thread (its error text) when it ends.
        opener_ = SDL_CreateThread(&LaterAudio::open, "audio open", this);
        if (!opener_) promise_.set_value(open_device(asset_dir_));  // no thread: here, then
    }
    ~LaterAudio() override {
        ready();
        audio_.reset();
        if (opener_) SDL_WaitThread(opener_, nullptr);
    }

    void play_music(const std::string& file, bool loop) override { ready().play_music(file, loop); }
    void pause_music() override { ready().pause_music(); }
    void resume_music() override { ready().resume_music(); }
    void set_music_volume(float v) override {
        music_volume_ = v;
        ready().set_music_volume(v);
    }
    void set_effects_volume(float v) override {
        effects_volume_ = v;
        ready().set_effects_volume(v);
    }
    void play_effect(const std::string& file, bool loop, float pitch, float pan, float gain) override {
        ready().play_effect(file, loop, pitch, pan, gain);
    }
    void stop_all_effects() override { ready().stop_all_effects(); }

private:
    static int open(void* self) {
        auto* me = static_cast<LaterAudio*>(self);
        Opened o = open_device(me->asset_dir_);
        const bool quit = o.subsystem_up;
        me->promise_.set_value(std::move(o));
        // Slow (SDL joins its device watcher), and nobody waits for it.
        if (quit) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }

    Audio& ready() {
        if (!audio_) {
            Opened o = opened_.get();
            audio_ = o.audio ? std::move(o.audio) : silence_for(o.why);
        }
        return *audio_;
    }

    const std::string asset_dir_;
    std::promise<Opened> promise_;
    std::future<Opened> opened_;
    SDL_Thread* opener_ = nullptr;
    std::unique_ptr<Audio> audio_;
};
#endif

}  // namespace

std::unique_ptr<Audio> open_audio(const std::string& asset_dir, bool headless) {
    if (headless) return std::make_unique<RecordingAudio>();
    return device_or_silence(asset_dir);
}

std::unique_ptr<Audio> open_audio_later(const std::string& asset_dir) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return std::make_unique<FirstFrameAudio>(asset_dir);
#else
    return std::make_unique<LaterAudio>(asset_dir);
#endif
}

void open_waiting_audio(Audio& audio) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    if (auto* waiting = dynamic_cast<FirstFrameAudio*>(&audio)) waiting->open();
#else
    (void)audio;  // a thread opens it
#endif
}

SdlAudio::SdlAudio(std::string asset_dir) : asset_dir_(std::move(asset_dir)) {
    Mix_AllocateChannels(kChannels);
}

SdlAudio::~SdlAudio() {
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    if (music_) Mix_FreeMusic(music_);
    for (auto& [name, c] : chunks_)
        if (c) Mix_FreeChunk(c);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::string SdlAudio::path_of(const std::string& file) const {
    return asset_dir_.empty() ? file : asset_dir_ + "/" + file;
}

Mix_Chunk* SdlAudio::chunk(const std::string& file) {
    auto it = chunks_.find(file);
    if (it != chunks_.end()) return it->second;
    std::string path = path_of(file);
    // Through the file service: a FIFO, a device or a huge file stays silent.
    std::string bytes;
    FileRead got = read_whole_file(path, kMaxSoundBytes, bytes);
    Mix_Chunk* c = got.ok() ? Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), int(bytes.size())), 1) : nullptr;
    if (!c)
        log("audio: cannot load sound \"%s\" (%s); it stays silent", path.c_str(),
            got.ok() ? Mix_GetError() : got.why.c_str());
    chunks_[file] = c;
    return c;
}

void SdlAudio::play_music(const std::string& file, bool loop) {
    Mix_HaltMusic();
    if (music_) Mix_FreeMusic(music_);
    music_ = nullptr;
    if (bad_music_.count(file)) return;
    std::string path = path_of(file);
    // Music streams from the file while it plays: opened through the file
    // service (regular, within the cap, never blocking) and handed over whole.
    FileRead got;
    int fd = open_regular_file(path, kMaxSoundBytes, got);
    std::FILE* fp = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (fd >= 0 && !fp) ::close(fd);
    SDL_RWops* rw = fp ? SDL_RWFromFP(fp, SDL_TRUE) : nullptr;
    if (fp && !rw) std::fclose(fp);
    music_ = rw ? Mix_LoadMUS_RW(rw, 1) : nullptr;
    if (!music_) {
        bad_music_.insert(file);
        log("audio: cannot load music \"%s\" (%s); it stays silent", path.c_str(),
            !got.ok() ? got.why.c_str() : Mix_GetError());
        return;
    }
    Mix_PlayMusic(music_, loop ? -1 : 1);
}

void SdlAudio::pause_music() { Mix_PauseMusic(); }
void SdlAudio::resume_music() { Mix_ResumeMusic(); }

void SdlAudio::set_music_volume(float v) {
    music_volume_ = v;
    Mix_VolumeMusic(mixer_volume(v));
}

void SdlAudio::set_effects_volume(float v) {
    effects_volume_ = v;
    Mix_Volume(-1, mixer_volume(v));
}

void SdlAudio::play_effect(const std::string& file, bool loop, float /*pitch: not applied*/, float pan,
                           float gain) {
    Mix_Chunk* c = chunk(file);
    if (!c) return;
    int ch = Mix_GroupAvailable(-1);
    if (ch < 0) return;  // every channel busy: this effect is dropped
    // Set before playing, so no mixed buffer has the channel's old panning; a channel
    // drops its panning when it stops, so nothing carries over to the next effect.
    float p = std::isnan(pan) ? 0 : pan < -1 ? -1 : pan > 1 ? 1 : pan;
    auto side = [](float f) { return static_cast<Uint8>(std::lround(255 * (f < 1 ? f : 1))); };
    Mix_SetPanning(ch, side(1 - p), side(1 + p));
    // The gain lives on the shared chunk: the same file played twice at once plays at the later gain.
    Mix_VolumeChunk(c, mixer_volume(gain));
    Mix_PlayChannel(ch, c, loop ? -1 : 0);
}

void SdlAudio::stop_all_effects() { Mix_HaltChannel(-1); }

}  // namespace eng
