#include "engine/platform/sdl/sdl_view.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>

#include "engine/core/director.h"
#include "engine/core/log.h"

namespace eng::platform {
namespace {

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

// The colour, depth and stencil bits the game asked for, for renderers that
// draw through OpenGL (SDL makes their context with the window).
void request_context(const ContextAttrs& a) {
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, a.red);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, a.green);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, a.blue);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, a.alpha);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, a.depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, a.stencil);
}

// Mesa draws OpenGL on the CPU when it can reach no GPU device; SDL's own
// software renderer then does the same work for a fraction of the CPU and
// memory (no software GL stack loaded) and opens the window sooner.
bool gpu_device_present() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    for (const char* dev : {"/dev/dri", "/dev/nvidiactl"})
        if (::access(dev, F_OK) == 0) return true;
    return false;
#else
    return true;
#endif
}

bool renderer_asked_for() {
    const char* hint = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    return hint && *hint;
}

// A GPU device can still leave OpenGL on the CPU (no driver for it): then SDL's
// software renderer takes over the window.
std::unique_ptr<SdlRenderer> unless_gl_on_the_cpu(std::unique_ptr<SdlRenderer> r, SDL_Window* win, Size points) {
#ifdef __EMSCRIPTEN__
    // The browser's WebGL, whatever draws it, is the page's only way.
    (void)win;
    (void)points;
    return r;
#else
    const std::string gl = gl_renderer_name(*r);
    if (!draws_on_the_cpu(gl)) return r;
    r.reset();
    std::string err;
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    auto soft = SdlRenderer::create_for_window(win, points, err);
    SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
    if (soft) {
        log("view: OpenGL here is %s, drawn on the CPU: SDL's software renderer instead", gl.c_str());
        return soft;
    }
    log("view: OpenGL here is %s, but SDL's software renderer did not open (%s)", gl.c_str(), err.c_str());
    return SdlRenderer::create_for_window(win, points, err);
#endif
}

}  // namespace

std::string gl_renderer_name(SdlRenderer& r) {
    if (r.driver_name().rfind("opengl", 0) != 0) return "";
    // SDL leaves its context current on the window it draws to.
    using GetString = const unsigned char* (*)(unsigned);
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = get ? get(0x1F01 /* GL_RENDERER */) : nullptr;
    return name ? reinterpret_cast<const char*>(name) : "";
}

bool draws_on_the_cpu(const std::string& gl_renderer) {
    for (const char* cpu : {"llvmpipe", "softpipe", "SWR", "Software Rasterizer"})
        if (gl_renderer.find(cpu) != std::string::npos) return true;
    return false;
}

SdlView::SdlView(const std::string& name, SDL_Window* w, std::unique_ptr<SdlRenderer> r)
    : View(name), window_(w), renderer_(std::move(r)) {}

SdlView::~SdlView() {
    renderer_.reset();
    if (window_) SDL_DestroyWindow(window_);
}

ViewFactory sdl_view_factory(Director& director, const Options& opt, SdlView*& made,
                             std::string& error) {
    return [&director, &opt, &made, &error](const std::string& name) -> std::unique_ptr<View> {
        std::string err;
        SDL_Window* win = nullptr;
        std::unique_ptr<SdlRenderer> r;
        if (opt.headless) {
            r = SdlRenderer::create_headless(opt.size, err);
        } else {
            int w = 0, h = 0;
            window_size_for(opt.size, w, h);
            if (opt.window_size.w > 0) {
                w = int(opt.window_size.w);
                h = int(opt.window_size.h);
            }
            request_context(director.context_attrs());
            // SDL's software renderer draws into the window's surface, which SDL
            // would otherwise back with a hidden OpenGL renderer: on a machine
            // without a GPU that loads a software GL stack (about 100 MB more
            // and a slower first frame) only to copy one picture a frame.
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            // What the player asked SDL for is taken as it is.
            const bool asked = renderer_asked_for();
            const bool no_gpu = !asked && !gpu_device_present();
            if (no_gpu) SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
#ifdef __EMSCRIPTEN__
            // A window's title is the page's: the tab keeps the name the page gives it.
            const char* title = nullptr;
#else
            const char* title = name.c_str();
#endif
            win = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
            if (!win) err = SDL_GetError();
            else r = SdlRenderer::create_for_window(win, opt.size, err);
            if (no_gpu) {
                SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
                log("view: no GPU device (/dev/dri, /dev/nvidiactl): SDL's software renderer");
            } else if (r && !asked) {
                r = unless_gl_on_the_cpu(std::move(r), win, opt.size);
            }
        }
        if (!r) {
            error = err;
            if (win) SDL_DestroyWindow(win);
            log("view: cannot open \"%s\": %s", name.c_str(), err.c_str());
            return std::make_unique<View>(name);
        }
        log("view: \"%s\" %dx%d points on the %s renderer", name.c_str(), int(opt.size.w),
            int(opt.size.h), r->driver_name().c_str());
        r->set_bar_color(director.letterbox_color());
        auto v = std::make_unique<SdlView>(name, win, std::move(r));
        made = v.get();
        director.set_renderer(made->renderer());
        return v;
    };
}

}  // namespace eng::platform
