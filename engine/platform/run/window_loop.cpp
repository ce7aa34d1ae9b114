#include "engine/platform/run/window_loop.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "engine/core/director.h"
#include "engine/core/log.h"
#include "engine/platform/run/frame_loop.h"
#include "engine/platform/run/frame_pacer.h"
#include "engine/platform/run/game_input.h"
#include "engine/platform/run/replay.h"
#include "engine/platform/run/replay_feed.h"
#include "engine/platform/run/replay_recorder.h"
#include "engine/platform/sdl/sdl_input.h"
#include "engine/platform/sdl/sdl_renderer.h"
#include "engine/platform/run/web_runner.h"

namespace eng::platform {
namespace {

// Taken before main runs: the first frame's log line says how long a player
// waited for it.
const auto kProcessStart = std::chrono::steady_clock::now();

// While a script plays, the player's input is not the game's: only closing the window counts.
bool closed() {
    bool quit = false;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        quit = quit || e.type == SDL_QUIT ||
               (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE);
    return quit;
}

class WindowHost : public LoopHost {
public:
    WindowHost(Director& d, Application& app, SdlRenderer& screen, ReplayRecorder& rec,
               const StartTimes& start, const Replay* script)
        : d_(d), game_(d, app, &rec), sdl_(game_, d.visible_size()), screen_(screen), rec_(rec) {
#ifndef __EMSCRIPTEN__
        start_ = &start;
#else
        note_start_times(start.video, start.launched);  // the page logs its own first frame
#endif
        if (script) feed_.emplace(d, game_, screen, *script);
    }

    bool input() override {
        if (!started_) {
            started_ = true;
            last_ = clock::now();
            // Making the window shows, hides (SDL remakes it for OpenGL) and focuses
            // it; none of that is the player leaving. The renderer has already
            // taken the sizes from these events.
            SDL_PumpEvents();
            SDL_FlushEvent(SDL_WINDOWEVENT);
        }
        if (feed_) return !closed() && feed_->deliver();
        return sdl_.pump();
    }

    int frames_due() override {
        const auto now = clock::now();
        const double elapsed = std::chrono::duration<double>(now - last_).count();
        last_ = now;
        // A script's frames pass while the game is away, as in a headless replay.
        idle_ = !feed_ && (game_.away() || !d_.animating());
        if (idle_) {
            pacer_.idle();
            return 0;
        }
        // The first picture is one frame in, as ever, but shown at once
        // rather than a frame's wait later.
        int due = 1;
        if (first_stepped_) due = pacer_.due(elapsed, frame_sec());
        first_stepped_ = true;
        if (feed_) {
            due = int(std::min<long>(due, feed_->owed()));
            feed_->stepped(due);
        }
        return due;
    }

    int status() const { return feed_ ? feed_->status() : 0; }

    bool live() const override { return true; }

    void stepped() override {
        rec_.frame();
#ifdef __EMSCRIPTEN__
        note_frame_stepped();
#endif
    }
    void present() override {
#ifdef __EMSCRIPTEN__
        screen_.present();
        note_frame_drawn();  // the page logs its own first frame
#else
        const double drawn = ms_since_start();
        screen_.present();
        if (!presented_) {
            presented_ = true;
            const double shown = ms_since_start();
            log("window: start-up: SDL video up at %.0f ms, game launched at %.0f, first frame drawn at %.0f",
                start_->video, start_->launched, drawn);
            log("window: first frame %.0f ms after start", shown);
        }
#endif
    }

    // Between turns on the desktop: sleep until the next frame, or until an
    // event while nothing runs.
    void wait() {
        if (idle_) SDL_WaitEventTimeout(nullptr, 50);
        else if (double s = pacer_.until_next(frame_sec()); s > 0.002)
            std::this_thread::sleep_for(std::chrono::duration<double>(s - 0.001));
    }

    // Page events come between animation frames (a hidden tab gets none).
    void input_now() { sdl_.pump(); }

private:
    using clock = std::chrono::steady_clock;
    double frame_sec() const { return d_.frame_interval() > 0 ? d_.frame_interval() : 1.0 / 60.0; }

    Director& d_;
    GameInput game_;
    SdlInput sdl_;
    SdlRenderer& screen_;
    ReplayRecorder& rec_;
    std::optional<ReplayFeed> feed_;
    FramePacer pacer_;
    bool started_ = false, idle_ = false, first_stepped_ = false;
#ifndef __EMSCRIPTEN__
    bool presented_ = false;
    const StartTimes* start_ = nullptr;
#endif
    clock::time_point last_;
};

}  // namespace

double ms_since_start() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - kProcessStart).count();
}

int run_window(Director& director, Application& app, SdlRenderer& screen, ReplayRecorder& rec,
               const StartTimes& start, const Replay* script) {
    WindowHost host(director, app, screen, rec, start, script);
#ifdef __EMSCRIPTEN__
    // The browser owns the frame loop; this never returns.
    run_in_browser(director, [&] { return loop_turn(director, host); }, [&] { host.input_now(); });
#endif
    while (loop_turn(director, host)) host.wait();
    return host.status();
}

}  // namespace eng::platform
