#include "engine/platform/loops.h"

#include <algorithm>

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

class ReplayHost : public LoopHost {
public:
    ReplayHost(Director& d, Application& app, SdlRenderer& screen, const Replay& script)
        : d_(d), game_(d, app, nullptr), screen_(screen), script_(script) {}

    // The commands up to the next frames, in order; the script's end ends the loop.
    bool input() override {
        while (left_ == 0 && next_ < script_.commands.size()) {
            const ReplayCommand& c = script_.commands[next_++];
            switch (c.kind) {
            case ReplayCommand::Kind::Frames: left_ = c.frames; break;
            case ReplayCommand::Kind::Touch: game_.touch(c.phase, c.id, c.at); break;
            case ReplayCommand::Kind::Background: game_.enter_background(); break;
            case ReplayCommand::Kind::Foreground: game_.enter_foreground(); break;
            case ReplayCommand::Kind::Screenshot: screenshot(c); break;
            }
        }
        return left_ > 0;
    }

    // Up to the next frame that is drawn anyway.
    int frames_due() override {
        const long to_draw = kDrawEveryFrames - long(d_.frames() % kDrawEveryFrames);
        const long n = std::min(left_, to_draw);
        left_ -= n;
        return int(n);
    }

    bool draw_due(int stepped) override {
        const bool due = stepped > 0 && d_.frames() != drawn_at_ && d_.frames() % kDrawEveryFrames == 0;
        if (due) drawn_at_ = d_.frames();
        return due;
    }

    int status() const { return status_; }

private:
    void screenshot(const ReplayCommand& c) {
        std::string err;
        d_.draw();
        if (!screen_.save_png(c.file, err)) {
            log("replay: line %d: cannot write screenshot \"%s\": %s", c.line, c.file.c_str(),
                err.c_str());
            status_ = 1;
        } else {
            log("replay: screenshot \"%s\" at frame %llu", c.file.c_str(),
                static_cast<unsigned long long>(d_.frames()));
        }
    }

    Director& d_;
    GameInput game_;
    SdlRenderer& screen_;
    const Replay& script_;
    size_t next_ = 0;
    long left_ = 0;  // frames of the current "frames" command still to step
    uint64_t drawn_at_ = 0;
    int status_ = 0;
};

}  // namespace

int play_replay(Director& director, Application& app, SdlRenderer& screen, const Replay& script) {
    ReplayHost host(director, app, screen, script);
    while (loop_turn(director, host)) {
    }
    return host.status();
}

}  // namespace eng::platform
