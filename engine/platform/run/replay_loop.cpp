#include "engine/platform/run/replay_loop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/core/director.h"
#include "engine/platform/run/frame_loop.h"
#include "engine/platform/run/game_input.h"
#include "engine/platform/run/replay.h"
#include "engine/platform/run/replay_feed.h"
#include "engine/platform/sdl/sdl_renderer.h"

namespace eng::platform {
namespace {

// Only screenshots look at the screen, and every frame redraws all of it: the
// screen is drawn for a screenshot and, so that drawing stays exercised, every
// kDrawEveryFrames frames. Render textures are drawn as the game asks, inside
// its frames.
constexpr long kDrawEveryFrames = 30;

// One line a frame, each frame drawn in full: what tools/bench reads.
class FrameTimes {
public:
    using clock = std::chrono::steady_clock;
    bool open(const std::string& path) {
        f_ = std::fopen(path.c_str(), "w");
        if (f_) std::fprintf(f_, "frame,scene,update_ms,draw_ms,loads,wait_ms,not_drawn\n");
        return f_ != nullptr;
    }
    ~FrameTimes() {
        if (f_) std::fclose(f_);
    }
    bool active() const { return f_ != nullptr; }
    void start(Director& d) {
        loads_ = d.textures().loads();
        waited_ = d.textures().waited_ms();
        t0_ = clock::now();
    }
    void stepped() { t1_ = clock::now(); }
    // A frame that was not drawn lasts as long as it would in a window, so
    // the decodes it waits for take the frames they would take there.
    void pace(const Director& d) {
        std::this_thread::sleep_until(t0_ + std::chrono::duration_cast<clock::duration>(
                                                std::chrono::duration<double>(d.frame_interval())));
    }
    // `drawn` false: a pending picture kept the last frame up.
    void done(Director& d, bool drawn) {
        auto ms = [](clock::duration x) { return std::chrono::duration<double, std::milli>(x).count(); };
        std::fprintf(f_, "%llu,%s,%.4f,%.4f,%llu,%.4f,%d\n", static_cast<unsigned long long>(d.frames()),
                     d.running_scene_name().c_str(), ms(t1_ - t0_), ms(clock::now() - t1_),
                     static_cast<unsigned long long>(d.textures().loads() - loads_),
                     d.textures().waited_ms() - waited_, drawn ? 0 : 1);
    }

private:
    std::FILE* f_ = nullptr;
    clock::time_point t0_, t1_;
    uint64_t loads_ = 0;
    double waited_ = 0;
};

class ReplayHost : public LoopHost {
public:
    ReplayHost(Director& d, Application& app, SdlRenderer& screen, const Replay& script, FrameTimes& times)
        : d_(d), game_(d, app, nullptr), feed_(d, game_, screen, script), times_(times) {}

    bool input() override { return feed_.deliver(); }

    // Up to the next frame that is drawn anyway.
    int frames_due() override {
        if (times_.active()) {
            // Timed one frame at a time, each drawn.
            feed_.stepped(1);
            times_.start(d_);
            return 1;
        }
        const long to_draw = kDrawEveryFrames - long(d_.frames() % kDrawEveryFrames);
        const long n = std::min(feed_.owed(), to_draw);
        feed_.stepped(n);
        return int(n);
    }

    void stepped() override {
        if (times_.active()) times_.stepped();
    }

    // Timed frames are drawn as a window draws them: one whose pictures are
    // still decoding is not (and says so); screenshots still wait for them.
    bool live() const override { return times_.active(); }

    void present() override {
        if (times_.active()) times_.done(d_, true);
    }
    void not_drawn() override {
        times_.done(d_, false);
        times_.pace(d_);
    }

    bool draw_due(int stepped) override {
        if (times_.active()) return stepped > 0;
        const bool due = stepped > 0 && d_.frames() != drawn_at_ && d_.frames() % kDrawEveryFrames == 0;
        if (due) drawn_at_ = d_.frames();
        return due;
    }

    int status() const { return feed_.status(); }

private:
    Director& d_;
    GameInput game_;
    ReplayFeed feed_;
    FrameTimes& times_;
    uint64_t drawn_at_ = 0;
};

}  // namespace

int play_replay(Director& director, Application& app, SdlRenderer& screen, const Replay& script,
                const std::string& frame_times, std::string& error) {
    FrameTimes times;
    if (!frame_times.empty() && !times.open(frame_times)) {
        error = "cannot write the frame times " + frame_times;
        return 1;
    }
    ReplayHost host(director, app, screen, script, times);
    while (loop_turn(director, host)) {
    }
    return host.status();
}

}  // namespace eng::platform
