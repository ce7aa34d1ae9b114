// Showing a frame in the window: presented by the renderer, or without a
// GPU scaled from our own frame into the window's surface.
#include "engine/platform/sdl/sdl_renderer.h"

#include <SDL.h>

#include <cstdlib>
#include <vector>

#include "engine/platform/sdl/frame_scale.h"

namespace eng::platform {

void SdlRenderer::present() {
    if (n_ops_) resolve(true);
    clear_now();
    if (!window_renderer_) {
        SDL_RenderPresent(renderer_);
        return;
    }
    SDL_RenderFlush(renderer_);
    if (show_frame()) return;
    SDL_UpdateTexture(frame_, nullptr, surface_->pixels, surface_->pitch);
    SDL_SetRenderDrawColor(window_renderer_, bars_.r, bars_.g, bars_.b, 255);
    SDL_RenderClear(window_renderer_);
    SDL_RenderCopy(window_renderer_, frame_, nullptr, nullptr);
    SDL_RenderPresent(window_renderer_);
}

// The frame scaled straight into the window's own pixels (SDL's scaled copy
// converts through a picture of its own and costs several times more); false
// for a window surface of a layout the scaler does not write.
bool SdlRenderer::show_frame() {
    SDL_Surface* ws = SDL_GetWindowSurface(window_);
    if (!ws) return false;
    const SDL_PixelFormat* f = ws->format;
    auto byte = [](uint32_t mask, int shift) { return mask == (0xffu << shift) && shift % 8 == 0; };
    if (f->BytesPerPixel != 4 || !byte(f->Rmask, f->Rshift) || !byte(f->Gmask, f->Gshift) ||
        !byte(f->Bmask, f->Bshift))
        return false;
    // A frame that changed nothing is not sent again; one new window surface
    // (resized, uncovered) gets all of it.
    if (ws != shown_surface_ || ws->w != shown_w_ || ws->h != shown_h_) show_all_ = true;
    if (shared_ && (ws != shared_ || ws->pixels != surface_->pixels || !can_share(ws))) {
        // Not to be met: a new surface comes with a window event, which took the frame back.
        unshare();
        unshown_all_ = true;
    }
    if (!show_all_ && !unshown_all_ && unshown_.empty()) return true;
    if (SDL_MUSTLOCK(ws) && SDL_LockSurface(ws) != 0) return false;
    const PixelLayout layout{f->Rshift, f->Gshift, f->Bshift, f->Amask};
    const uint32_t bar_rgb = uint32_t(bars_.r) << 16 | uint32_t(bars_.g) << 8 | bars_.b;
    const bool all = show_all_ || unshown_all_;
    std::vector<SDL_Rect> sent;
    // Drawn into the window's pixels already, the frame has nothing to copy.
    auto show = [&](const FrameRect* changed) {
        if (shared_) return changed ? *changed : FrameRect{0, 0, ws->w, ws->h};
        return scaler_->show(static_cast<const uint32_t*>(surface_->pixels), surface_->w, surface_->h, surface_->pitch,
                             static_cast<uint32_t*>(ws->pixels), ws->w, ws->h, ws->pitch, layout, bar_rgb, changed);
    };
    if (all) {
        show(nullptr);
    } else {
        merge(unshown_);
        for (const PixelBox& b : unshown_) {
            const FrameRect box{b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0};
            const FrameRect r = show(&box);
            if (r.w > 0 && r.h > 0) sent.push_back({r.x, r.y, r.w, r.h});
        }
    }
    if (SDL_MUSTLOCK(ws)) SDL_UnlockSurface(ws);
    show_all_ = unshown_all_ = false;
    unshown_.clear();
    shown_surface_ = ws;
    shown_w_ = ws->w;
    shown_h_ = ws->h;
    // The window holds all of the frame now: from here on it is drawn there.
    if (all && can_share(ws)) share(ws);
    if (all) return SDL_UpdateWindowSurface(window_) == 0;
    if (sent.empty()) return true;
    return SDL_UpdateWindowSurfaceRects(window_, sent.data(), int(sent.size())) == 0;
}

// The window's pixels are the frame's as they stand: its size, four bytes a
// pixel in the frame's order, and no alpha shown (the frame's is its own).
bool SdlRenderer::can_share(const SDL_Surface* ws) const {
    const SDL_PixelFormat* f = ws->format;
    return surface_ && !SDL_MUSTLOCK(ws) && !SDL_MUSTLOCK(surface_) && ws->w == surface_->w && ws->h == surface_->h &&
           f->BytesPerPixel == 4 && f->Rmask == 0x00ff0000u && f->Gmask == 0x0000ff00u && f->Bmask == 0x000000ffu &&
           f->Amask == 0 && ws->pitch >= ws->w * 4 && ws->pitch % 4 == 0;
}

// Meanwhile the frame's own pixels are let go: the frame is drawn whole
// into new ones when it takes them back.
void SdlRenderer::share(SDL_Surface* ws) {
    if (!shared_) {
        own_pitch_ = surface_->pitch;
        if (surface_->flags & SDL_SIMD_ALIGNED) SDL_SIMDFree(surface_->pixels);
        else SDL_free(surface_->pixels);
    }
    surface_->pixels = ws->pixels;
    surface_->pitch = ws->pitch;
    shared_ = ws;
}

// The frame's own pixels back, without reading the window's (which SDL may
// have freed already): it is drawn whole next time.
void SdlRenderer::unshare() {
    if (!shared_) return;
    const size_t size = size_t(own_pitch_) * size_t(surface_->h);
    void* own = surface_->flags & SDL_SIMD_ALIGNED ? SDL_SIMDAlloc(size) : SDL_malloc(size);
    if (!own) {
        // Out of memory, as a vector's growth anywhere else would be; drawing
        // on into pixels SDL is about to free would be worse.
        SDL_LogCritical(SDL_LOG_CATEGORY_RENDER, "out of memory for the frame's %zu bytes", size);
        std::abort();
    }
    surface_->pixels = own;
    surface_->pitch = own_pitch_;
    shared_ = nullptr;
    prev_valid_ = false;
}

int SdlRenderer::window_event_watch(void* self, SDL_Event* e) {
    auto* r = static_cast<SdlRenderer*>(self);
    if (e->type == SDL_WINDOWEVENT && r->window_ && e->window.windowID == SDL_GetWindowID(r->window_)) {
        switch (e->window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
            r->show_all_ = true;
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            r->show_all_ = true;
            r->unshare();
            break;
        case SDL_WINDOWEVENT_RESIZED:
            r->unshare();
            break;
        }
    }
    return 0;
}

}  // namespace eng::platform
