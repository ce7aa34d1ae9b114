#include "engine/platform/runner.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

#include "engine/core/director.h"
#include "engine/core/log.h"
#include "engine/platform/demo_scene.h"
#include "engine/platform/replay.h"
#include "engine/platform/sdl_renderer.h"
#include "engine/platform/web_runner.h"
#include "engine/core/store.h"

#include "engine/platform/sdl_audio.h"

namespace eng::platform {
namespace {

// At most this many frames are stepped to catch up after a stall (a dragged
// window, a slow frame); beyond it the game slows down rather than jumps.
constexpr int kMaxCatchUpFrames = 4;

// The window or the headless surface, with its renderer.
class SdlView : public View {
public:
    SdlView(const std::string& name, SDL_Window* w, std::unique_ptr<SdlRenderer> r)
        : View(name), window_(w), renderer_(std::move(r)) {}
    ~SdlView() override {
        renderer_.reset();
        if (window_) SDL_DestroyWindow(window_);
    }
    SDL_Window* window() const { return window_; }
    SdlRenderer* renderer() const { return renderer_.get(); }

private:
    SDL_Window* window_;
    std::unique_ptr<SdlRenderer> renderer_;
};

// Initial window size: the visible size, shrunk to fit the desktop.
void window_size_for(Size points, int& w, int& h) {
    w = int(points.w);
    h = int(points.h);
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
    float s = std::min({1.0f, 0.9f * usable.w / points.w, 0.9f * usable.h / points.h});
    w = std::max(1, int(points.w * s));
    h = std::max(1, int(points.h * s));
}

struct LogFile {
    std::FILE* f = nullptr;
    LogSink old;
    bool active = false;
    ~LogFile() {
        if (active) set_log_sink(std::move(old));
        if (f) std::fclose(f);
    }
};

struct SdlSession {
    bool video = false;
    SdlSession(bool headless) {
        // Headless needs no subsystem: the software renderer draws into a plain surface.
        if (!headless) video = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
        IMG_Init(IMG_INIT_PNG);
    }
    ~SdlSession() {
        IMG_Quit();
        SDL_Quit();
    }
};

int print_store(const Options& opt) {
    FileStore store(opt.data_dir + "/selkora.store");
    store.load(/*may_set_aside=*/false);  // only looks
    for (auto& [k, v] : store.dump()) std::printf("%s=%s\n", k.c_str(), v.c_str());
    return 0;
}

// Finger ids of SDL are large and arbitrary; the game sees small ones, the mouse as 0.
class TouchIds {
public:
    int begin(SDL_FingerID f) {
        int id = 1;
        for (auto& [k, v] : ids_)
            if (v >= id) id = v + 1;
        ids_[f] = id;
        return id;
    }
    int find(SDL_FingerID f) const {
        auto it = ids_.find(f);
        return it == ids_.end() ? -1 : it->second;
    }
    void end(SDL_FingerID f) { ids_.erase(f); }
    const std::map<SDL_FingerID, int>& all() const { return ids_; }
    void clear() { ids_.clear(); }

private:
    std::map<SDL_FingerID, int> ids_;
};

class WindowLoop {
public:
    WindowLoop(Director& d, Application& app, SdlView*& view, ReplayRecorder& rec)
        : d_(d), app_(app), view_(view), rec_(rec) {}

    int run() {
        while (pass()) {
            if (idle_) SDL_WaitEventTimeout(nullptr, 50);
            else if (wait_sec_ > 0.002)
                std::this_thread::sleep_for(std::chrono::duration<double>(wait_sec_ - 0.001));
        }
        return 0;
    }

    // One turn of the loop without waiting: the events that arrived, then the
    // frames that are due, shown. False once the game should end. The browser
    // calls this once per animation frame (web_runner.cpp).
    bool pass() {
        using clock = std::chrono::steady_clock;
        if (!started_) {
            last_ = clock::now();
            started_ = true;
            // Making the window shows, hides (SDL remakes it for OpenGL) and focuses
            // it; none of that is the player leaving. The renderer has already
            // taken the sizes from these events.
            SDL_PumpEvents();
            SDL_FlushEvent(SDL_WINDOWEVENT);
        }
        pump_events();
        if (!running_) return false;
        const double dt = d_.frame_interval() > 0 ? d_.frame_interval() : 1.0 / 60.0;
        auto now = clock::now();
        acc_ += std::chrono::duration<double>(now - last_).count();
        last_ = now;
        idle_ = background_ || !d_.animating();
        if (idle_) {
            acc_ = 0;
            return true;
        }
        int steps = 0;
        while (acc_ >= dt && steps < kMaxCatchUpFrames) {
            d_.step_frame();
            rec_.frame();
            acc_ -= dt;
            ++steps;
        }
        if (steps == kMaxCatchUpFrames) acc_ = std::min(acc_, dt);
        if (steps > 0 && view_ && view_->renderer()) view_->renderer()->present();
        wait_sec_ = dt - acc_;
        return true;
    }

