#include "engine/platform/loops.h"

#include <SDL.h>

#include <chrono>
#include <thread>

#include "engine/core/director.h"
#include "engine/core/log.h"
#include "engine/platform/background.h"
#include "engine/platform/frame_loop.h"
#include "engine/platform/replay.h"
#include "engine/platform/sdl_input.h"
#include "engine/platform/sdl_renderer.h"
#include "engine/platform/web_runner.h"

namespace eng::platform {
namespace {

// Taken before main runs: the first frame's log line says how long a player
// waited for it.
const auto kProcessStart = std::chrono::steady_clock::now();

class WindowHost : public LoopHost {
public:
    WindowHost(Director& d, Application& app, SdlRenderer& screen, ReplayRecorder& rec)
        : d_(d), game_(d, app, &rec), sdl_(game_, d.visible_size()), screen_(screen), rec_(rec) {}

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
        return sdl_.pump();
    }

    int frames_due() override {
        const auto now = clock::now();
        const double elapsed = std::chrono::duration<double>(now - last_).count();
        last_ = now;
        idle_ = game_.away() || !d_.animating();
        if (idle_) {
            pacer_.idle();
            return 0;
        }
        return pacer_.due(elapsed, frame_sec());
    }

    void stepped() override { rec_.frame(); }
    void present() override {
        screen_.present();
#ifdef __EMSCRIPTEN__
        note_frame_drawn();  // the page logs its own first frame
#else
        if (!presented_) {
            presented_ = true;
            log("window: first frame %.0f ms after start",
                std::chrono::duration<double, std::milli>(clock::now() - kProcessStart).count());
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
    FramePacer pacer_;
    bool started_ = false, idle_ = false;
#ifndef __EMSCRIPTEN__
    bool presented_ = false;
#endif
    clock::time_point last_;
};

}  // namespace

int run_window(Director& director, Application& app, SdlRenderer& screen, ReplayRecorder& rec) {
    WindowHost host(director, app, screen, rec);
#ifdef __EMSCRIPTEN__
    // The browser owns the frame loop; this never returns.
    run_in_browser(director, [&] { return loop_turn(director, host); }, [&] { host.input_now(); });
#endif
    while (loop_turn(director, host)) host.wait();
    return 0;
}

}  // namespace eng::platform
