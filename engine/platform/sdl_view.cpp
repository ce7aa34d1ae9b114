#include "engine/platform/sdl_view.h"

#include <SDL.h>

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

}  // namespace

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
            request_context(director.context_attrs());
            // SDL's software renderer draws into the window's surface, which SDL
            // would otherwise back with a hidden OpenGL renderer: on a machine
            // without a GPU that loads a software GL stack (about 100 MB more
            // and a slower first frame) only to copy one picture a frame.
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            win = SDL_CreateWindow(name.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w,
                                   h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
            if (!win) err = SDL_GetError();
            else r = SdlRenderer::create_for_window(win, opt.size, err);
        }
        if (!r) {
            error = err;
            if (win) SDL_DestroyWindow(win);
            log("view: cannot open \"%s\": %s", name.c_str(), err.c_str());
            return std::make_unique<View>(name);
        }
        log("view: \"%s\" %dx%d points on the %s renderer", name.c_str(), int(opt.size.w),
            int(opt.size.h), r->driver_name().c_str());
        auto v = std::make_unique<SdlView>(name, win, std::move(r));
        made = v.get();
        director.set_renderer(made->renderer());
        return v;
    };
}

}  // namespace eng::platform
