#include "engine/platform/loops.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/core/director.h"
#include "engine/core/log.h"
#include "engine/platform/background.h"
#include "engine/platform/frame_loop.h"
#include "engine/platform/replay.h"
#include "engine/platform/sdl_renderer.h"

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

// The commands up to the next frames, in order; the script's end ends the loop.
bool ReplayFeed::deliver() {
    while (left_ == 0 && next_ < script_.commands.size()) {
        const ReplayCommand& c = script_.commands[next_++];
        switch (c.kind) {
        case ReplayCommand::Kind::Frames: left_ = c.frames; break;
        case ReplayCommand::Kind::Touch: game_.touch(c.phase, c.id, c.at); break;
        case ReplayCommand::Kind::Background: game_.enter_background(); break;
        case ReplayCommand::Kind::Foreground: game_.enter_foreground(); break;
        case ReplayCommand::Kind::Screenshot: screenshot(c.line, c.file); break;
        }
    }
    return left_ > 0;
}

void ReplayFeed::screenshot(int line, const std::string& file) {
    std::string err;
    d_.draw();
    if (!screen_.save_png(file, err)) {
        log("replay: line %d: cannot write screenshot \"%s\": %s", line, file.c_str(), err.c_str());
        status_ = 1;
    } else {
        log("replay: screenshot \"%s\" at frame %llu", file.c_str(),
            static_cast<unsigned long long>(d_.frames()));
    }
}

int play_replay(Director& director, Application& app, SdlRenderer& screen, const Replay& script,
                const std::string& frame_times) {
    FrameTimes times;
    if (!frame_times.empty() && !times.open(frame_times)) {
        std::fprintf(stderr, "selkora: cannot write the frame times %s\n", frame_times.c_str());
        return 1;
    }
    ReplayHost host(director, app, screen, script, times);
    while (loop_turn(director, host)) {
    }
    return host.status();
}

}  // namespace eng::platform
