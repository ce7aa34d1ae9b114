// The runner's web side (see web_runner.h). The page's script (tools/web/pre.js)
// mounts the store's folder on IndexedDB and loads it before main runs;
// tools/web/store_sync.js provides Module.selkoraSyncStore, which merges the
// folder with the browser's copy and copies it back.
#ifdef __EMSCRIPTEN__
#include "engine/platform/run/web_runner.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <utility>

#include "engine/core/director.h"
#include "engine/core/log.h"
#include "engine/core/store.h"
#include "engine/platform/run/window_loop.h"
#include "engine/platform/sdl/sdl_audio.h"

namespace eng::platform {
namespace {

struct BrowserLoop {
    Director* director = nullptr;
    std::function<bool()> pass;
    std::function<void()> pump_events;
    bool first_frame_seen = false;
    bool audio_opened = false;
};

// When this turn's last frame was stepped and its picture drawn (0: not yet).
double stepped_at = 0, drawn_at = 0;

// The start-up's moments, for its log line (ms_since_start's clock).
double video_up_ms = 0, launched_ms = 0, first_drawn_ms = 0;

// The game's own share of each browser frame, for benchmarks: the time the
// turn spent stepping (input included) and drawing, kept apart from what the
// browser spends on its side (compositing, the GPU process, other pages).
// Module.selkoraGameMs: sums over all turns so far, and the last 600 turns'
// costs (ms) for percentiles.
void note_turn(double start, double end) {
    const double stepped = stepped_at > 0 ? stepped_at : start;
    const double step = stepped - start;
    const double draw = drawn_at > 0 ? drawn_at - stepped : 0;
    EM_ASM({
        var c = Module.selkoraGameMs ||
                (Module.selkoraGameMs = { turns: 0, drawn: 0, step: 0, draw: 0, total: 0, recent: [] });
        c.turns++;
        if ($3) c.drawn++;
        c.step += $0;
        c.draw += $1;
        c.total += $2;
        if (c.recent.length >= 600) c.recent.shift();
        c.recent.push($2);
    }, step, draw, end - start, drawn_at > 0);
}

void sync_store_to_browser() {
    EM_ASM({
        if (Module.selkoraSyncStore) Module.selkoraSyncStore();
    });
}

// The start-up's flushes, held until the first frame (see run()), saved now,
// and the folder merged with the browser's copy and copied back to it.
void save_start_up(Director& director) {
    auto* store = dynamic_cast<FileStore*>(&director.store());
    if (!store) return;
    // Else a flush since (the page hidden, say) has saved them and its hook
    // copied them, or this save failed: copied as they are, as at any start.
    if (!store->flush_held()) sync_store_to_browser();
}

void frame(void* arg) {
    auto* loop = static_cast<BrowserLoop*>(arg);
    // The turn after the first frame: that frame is on the screen by now, and
    // the sound device has nothing to play before a person's first touch.
    if (loop->first_frame_seen && !loop->audio_opened) {
        loop->audio_opened = true;
        open_waiting_audio(loop->director->audio());
        save_start_up(*loop->director);
    }
    stepped_at = drawn_at = 0;
    const double start = emscripten_get_now();
    if (!loop->pass()) {
        emscripten_cancel_main_loop();
        return;
    }
    note_turn(start, emscripten_get_now());
    // The page can read the game's clock (the browser test times its touches by it).
    EM_ASM({ Module.selkoraFrames = $0; }, double(loop->director->frames()));
    if (!loop->first_frame_seen && loop->director->frames() > 0) {
        loop->first_frame_seen = true;
        drop_page_pictures();
        // Measured from the page's start, so it covers download, start-up and the first draw.
        const double ms = emscripten_get_now();
        log("window: start-up: SDL video up at %.0f ms, game launched at %.0f, first frame drawn at %.0f",
            video_up_ms, launched_ms, first_drawn_ms);
        log("web: first frame %.0f ms after the page opened", ms);
        EM_ASM({ Module.selkoraFirstFrameMs = $0; }, ms);
    }
}

EM_BOOL on_visibility(int, const EmscriptenVisibilityChangeEvent*, void* arg) {
    // SDL has just queued its hidden or shown window event; handle it now, as
    // a hidden tab gets no animation frame that would.
    static_cast<BrowserLoop*>(arg)->pump_events();
    return EM_FALSE;
}

}  // namespace

void note_frame_stepped() { stepped_at = emscripten_get_now(); }

void note_start_times(double video, double launched) {
    video_up_ms = video;
    launched_ms = launched;
}

void note_frame_drawn() {
    drawn_at = emscripten_get_now();
    if (first_drawn_ms == 0) first_drawn_ms = ms_since_start();
    EM_ASM({ Module.selkoraFramesDrawn = (Module.selkoraFramesDrawn || 0) + 1; });
}

// Called by tools/web/store_sync.js, holding the tabs' lock, once the
// browser's copy of the folder has been pulled: merges what this tab has not
// pushed yet into it again. 0 when the file could not be written, 1 when
// this tab had nothing of its own to merge, 2 when it had.
extern "C" EMSCRIPTEN_KEEPALIVE int selkora_store_resync() {
    auto* store = dynamic_cast<FileStore*>(&Director::get().store());
    return store ? store->resync() : 0;
}

// Called by tools/web/store_sync.js once the folder the last resync wrote is in IndexedDB.
extern "C" EMSCRIPTEN_KEEPALIVE void selkora_store_pushed() {
    if (auto* store = dynamic_cast<FileStore*>(&Director::get().store())) store->pushed();
}

void run_in_browser(Director& director, std::function<bool()> pass, std::function<void()> pump_events) {
    // Lives as long as the page; the runner's own locals stay valid too, since
    // the browser loop below never unwinds the stack.
    static BrowserLoop loop;
    loop.director = &director;
    loop.pass = std::move(pass);
    loop.pump_events = std::move(pump_events);

    if (auto* store = dynamic_cast<FileStore*>(&director.store())) {
        // Another tab may save into the browser's copy meanwhile: what this tab
        // saved is merged once more after each pull (tools/web/store_sync.js).
        store->keep_for_resync();
        store->set_after_flush(sync_store_to_browser);
        // From now on a flush saves at once, and what the start-up held with it.
        store->stop_holding();
    }
    emscripten_set_visibilitychange_callback(&loop, EM_FALSE, on_visibility);
    emscripten_set_main_loop_arg(frame, &loop, 0, EM_TRUE);
    __builtin_unreachable();
}

}  // namespace eng::platform
#endif
