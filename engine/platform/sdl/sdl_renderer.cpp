#include "engine/platform/sdl/sdl_renderer.h"

#include "engine/platform/sdl/sdl_draw.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>

#include "engine/core/png_size.h"
#include "engine/platform/sdl/frame_scale.h"

namespace eng::platform {
namespace {

// What a blend pair becomes on an SDL renderer, which knows a few fixed modes.
DrawMode mode_for(BlendFunc b, bool target_texture) {
    if (b.src == gl::ZERO && b.dst == gl::ZERO) return DrawMode::Erase;
    if (b.dst == gl::ONE) return DrawMode::Add;
    // What is drawn replaces what was there (an opaque canvas: a plain copy).
    if (b.src == gl::ONE && b.dst == gl::ZERO) return DrawMode::Copy;
    if ((b.src == gl::DST_COLOR && b.dst == gl::ZERO) || (b.src == gl::ZERO && b.dst == gl::SRC_COLOR))
        return DrawMode::Mod;
    // Pictures are loaded straight-alpha, so "one, one-minus-source-alpha" on them means
    // ordinary blending; a canvas drawn into holds colour already multiplied by alpha.
    if (b.src == gl::ONE && b.dst == gl::ONE_MINUS_SRC_ALPHA && target_texture)
        return DrawMode::Premultiplied;
    return DrawMode::Blend;
}

}  // namespace

void prepare(SDL_Texture* t) {
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
}

SdlTexture::SdlTexture(SdlRenderer* owner, SDL_Texture* tex, bool target)
    : owner_(owner), tex_(tex), target_(target) {
    SDL_QueryTexture(tex, nullptr, nullptr, &width, &height);
    vis_x1_ = width;
    vis_y1_ = height;
}

SdlTexture::~SdlTexture() {
    if (!owner_) return;  // the renderer went first and freed it
    if (owner_->target_ == this) owner_->set_target(nullptr);
    owner_->live_.erase(this);
    owner_->release(tex_, spare_ok_, target_);
}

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

std::shared_ptr<Texture> SdlRenderer::wrap(SDL_Texture* t, bool target) {
    auto tex = std::make_shared<SdlTexture>(this, t, target);
    tex->id_ = next_texture_id_++;
    live_.insert(tex.get());
    return tex;
}

std::shared_ptr<Texture> SdlRenderer::load_texture(const std::string& path, std::string& error) {
    Image img;
    if (!read_png_file(path, img, error)) return nullptr;
    auto t = create_texture(img.width, img.height, img.rgba.data());
    if (!t) error = SDL_GetError();
    return t;
}

std::shared_ptr<Texture> SdlRenderer::create_texture(int w, int h, const uint8_t* rgba) {
    if (w <= 0 || h <= 0 || !rgba) return nullptr;
    if (software_) return software_texture_rgba(w, h, rgba);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba), w, h, 32,
                                                        w * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    auto t = texture_from(s);
    SDL_FreeSurface(s);
    return t;
}

std::shared_ptr<Texture> SdlRenderer::create_prepared_texture(const PreparedImage& img) {
    if (software_ && img.order == PixelOrder::Argb) return software_texture_prepared(img);
    return Renderer::create_prepared_texture(img);
}

std::shared_ptr<Texture> SdlRenderer::texture_from(SDL_Surface* s) {
    if (software_) return software_texture(s);
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, s);
    if (!t) return nullptr;
    prepare(t);
    return wrap(t, false);
}

std::shared_ptr<Texture> SdlRenderer::create_target(int w, int h) {
    if (w <= 0 || h <= 0) return nullptr;
    SDL_Texture* t = new_texture(w, h, true);
    if (!t) return nullptr;
    prepare(t);
    auto tex = wrap(t, true);
    static_cast<SdlTexture*>(tex.get())->spare_ok_ = spare_size(w, h);
    Texture* old = set_target(tex.get());
    clear({0, 0, 0, 0});
    set_target(old);
    return tex;
}

Texture* SdlRenderer::set_target(Texture* target) {
    auto* t = static_cast<SdlTexture*>(target);
    if (t && (!t->is_target() || !t->tex_)) t = nullptr;
    // A canvas drawn on the screen earlier this frame, drawn into now: those
    // draws must land first, with what it held then.
    if (t && !replaying_)
        for (size_t i = 0; i < n_ops_; ++i)
            if (ops_[i].tex == t) {
                resolve(false);
                break;
            }
    clear_now();
    Texture* old = target_;
    SDL_SetRenderTarget(renderer_, t ? t->tex_ : nullptr);
    if (t) ++t->version_;
    target_ = t;
    if (!t && clipping_) {
        const SDL_Rect r{clip_.x0, clip_.y0, clip_.x1 - clip_.x0, clip_.y1 - clip_.y0};
        SDL_RenderSetClipRect(renderer_, &r);
    }
    return old;
}