    // Handles the events that arrived, now; the browser also calls this from
    // page events (a hidden tab gets no animation frames to notice it in).
    void pump_events() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) handle(e);
    }

private:
    Vec2 to_view(float x_top_left, float y_top_left) const {
        return {x_top_left, d_.visible_size().h - y_top_left};
    }

    void touch(TouchPhase phase, int id, Vec2 at) {
        d_.queue_touch(phase, id, at);
        rec_.touch(phase, id, at);
    }

    void enter_background() {
        if (background_) return;
        background_ = true;
        // A finger lifted while we are away would never arrive.
        if (mouse_down_) touch(TouchPhase::Cancelled, 0, mouse_at_);
        for (auto& [f, id] : fingers_.all()) touch(TouchPhase::Cancelled, id, finger_at_[id]);
        mouse_down_ = false;
        fingers_.clear();
        rec_.background();
        app_.did_enter_background();
        d_.store().flush();
    }

    void enter_foreground() {
        if (!background_) return;
        background_ = false;
        rec_.foreground();
        app_.will_enter_foreground();
    }

    void handle(const SDL_Event& e) {
        const Size vs = d_.visible_size();
        switch (e.type) {
        case SDL_QUIT:
            running_ = false;
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            enter_background();
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            enter_foreground();
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_HIDDEN:
            case SDL_WINDOWEVENT_FOCUS_LOST:
                enter_background();
                break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                enter_foreground();
                break;
            case SDL_WINDOWEVENT_CLOSE:
                running_ = false;
                break;
            }
            break;
        // The renderer has already mapped mouse and finger positions into the
        // letterboxed visible area (top-left origin).
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            if (background_) break;
            mouse_down_ = true;
            mouse_at_ = to_view(float(e.button.x), float(e.button.y));
            touch(TouchPhase::Began, 0, mouse_at_);
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID || !mouse_down_) break;
            mouse_at_ = to_view(float(e.motion.x), float(e.motion.y));
            touch(TouchPhase::Moved, 0, mouse_at_);
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            if (!mouse_down_) break;
            mouse_down_ = false;
            mouse_at_ = to_view(float(e.button.x), float(e.button.y));
            touch(TouchPhase::Ended, 0, mouse_at_);
            break;
        case SDL_FINGERDOWN: {
            if (background_) break;
            int id = fingers_.begin(e.tfinger.fingerId);
            Vec2 at = to_view(e.tfinger.x * vs.w, e.tfinger.y * vs.h);
            finger_at_[id] = at;
            touch(TouchPhase::Began, id, at);
            break;
        }
        case SDL_FINGERMOTION: {
            int id = fingers_.find(e.tfinger.fingerId);
            if (id < 0) break;
            Vec2 at = to_view(e.tfinger.x * vs.w, e.tfinger.y * vs.h);
            finger_at_[id] = at;
            touch(TouchPhase::Moved, id, at);
            break;
        }
        case SDL_FINGERUP: {
            int id = fingers_.find(e.tfinger.fingerId);
            if (id < 0) break;
            fingers_.end(e.tfinger.fingerId);
            touch(TouchPhase::Ended, id, to_view(e.tfinger.x * vs.w, e.tfinger.y * vs.h));
            break;
        }
        default:
            break;
        }
    }

    Director& d_;
    Application& app_;
    SdlView*& view_;
    ReplayRecorder& rec_;
    bool running_ = true;
    bool background_ = false;
    bool started_ = false, idle_ = false;
    std::chrono::steady_clock::time_point last_;
    double acc_ = 0, wait_sec_ = 0;
    bool mouse_down_ = false;
    Vec2 mouse_at_;
    TouchIds fingers_;
    std::map<int, Vec2> finger_at_;
};

// Only screenshots look at the screen, and every frame redraws all of it: the
// screen is drawn for a screenshot and, so that drawing stays exercised, every
// kDrawEveryFrames frames; render textures are always drawn.
constexpr uint64_t kDrawEveryFrames = 30;

int play_replay(Director& d, Application& app, SdlView* view, const Replay& script) {
    int status = 0;
    SdlRenderer* screen = view ? view->renderer() : nullptr;
    for (const ReplayCommand& c : script.commands) {
        switch (c.kind) {
        case ReplayCommand::Kind::Frames:
            for (long i = 0; i < c.frames; ++i) {
                if (screen) screen->set_screen_drawing((d.frames() + 1) % kDrawEveryFrames == 0);
                d.step_frame();
            }
            if (screen) screen->set_screen_drawing(true);
            break;
        case ReplayCommand::Kind::Touch:
            d.queue_touch(c.phase, c.id, c.at);
            break;
        case ReplayCommand::Kind::Background:
            app.did_enter_background();
            d.store().flush();
            break;
        case ReplayCommand::Kind::Foreground:
            app.will_enter_foreground();
            break;
        case ReplayCommand::Kind::Screenshot: {
            std::string err;
            if (!view || !view->renderer()) {
                log("replay: line %d: no view to take a screenshot of", c.line);
                status = 1;
            } else if (d.draw(), !view->renderer()->save_png(c.file, err)) {
                log("replay: line %d: cannot write screenshot \"%s\": %s", c.line, c.file.c_str(),
                    err.c_str());
                status = 1;
            } else {
                log("replay: screenshot \"%s\" at frame %llu", c.file.c_str(),
                    static_cast<unsigned long long>(d.frames()));
            }
            break;
        }
        }
    }
    return status;
}

}  // namespace

