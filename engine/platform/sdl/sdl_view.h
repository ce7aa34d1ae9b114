#pragma once
// The surface the game is shown on: a window, or a picture in memory when
// headless, each with its renderer.
#include <memory>
#include <string>

#include "engine/core/app.h"
#include "engine/platform/run/options.h"
#include "engine/platform/sdl/sdl_renderer.h"

struct SDL_Window;

namespace eng {
class Director;
}

namespace eng::platform {

class SdlView : public View {
public:
    SdlView(const std::string& name, SDL_Window* w, std::unique_ptr<SdlRenderer> r);
    ~SdlView() override;
    SDL_Window* window() const { return window_; }
    SdlRenderer* renderer() const { return renderer_.get(); }

private:
    SDL_Window* window_;
    std::unique_ptr<SdlRenderer> renderer_;
};

// The GL_RENDERER of an OpenGL renderer ("" for any other), and whether it
// names one of Mesa's CPU rasterisers. A window whose renderer was not named
// (SDL_RENDER_DRIVER) is drawn by SDL's software renderer when OpenGL would
// run on the CPU anyway, and so when the machine has no GPU device at all.
std::string gl_renderer_name(SdlRenderer& r);
bool draws_on_the_cpu(const std::string& gl_renderer);

// Makes the view the game asks for and hands its renderer to `director`.
// `made` is set to the view once one opened; otherwise `error` says why and
// the game gets a view that shows nothing.
ViewFactory sdl_view_factory(Director& director, const Options& opt, SdlView*& made,
                             std::string& error);

}  // namespace eng::platform
