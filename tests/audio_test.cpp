// The SDL2_mixer back end on SDL's dummy audio driver: it opens, plays,
// clamps volumes, mixes gain, pan and the effects volume, and stays silent
// (logging once) for files that are not there.
#include <SDL.h>
#include <SDL_mixer.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/sdl/sdl_audio.h"

namespace {

// Well under the 16-bit limit of 32767, so one tone at full gain does not clip, and a quarter gain
// still reads as a clear 2000.
const int kLevel = 8000;  // every sample of the test sound

// A stereo 16-bit WAV holding one constant level, so the mixed output shows the gains directly.
void write_wav(const std::string& path, int rate, int frames) {
    // WAV numbers are little-endian, so the low byte goes out first whatever the host: 8000
    // (0x1F40) becomes 40 1F.
    auto u32 = [](std::ofstream& f, uint32_t v) { for (int i = 0; i < 4; ++i) f.put(static_cast<char>(v >> (8 * i))); };
    auto u16 = [](std::ofstream& f, uint16_t v) { f.put(static_cast<char>(v)); f.put(static_cast<char>(v >> 8)); };
    std::ofstream f(path, std::ios::binary);
    // A frame is two 16-bit samples, so 4 bytes; 4410 frames make 17640 bytes of data.
    uint32_t data = static_cast<uint32_t>(frames) * 4;
    f.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36, plus the samples.
    u32(f, 36 + data);
    f.write("WAVEfmt ", 8);
    u32(f, 16);
    u16(f, 1);  // PCM
    u16(f, 2);
    u32(f, static_cast<uint32_t>(rate));
    u32(f, static_cast<uint32_t>(rate) * 4);
    u16(f, 4);
    u16(f, 16);
    f.write("data", 4);
    u32(f, data);
    for (int i = 0; i < frames * 2; ++i) u16(f, static_cast<uint16_t>(kLevel));
}

// Peaks of the final mix, per side, gathered on the audio thread.
std::atomic<int> g_buffers{0}, g_peak_left{0}, g_peak_right{0};

// A lock-free maximum. A failed exchange reloads `old` with the current peak, so the loop tries
// again only while `v` is still higher, and a reset from the test thread in between is noticed.
void raise_to(std::atomic<int>& peak, int v) {
    int old = peak.load();
    while (v > old && !peak.compare_exchange_weak(old, v)) {
    }
}

// Runs on the audio thread as SDL_mixer's post-mix hook. It reads the bytes as interleaved 16-bit
// stereo, which SetUp asserts before a test can install it.
void watch_mix(void*, Uint8* stream, int len) {
    const Sint16* s = reinterpret_cast<const Sint16*>(stream);
    int left = 0, right = 0;
    for (int i = 0; i + 1 < len / 2; i += 2) {
        left = std::max(left, std::abs(int(s[i])));
        right = std::max(right, std::abs(int(s[i + 1])));
    }
    raise_to(g_peak_left, left);
    raise_to(g_peak_right, right);
    // Counted last, so a test that sees the new count also sees this buffer's peaks.
    ++g_buffers;
}

// Waits (10 s at most) until the audio thread has counted `more` again.
template <typename T>
bool wait_count(const std::atomic<T>& count, T more) {
    // The target is relative to the count on entry, so buffers or frames counted earlier do not
    // shorten the wait.
    const T target = count.load() + more;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (count.load() < target) {
        // A stalled audio thread becomes a failed check in the caller instead of a hung test.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool wait_buffers(int n) { return wait_count(g_buffers, n); }

// The mixer's own clock: frames of the final mix, counted on the audio thread.
std::atomic<long> g_mixed_frames{0};

// Four bytes make one 16-bit stereo frame: a buffer of 4096 bytes adds 1024 frames.
void count_frames(void*, Uint8*, int len) { g_mixed_frames += len / 4; }

class SdlAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL picks its driver when audio is initialised, so this must come before open_audio.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        old_sink_ = eng::set_log_sink([this](const std::string& l) { log_.push_back(l); });
        char tmpl[] = "/tmp/selkora-audio-XXXXXX";
        // mkdtemp writes the final name over the X's, so the template has to be a writable array.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        audio_ = eng::open_audio(dir_, false);
        // open_audio hands back a RecordingAudio when no device opens, so the cast tells a real
        // back end from the silent fallback.
        sdl_ = dynamic_cast<eng::SdlAudio*>(audio_.get());
        ASSERT_NE(sdl_, nullptr) << "the dummy driver did not open: " << (log_.empty() ? "" : log_[0]);
        int rate = 0, channels = 0;
        Uint16 format = 0;
        ASSERT_EQ(Mix_QuerySpec(&rate, &format, &channels), 1);
        ASSERT_EQ(format, AUDIO_S16SYS);
        ASSERT_EQ(channels, 2);
        // Written only now because the device's rate must be known: at the same rate the constant
        // level needs no resampling. A tenth of the rate in frames lasts 0.1 s.
        write_wav(dir_ + "/tone.wav", rate, rate / 10);
    }
    void TearDown() override {
        // The audio closes first, while its sink and folder still exist; the sink captures this
        // fixture, so it must be replaced before the fixture dies.
        audio_.reset();
        eng::set_log_sink(old_sink_);
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    int count_logged(const std::string& word) const {
        int n = 0;
        for (auto& l : log_) n += l.find(word) != std::string::npos;
        return n;
    }

    std::string dir_;
    std::unique_ptr<eng::Audio> audio_;
    // Borrowed from audio_, so it is valid only until audio_ is reset or replaced.
    eng::SdlAudio* sdl_ = nullptr;
    std::vector<std::string> log_;
    eng::LogSink old_sink_;
};

TEST(OpenAudio, HeadlessRecordsAndOpensNoDevice) {
    auto a = eng::open_audio("/nowhere", true);
    ASSERT_NE(dynamic_cast<eng::RecordingAudio*>(a.get()), nullptr);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST(OpenAudio, NoDeviceIsOneLogLineAndSilence) {
    std::vector<std::string> log;
    auto old = eng::set_log_sink([&](const std::string& l) { log.push_back(l); });
    const char* was = getenv("SDL_AUDIODRIVER");
    // Copied because the setenv below may invalidate the pointer getenv returned.
    std::string saved = was ? was : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    auto a = eng::open_audio("/nowhere", false);
    if (was)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    eng::set_log_sink(old);
    ASSERT_NE(dynamic_cast<eng::RecordingAudio*>(a.get()), nullptr);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("no audio device"), std::string::npos) << log[0];
    a->play_effect("Button.mp3", false, 1, 0, 1);  // and the game goes on
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

// Opened beside the window: the game sees the same audio, its first call
// waits for the device, and a missing device is still one log line.
TEST(OpenAudio, LaterWaitsOnFirstUseAndClosesWhatItOpened) {
    struct Case {
        const char* driver;
        bool opens;
    } cases[] = {{"dummy", true}, {"no-such-driver", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        std::vector<std::string> log;
        auto old = eng::set_log_sink([&](const std::string& l) { log.push_back(l); });
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        auto a = eng::open_audio_later("/nowhere");
        a->set_music_volume(0.5f);
        EXPECT_EQ(a->music_volume(), 0.5f);
        int rate = 0, channels = 0;
        Uint16 format = 0;
        // Mix_QuerySpec returns how many times the device is open, so 1 also rules out a second
        // opening, and 0 means none.
        EXPECT_EQ(Mix_QuerySpec(&rate, &format, &channels), c.opens ? 1 : 0);
        if (c.opens) {
            // An argument of -1 reads the volume without changing it; 0.5 of MIX_MAX_VOLUME (128)
            // is 64.
            EXPECT_EQ(Mix_VolumeMusic(-1), 64);
        }
        a->play_effect("Button.mp3", false, 1, 0, 1);  // missing: silent, logged once
        a.reset();
        unsetenv("SDL_AUDIODRIVER");
        eng::set_log_sink(old);
        EXPECT_EQ(Mix_QuerySpec(&rate, &format, &channels), 0);
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
        // Checked after closing, so a line logged by the close would count too. Without a device
        // the missing effect adds no line of its own.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_NE(log[0].find(c.opens ? "cannot load sound" : "no audio device"), std::string::npos) << log[0];
    }
}

TEST(OpenAudio, LaterNeverUsedStillClosesCleanly) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // No call comes in between, so destruction alone must settle the opening and shut SDL audio
    // down.
    eng::open_audio_later("/nowhere").reset();
    unsetenv("SDL_AUDIODRIVER");
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST_F(SdlAudioTest, VolumesClampToOneAndRecordWhatWasAsked) {
    EXPECT_EQ(Mix_AllocateChannels(-1), 16);
    struct Case {
        float asked;
        int mixer;
    } cases[] = {{5.0f, MIX_MAX_VOLUME}, {1.0f, MIX_MAX_VOLUME}, {0.5f, 64}, {0.25f, 32},
                 {0.0f, 0},          {-1.0f, 0},             {NAN, 0}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.asked);
        audio_->set_music_volume(c.asked);
        audio_->set_effects_volume(c.asked);
        EXPECT_EQ(Mix_VolumeMusic(-1), c.mixer);
        EXPECT_EQ(Mix_Volume(-1, -1), c.mixer);
        // NaN equals nothing, itself included, so the getters cannot be compared here; the mixer's
        // 0 was checked above.
        if (std::isnan(c.asked)) continue;
        // The getter keeps the asked value: 5.0 reads back as 5.0 though the mixer stands at 128.
        EXPECT_EQ(audio_->music_volume(), c.asked);
        EXPECT_EQ(audio_->effects_volume(), c.asked);
    }
}

TEST_F(SdlAudioTest, MusicLoopsPausesAndResumes) {
    // SDL's disk driver with no delay mixes as fast as it can: the time below
    // passes on the mixer's clock, not the wall's.
    audio_.reset();
    // These variables are read while the device opens, so they are set after the old device closes
    // and before the new one opens.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    audio_ = eng::open_audio(dir_, false);
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
    ASSERT_NE(dynamic_cast<eng::SdlAudio*>(audio_.get()), nullptr) << (log_.empty() ? "" : log_[0]);
    int rate = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_EQ(Mix_QuerySpec(&rate, &format, &channels), 1);
    ASSERT_EQ(channels, 2);

    audio_->play_music("tone.wav", true);
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    audio_->pause_music();
    EXPECT_EQ(Mix_PausedMusic(), 1);
    audio_->resume_music();
    EXPECT_EQ(Mix_PausedMusic(), 0);
    // The tone lasts 0.1 s; looping keeps it going well past that.
    Mix_SetPostMix(count_frames, nullptr);
    // Three tenths of the rate is three passes of the tone: at 44100 that is 13230 frames. Music
    // that did not loop would have ended by then.
    const bool mixed = wait_count(g_mixed_frames, long(rate) * 3 / 10);
    // Unhooked before the assertion, so a failed wait does not leave the hook installed.
    Mix_SetPostMix(nullptr, nullptr);
    ASSERT_TRUE(mixed) << "the mixer never mixed 0.3 s";
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    EXPECT_TRUE(log_.empty()) << log_.front();
}

TEST_F(SdlAudioTest, EffectsShareOneCachedSoundAndStopTogether) {
    // Looped, since the 0.1 s tone could otherwise end before the channels are counted.
    audio_->play_effect("tone.wav", true, 1, 0, 1);
    audio_->play_effect("tone.wav", true, 1, 0, 1);
    EXPECT_EQ(Mix_Playing(-1), 2);
    std::vector<Mix_Chunk*> chunks;
    for (int ch = 0; ch < 16; ++ch)
        if (Mix_Playing(ch)) chunks.push_back(Mix_GetChunk(ch));
    ASSERT_EQ(chunks.size(), 2u);
    // The same chunk pointer on both channels shows that the file was loaded once and shared.
    EXPECT_EQ(chunks[0], chunks[1]);
    audio_->stop_all_effects();
    EXPECT_EQ(Mix_Playing(-1), 0);
    EXPECT_TRUE(log_.empty()) << log_.front();
}

TEST_F(SdlAudioTest, MissingFilesLogOnceAndStaySilent) {
    for (int i = 0; i < 3; ++i) {
        audio_->play_effect("Missing.mp3", false, 1, 0, 1);
        audio_->play_music("gone.mp3", true);
    }
    EXPECT_EQ(count_logged("Missing.mp3"), 1);
    EXPECT_EQ(count_logged("gone.mp3"), 1);
    EXPECT_EQ(log_.size(), 2u);
    EXPECT_EQ(Mix_Playing(-1), 0);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    // A good file still plays after a bad one.
    audio_->play_effect("tone.wav", true, 1, 0, 1);
    EXPECT_EQ(Mix_Playing(-1), 1);
}

TEST_F(SdlAudioTest, GainPanAndEffectsVolumeReachTheMix) {
    Mix_SetPostMix(watch_mix, nullptr);
    struct Case {
        // Effects volume and gain multiply, with the volume held at 1: 0.5 and 0.5 leave 0.25, or
        // 2000. Pan only lowers the far side: 0.5 keeps the right whole and halves the left.
        float effects, gain, pan;
        double left, right;  // share of kLevel
    } cases[] = {
        {1, 1, 0, 1, 1},       {1, 0.5f, 0, 0.5, 0.5}, {0.5f, 1, 0, 0.5, 0.5}, {0.5f, 0.5f, 0, 0.25, 0.25},
        {5, 5, 0, 1, 1},       {1, 1, -1, 1, 0},       {1, 1, 1, 0, 1},        {1, 1, 0.5f, 0.5, 1},
        {1, 1, -0.5f, 1, 0.5}, {1, 0, 0, 0, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "effects " << c.effects << " gain " << c.gain << " pan " << c.pan);
        // The effects loop, so the last case's tone would otherwise add to this one's level.
        audio_->stop_all_effects();
        audio_->set_effects_volume(c.effects);
        audio_->play_effect("tone.wav", true, 1, c.pan, c.gain);
        // Two buffers: the one mixing when the effect started may still hold the last case.
        ASSERT_TRUE(wait_buffers(2));
        // Peaks only ever rise, so they are cleared once the old case has left the mix; the next
        // three buffers then hold this case alone.
        g_peak_left = 0;
        g_peak_right = 0;
        ASSERT_TRUE(wait_buffers(3));
        // The margin is 82 steps of 8000, room for the mixer's whole-number volume and pan: a half
        // pan of 127/255 gives about 3984 instead of 4000.
        EXPECT_NEAR(g_peak_left.load(), c.left * kLevel, 0.01 * kLevel + 2);
        EXPECT_NEAR(g_peak_right.load(), c.right * kLevel, 0.01 * kLevel + 2);
    }
    Mix_SetPostMix(nullptr, nullptr);
}

}  // namespace