int run(Application& game, const Options& opt) {
    LogFile log_file;
    if (!opt.log_file.empty()) {
        log_file.f = std::fopen(opt.log_file.c_str(), "w");
        if (!log_file.f) {
            std::fprintf(stderr, "selkora: cannot write the log file %s\n", opt.log_file.c_str());
            return 1;
        }
        std::FILE* f = log_file.f;
        log_file.old = set_log_sink([f](const std::string& line) {
            std::fprintf(f, "%s\n", line.c_str());
            std::fflush(f);
        });
        log_file.active = true;
    }

    if (opt.print_store) return print_store(opt);

    // A bad script stops the run before anything is played or saved.
    Replay script;
    if (opt.headless && !opt.replay.empty()) {
        std::string err;
        if (!load_replay(opt.replay, script, err)) {
            std::fprintf(stderr, "selkora: replay %s\n", err.c_str());
            return 2;
        }
    }

    std::error_code ec;
    std::filesystem::create_directories(opt.data_dir, ec);

    SdlSession sdl(opt.headless);
    if (!opt.headless && !sdl.video) {
        std::fprintf(stderr, "selkora: cannot start video: %s (try --headless)\n", SDL_GetError());
        return 1;
    }

    DemoApp demo;
    Application& app = opt.demo ? static_cast<Application&>(demo) : game;

    int status = 0;
    {
        Director director(opt.size);
        director.textures().set_root(opt.assets);
        director.set_audio(open_audio(opt.assets, opt.headless));
        auto store = std::make_unique<FileStore>(opt.data_dir + "/selkora.store");
        store->load();
        director.set_store(std::move(store));

        SdlView* view = nullptr;
        std::string view_error;
        director.set_view_factory([&](const std::string& name) -> std::unique_ptr<View> {
            std::string err;
            SDL_Window* win = nullptr;
            std::unique_ptr<SdlRenderer> r;
            if (opt.headless) {
                r = SdlRenderer::create_headless(opt.size, err);
            } else {
                int w = 0, h = 0;
                window_size_for(opt.size, w, h);
                win = SDL_CreateWindow(name.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       w, h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
                if (!win) err = SDL_GetError();
                else r = SdlRenderer::create_for_window(win, opt.size, err);
            }
            if (!r) {
                view_error = err;
                if (win) SDL_DestroyWindow(win);
                log("view: cannot open \"%s\": %s", name.c_str(), err.c_str());
                return std::make_unique<View>(name);
            }
            log("view: \"%s\" %dx%d points on the %s renderer", name.c_str(), int(opt.size.w),
                int(opt.size.h), r->driver_name().c_str());
            auto v = std::make_unique<SdlView>(name, win, std::move(r));
            view = v.get();
            director.set_renderer(view->renderer());
            return v;
        });

        ContextAttrs attrs = director.context_attrs();
        app.init_context_attrs(attrs);
        director.set_context_attrs(attrs);
        app.did_finish_launching();
        // A game that never asked for its view still gets one to be shown in.
        if (!director.view()) director.create_view("Selkora");
        if (!view) {
            std::fprintf(stderr, "selkora: cannot open the view: %s\n", view_error.c_str());
            status = 1;
        } else {
            director.apply_pending();
            if (opt.headless) {
                if (opt.replay.empty()) director.step_frame();
                else status = play_replay(director, app, view, script);
            } else {
                ReplayRecorder rec;
                std::string err;
                if (!opt.record.empty() && !rec.open(opt.record, err)) {
                    std::fprintf(stderr, "selkora: %s\n", err.c_str());
                    status = 1;
                } else {
                    WindowLoop loop(director, app, view, rec);
#ifdef __EMSCRIPTEN__
                    // The browser owns the frame loop; this never returns.
                    run_in_browser(director, [&loop] { return loop.pass(); },
                                   [&loop] { loop.pump_events(); });
#endif
                    status = loop.run();
                }
            }
        }
        director.store().flush();
        // Tools and tests must see lost progress, not only a log line.
        auto* fs = dynamic_cast<FileStore*>(&director.store());
        if (opt.headless && !opt.replay.empty() && fs && fs->failed_flushes() > 0 && status == 0) {
            std::fprintf(stderr, "selkora: %d of %d saves failed; see the log\n", fs->failed_flushes(),
                         fs->flush_count());
            status = 1;
        }
    }
    return status;
}

}  // namespace eng::platform
