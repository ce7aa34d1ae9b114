#include "engine/platform/run/runner.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "engine/core/director.h"
#include "engine/core/log.h"
#include "engine/core/store.h"
#include "engine/platform/run/demo_scene.h"
#include "engine/platform/run/replay.h"
#include "engine/platform/run/replay_loop.h"
#include "engine/platform/run/replay_recorder.h"
#ifdef __EMSCRIPTEN__
#include "engine/platform/run/web_runner.h"
#endif
#include "engine/platform/run/window_loop.h"
#include "engine/platform/sdl/sdl_audio.h"
#include "engine/platform/sdl/sdl_renderer.h"
#include "engine/platform/sdl/sdl_view.h"

namespace eng::platform {
namespace {

// A message for whoever started the program, on stderr, after its name.
void complain(const AppIdentity& id, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void complain(const AppIdentity& id, const char* fmt, ...) {
    std::fprintf(stderr, "%s: ", id.name.c_str());
    va_list args;
    va_start(args, fmt);
    std::vfprintf(stderr, fmt, args);
    va_end(args);
    std::fputc('\n', stderr);
}

// The saved store's file in the data folder.
std::string store_path(const AppIdentity& id, const Options& opt) {
    return opt.data_dir + "/" + id.name + ".store";
}

// Log lines go to a file for the length of the run (none: they stay where they were).
struct LogFile {
    std::FILE* f = nullptr;
    LogSink old;
    bool active = false;
    bool open(const AppIdentity& id, const std::string& path) {
        if (path.empty()) return true;
        f = std::fopen(path.c_str(), "w");
        if (!f) {
            complain(id, "cannot write the log file %s", path.c_str());
            return false;
        }
        std::FILE* out = f;
        old = set_log_sink([out](const std::string& line) {
            std::fprintf(out, "%s\n", line.c_str());
            std::fflush(out);
        });
        active = true;
        return true;
    }
    ~LogFile() {
        if (active) set_log_sink(std::move(old));
        if (f) std::fclose(f);
    }
};

// Outlives everything made with SDL; started once the first pictures are on their way.
struct SdlSession {
    bool video = false;
    void start(bool headless) {
        // Headless needs no subsystem: the software renderer draws into a plain surface.
        if (!headless) video = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
        IMG_Init(IMG_INIT_PNG);
    }
    ~SdlSession() {
        IMG_Quit();
        SDL_Quit();
    }
};

int print_store(const AppIdentity& id, const Options& opt) {
    FileStore store(store_path(id, opt), id.store_format);
    store.load(/*may_set_aside=*/false);  // only looks
    for (auto& [k, v] : store.dump()) std::printf("%s=%s\n", k.c_str(), v.c_str());
    return 0;
}

// The game once launched: a replay or a single frame headless, else a window.
int play(Director& director, Application& app, SdlRenderer& screen, const AppIdentity& id, const Options& opt,
         const Replay& script, const StartTimes& start) {
    std::string err;
    if (opt.headless) {
        if (opt.replay.empty()) {
            director.step_frame();
            return 0;
        }
        const int status = play_replay(director, app, screen, script, opt.frame_times, err);
        if (!err.empty()) complain(id, "%s", err.c_str());
        return status;
    }
    ReplayRecorder rec(id.name);
    if (!opt.record.empty() && !rec.open(opt.record, err)) {
        complain(id, "%s", err.c_str());
        return 1;
    }
    return run_window(director, app, screen, rec, start, opt.window_replay.empty() ? nullptr : &script);
}

}  // namespace

int run(Application& game, const AppIdentity& id, const Options& opt) {
    use_sdl_png_decoder();
#ifdef __EMSCRIPTEN__
    use_page_pictures();
#endif
    LogFile log_file;
    if (!log_file.open(id, opt.log_file)) return 1;

    if (opt.print_store) return print_store(id, opt);

    // A bad script stops the run before anything is played or saved.
    Replay script;
    const std::string& script_file = opt.headless ? opt.replay : opt.window_replay;
    if (!script_file.empty()) {
        std::string err;
        if (!load_replay(script_file, script, err)) {
            complain(id, "replay %s", err.c_str());
            return 2;
        }
    }

    std::error_code ec;
    std::filesystem::create_directories(opt.data_dir, ec);

    DemoApp demo(id.title + " demo");
    Application& app = opt.demo ? static_cast<Application&>(demo) : game;
    SdlSession sdl;
    Director director(opt.size);
    director.textures().set_root(opt.assets);
    director.textures().set_prefetching(!opt.naive_textures);
    // A frame's step never waits for a worker's picture: the frame that shows it does (see Director::draw).
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    // A page without threads has no workers: a picture handed out pending is
    // decoded in the frames after all, which then drew fewer pictures for a
    // first frame no sooner (tools/bench/web_frames.js). Decoded when asked for.
    director.textures().set_deferring(false);
#else
    director.textures().set_deferring(!opt.naive_textures);
#endif
    // The first screen's pictures decode while SDL, the window and the audio
    // device start; the renderer they are made into comes with the view, and
    // without a GPU (headless, or a window where GL would run on the CPU) it
    // is SDL's software one.
    director.textures().expect_renderer(SdlRenderer::software_pixel_wants());
    for (const std::string& group : app.first_picture_groups()) director.textures().prefetch_group(group);

    sdl.start(opt.headless);
    StartTimes start;
    start.video = ms_since_start();
    if (!opt.headless && !sdl.video) {
        complain(id, "cannot start video: %s (try --headless)", SDL_GetError());
        return 1;
    }

    int status = 0;
    director.set_evicting(!opt.naive_textures);
    // A window's audio device opens beside the window and the first scene.
    director.set_audio(opt.headless ? open_audio(opt.assets, true) : open_audio_later(opt.assets));
    auto store = std::make_unique<FileStore>(store_path(id, opt), id.store_format);
    store->load();
    // Off the game's thread, so no frame waits for the disk (the browser build saves at once).
    store->save_in_background();
#ifdef __EMSCRIPTEN__
    // Nothing of a player's is there to save before the first frame, and the
    // page's copy is written only once the game runs (run_in_browser): the
    // start-up's flushes are saved together on the turn after that frame.
    store->hold_flushes();
#endif
    director.set_store(std::move(store));

    SdlView* view = nullptr;
    std::string view_error;
    director.set_view_factory(sdl_view_factory(director, opt, view, view_error));

    ContextAttrs attrs = director.context_attrs();
    app.init_context_attrs(attrs);
    director.set_context_attrs(attrs);
    app.did_finish_launching();
    start.launched = ms_since_start();
    // A game that never asked for its view still gets one to be shown in.
    if (!director.view()) director.create_view(id.title);
    if (!view) {
        complain(id, "cannot open the view: %s", view_error.c_str());
        status = 1;
    } else {
        director.apply_pending();
        status = play(director, app, *view->renderer(), id, opt, script, start);
    }
    director.store().flush();
    director.store().drain();
    // Tools and tests must see lost progress, not only a log line.
    auto* fs = dynamic_cast<FileStore*>(&director.store());
    if (!script_file.empty() && fs && fs->failed_flushes() > 0 && status == 0) {
        complain(id, "%d of %d saves failed; see the log", fs->failed_flushes(), fs->flush_count());
        status = 1;
    }
    return status;
}

}  // namespace eng::platform