float SdlRenderer::target_height() const { return target_ ? float(target_->height) : points_.h; }

void SdlRenderer::clear(Color4 c) {
    if (!target_ && letterboxed()) paint_bars();
    if (deferring()) {
        ScreenOp op;
        op.clear = true;
        op.colour = c;
        op.box = screen_box();
        record(op);
        return;
    }
    // Without a GPU, clearing the screen is a pass over every pixel: wait and
    // see whether an opaque picture over the whole screen comes first.
    if (software_ && !target_) {
        clear_pending_ = true;
        pending_clear_ = c;
        return;
    }
    fill_screen(c);
}

void SdlRenderer::clear_now() {
    if (!clear_pending_) return;
    clear_pending_ = false;
    fill_screen(pending_clear_);
}

// SDL letterboxes the visible area by a viewport off the window's corner.
bool SdlRenderer::letterboxed() const {
    if (surface_) return false;
    SDL_Rect vp{};
    SDL_RenderGetViewport(renderer_, &vp);
    return vp.x > 0 || vp.y > 0;
}

// SDL's clear takes the whole window, bars and all.
void SdlRenderer::fill_screen(Color4 c) {
    const bool same = c.r == bars_.r && c.g == bars_.g && c.b == bars_.b && c.a == bars_.a;
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    if (target_ || same || !letterboxed()) {
        SDL_RenderClear(renderer_);
        return;
    }
    SDL_BlendMode was = SDL_BLENDMODE_BLEND;
    SDL_GetRenderDrawBlendMode(renderer_, &was);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    const SDL_FRect all{0, 0, points_.w, points_.h};
    SDL_RenderFillRectF(renderer_, &all);
    SDL_SetRenderDrawBlendMode(renderer_, was);
}

// A GPU's window is drawn anew each frame, bars included. The software one
// keeps its pixels, so its bars are painted once for each size of the window.
void SdlRenderer::paint_bars() {
    if (software_) {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        if (w == bars_w_ && h == bars_h_) return;
        bars_w_ = w;
        bars_h_ = h;
    }
    SDL_SetRenderDrawColor(renderer_, bars_.r, bars_.g, bars_.b, bars_.a);
    SDL_RenderClear(renderer_);
}

// An unrotated quad of opaque texels, drawn as a copy over the whole screen,
// leaves nothing of a clear under it.
bool SdlRenderer::covers_screen(const Batch& b, int ni) const {
    if (target_ || b.in.size() != 4 || ni != 6) return false;
    float x0 = b.in[0].x, x1 = x0, y0 = b.in[0].y, y1 = y0;
    for (const SdlVert& v : b.in) {
        x0 = std::min(x0, v.x);
        x1 = std::max(x1, v.x);
        y0 = std::min(y0, v.y);
        y1 = std::max(y1, v.y);
    }
    for (const SdlVert& v : b.in)
        if ((v.x != x0 && v.x != x1) || (v.y != y0 && v.y != y1)) return false;
    return x0 <= 0 && y0 <= 0 && x1 >= points_.w && y1 >= points_.h;
}

// Sends what is gathered so far, so that a draw made outside the batch keeps its order.
void SdlRenderer::flush_batch(Batch& b, SDL_Texture* t) {
    if (b.idx.empty()) return;
    SDL_RenderGeometryRaw(renderer_, t, &b.out[0].x, sizeof(SdlVert), &b.out[0].c, sizeof(SdlVert),
                          &b.out[0].u, sizeof(SdlVert), int(b.out.size()), b.idx.data(),
                          int(b.idx.size()), sizeof(int));
    b.out.clear();
    b.idx.clear();
}

void SdlRenderer::draw_triangles(Texture* tex, const Vertex* v, int nv, const int* idx, int ni,
                                 BlendFunc blend) {
    if (nv <= 0 || ni < 3 || !idx) return;
    for (int i = 0; i < ni; ++i)
        if (idx[i] < 0 || idx[i] >= nv) return;
    if (deferring()) {
        ScreenOp op;
        op.tex = static_cast<SdlTexture*>(tex);
        if (op.tex) {
            op.tex_id = op.tex->id_;
            op.tex_version = op.tex->version_;
        }
        op.blend = blend;
        op.v.assign(v, v + nv);
        op.idx.assign(idx, idx + ni);
        make_pieces(op);
        record(op);
        return;
    }
    draw_now(tex, v, nv, idx, ni, blend);
}

