// The renderer made over a window or headless, torn down, and read back.
#include "engine/platform/sdl/sdl_renderer.h"

#include "engine/platform/sdl/sdl_draw.h"

#include <SDL.h>
#include <SDL_image.h>

#include "engine/platform/sdl/frame_scale.h"

namespace eng::platform {

SdlRenderer::SdlRenderer(SDL_Renderer* r, SDL_Surface* surface, Size points)
    : renderer_(r), surface_(surface), points_(points), batch_(std::make_unique<Batch>()) {
    SDL_RendererInfo info;
    software_ = SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    SDL_BlendMode pm = SDL_ComposeCustomBlendMode(
        SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
        SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
    // The software renderer has no custom modes; plain blending is exact there for the
    // opaque and fully cleared canvas pixels the game makes.
    if (SDL_SetRenderDrawBlendMode(r, pm) == 0) premultiplied_mode_ = int(pm);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    if (const char* full = SDL_getenv("SELKORA_FULL_REDRAW"); full && *full && *full != '0')
        redraw_changes_only_ = false;
}

SdlRenderer::~SdlRenderer() {
    SDL_SetRenderTarget(renderer_, nullptr);
    // Textures may outlive us (held by nodes); they must not touch a dead renderer.
    for (SdlTexture* t : live_) {
        SDL_DestroyTexture(t->tex_);
        t->owner_ = nullptr;
        t->tex_ = nullptr;
    }
    live_.clear();
    for (const Spare& s : spare_) SDL_DestroyTexture(s.tex);
    spare_.clear();
    SDL_DestroyRenderer(renderer_);
    unshare();
    if (surface_) SDL_FreeSurface(surface_);
    if (frame_) SDL_DestroyTexture(frame_);
    if (window_) SDL_DelEventWatch(window_event_watch, this);
    if (window_renderer_) SDL_DestroyRenderer(window_renderer_);
}

bool SdlRenderer::make_frame(Size points, SDL_Surface*& s, SDL_Renderer*& r, std::string& error) {
    const int w = int(points.w), h = int(points.h);
    if (w <= 0 || h <= 0) {
        error = "bad size";
        return false;
    }
    // The same format as every texture, so opaque pictures are plain copies.
    s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) {
        error = SDL_GetError();
        return false;
    }
    r = SDL_CreateSoftwareRenderer(s);
    if (!r) {
        error = SDL_GetError();
        SDL_FreeSurface(s);
        return false;
    }
    return true;
}

std::unique_ptr<SdlRenderer> SdlRenderer::create_headless(Size points, std::string& error) {
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_Surface* s = nullptr;
    SDL_Renderer* r = nullptr;
    if (!make_frame(points, s, r, error)) return nullptr;
    return std::unique_ptr<SdlRenderer>(new SdlRenderer(r, s, points));
}

std::unique_ptr<SdlRenderer> SdlRenderer::create_for_window(SDL_Window* window, Size points,
                                                            std::string& error) {
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_Renderer* r =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (!r) r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    if (!r) {
        error = SDL_GetError();
        return nullptr;
    }
    // SDL keeps the visible size letterboxed in the window and maps mouse and finger
    // events into it.
    SDL_RenderSetLogicalSize(r, int(points.w), int(points.h));
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(r, &info) != 0 || !(info.flags & SDL_RENDERER_SOFTWARE))
        return std::unique_ptr<SdlRenderer>(new SdlRenderer(r, nullptr, points));
    // SDL's software renderer blits a scaled picture on a slow path and blends
    // four-pixel blocks only into ARGB: in a window of any other size or
    // format every draw would pay. Drawn at one pixel a point into a frame of
    // our own, only showing the frame is scaled.
    SDL_Surface* s = nullptr;
    SDL_Renderer* frame_r = nullptr;
    SDL_Texture* frame = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                           int(points.w), int(points.h));
    if (!frame || !make_frame(points, s, frame_r, error)) {
        if (frame) {
            SDL_DestroyTexture(frame);
            error = SDL_GetError();
        }
        SDL_DestroyRenderer(r);
        return nullptr;
    }
    SDL_SetTextureScaleMode(frame, SDL_ScaleModeLinear);
    SDL_SetTextureBlendMode(frame, SDL_BLENDMODE_NONE);
    std::unique_ptr<SdlRenderer> out(new SdlRenderer(frame_r, s, points));
    out->window_renderer_ = r;
    out->window_ = window;
    out->frame_ = frame;
    out->scaler_ = std::make_unique<FrameScaler>();
    SDL_AddEventWatch(window_event_watch, out.get());
    return out;
}

bool SdlRenderer::read_pixels(Texture* target, std::vector<uint8_t>& rgba, int& w, int& h) {
    if (n_ops_) resolve(false);
    Texture* old = set_target(target);
    if (target && target_ != target) {
        set_target(old);
        return false;
    }
    if (target) {
        w = target->width;
        h = target->height;
    } else if (surface_) {  // headless, or a window's own frame
        w = surface_->w;
        h = surface_->h;
    } else {
        // A window is read only while it shows the points one to one, unletterboxed.
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(renderer_, &ow, &oh);
        if (ow != int(points_.w) || oh != int(points_.h)) {
            set_target(old);
            SDL_SetError("the window is scaled; its screen is not read back");
            return false;
        }
        w = ow;
        h = oh;
    }
    rgba.assign(size_t(w) * size_t(h) * 4, 0);
    int rc = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), w * 4);
    set_target(old);
    return rc == 0;
}

bool SdlRenderer::save_png(const std::string& path, std::string& error) {
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    if (!read_pixels(nullptr, px, w, h)) {
        error = SDL_GetError();
        return false;
    }
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormatFrom(px.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        error = SDL_GetError();
        return false;
    }
    int rc = IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    if (rc != 0) {
        error = IMG_GetError();
        return false;
    }
    return true;
}

std::string SdlRenderer::driver_name() const {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_, &info) != 0 || !info.name) return "unknown";
    return info.name;
}

bool SdlRenderer::software() const { return software_; }

}  // namespace eng::platform