void SdlRenderer::draw_now(Texture* tex, const Vertex* v, int nv, const int* idx, int ni, BlendFunc blend) {
    auto* st = static_cast<SdlTexture*>(tex);
    DrawMode mode = mode_for(blend, st && st->is_target());
    if (mode == DrawMode::Premultiplied && !premultiplied_mode_) mode = DrawMode::Blend;
    // Every renderer, the software one included, can overwrite with (0,0,0,0):
    // the pixels under the whole quad become transparent whatever the picture.
    SDL_Texture* t = st && mode != DrawMode::Erase ? st->tex_ : nullptr;

    Batch& b = *batch_;
    map_vertices(b, v, nv, mode);
    auto bm = SDL_BlendMode(sdl_blend(mode));
    if (software_ && t && software_copies(st, mode, v, nv)) {
        bm = SDL_BLENDMODE_NONE;
        if (clear_pending_ && covers_screen(b, ni)) clear_pending_ = false;
    }
    clear_now();
    if (t) SDL_SetTextureBlendMode(t, bm);
    else SDL_SetRenderDrawBlendMode(renderer_, bm);

    b.out.clear();
    b.idx.clear();
    if (software_) {
        software_triangles(b, t ? st : nullptr, mode, idx, ni);
    } else {
        b.out = b.in;
        b.idx.assign(idx, idx + (ni - ni % 3));
    }
    flush_batch(b, t);
}

// Our points have y up from the target's bottom; SDL's pixels have y down.
void SdlRenderer::map_vertices(Batch& b, const Vertex* v, int nv, DrawMode mode) const {
    b.in.resize(size_t(nv));
    const float h = target_height();
    for (int i = 0; i < nv; ++i) {
        SDL_Color c{v[i].color.r, v[i].color.g, v[i].color.b, v[i].color.a};
        if (mode == DrawMode::Premultiplied) {
            // Opacity must dim the colour too when the source factor is one.
            c.r = uint8_t(c.r * c.a / 255);
            c.g = uint8_t(c.g * c.a / 255);
            c.b = uint8_t(c.b * c.a / 255);
        } else if (mode == DrawMode::Erase) {
            c = {0, 0, 0, 0};
        }
        b.in[size_t(i)] = {v[i].pos.x, h - v[i].pos.y, c, std::clamp(v[i].uv.x, 0.0f, 1.0f),
                           std::clamp(v[i].uv.y, 0.0f, 1.0f)};
    }
}

int SdlRenderer::sdl_blend(DrawMode mode) const {
    switch (mode) {
    case DrawMode::Blend: return SDL_BLENDMODE_BLEND;
    case DrawMode::Premultiplied: return SDL_BlendMode(premultiplied_mode_);
    case DrawMode::Add: return SDL_BLENDMODE_ADD;
    case DrawMode::Mod: return SDL_BLENDMODE_MOD;
    case DrawMode::Erase: return SDL_BLENDMODE_NONE;
    case DrawMode::Copy: return SDL_BLENDMODE_NONE;
    }
    return SDL_BLENDMODE_BLEND;
}

// Mid-frame (a canvas drawn at once) what is gathered is drawn whole.
void SdlRenderer::flush() {
    if (n_ops_) resolve(false);
    clear_now();
    SDL_RenderFlush(renderer_);
}

void SdlRenderer::end_frame() {
    if (n_ops_) resolve(true);
    clear_now();
    SDL_RenderFlush(renderer_);
}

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
    if (!show_all_ && !unshown_all_ && unshown_.empty()) return true;
    if (SDL_MUSTLOCK(ws) && SDL_LockSurface(ws) != 0) return false;
    const PixelLayout layout{f->Rshift, f->Gshift, f->Bshift, f->Amask};
    const uint32_t bar_rgb = uint32_t(bars_.r) << 16 | uint32_t(bars_.g) << 8 | bars_.b;
    const bool all = show_all_ || unshown_all_;
    std::vector<SDL_Rect> sent;
    auto show = [&](const FrameRect* changed) {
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
    if (all) return SDL_UpdateWindowSurface(window_) == 0;
    if (sent.empty()) return true;
    return SDL_UpdateWindowSurfaceRects(window_, sent.data(), int(sent.size())) == 0;
}

int SdlRenderer::window_event_watch(void* self, SDL_Event* e) {
    auto* r = static_cast<SdlRenderer*>(self);
    if (e->type == SDL_WINDOWEVENT && r->window_ && e->window.windowID == SDL_GetWindowID(r->window_)) {
        switch (e->window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            r->show_all_ = true;
            break;
        }
    }
    return 0;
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
