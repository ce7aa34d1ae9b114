// Drawing: a frame's clears and triangles mapped to SDL's pixels and modes
// and handed over in batches.
#include "engine/platform/sdl/sdl_renderer.h"

#include "engine/platform/sdl/sdl_draw.h"

#include <SDL.h>

#include <algorithm>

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

float SdlRenderer::target_height() const { return target_ ? float(target_->height) : points_.h; }

void SdlRenderer::clear(Color4 c) {
    if (!target_ && letterboxed()) paint_bars();
    if (deferring()) {
        ScreenOp& op = next_op();
        op.clear = true;
        op.colour = c;
        op.tex = nullptr;
        op.tex_id = op.tex_version = 0;
        op.blend = {};
        op.v.clear();
        op.idx.clear();
        op.box = screen_box();
        op.pieces.clear();
        return;
    }
    // Without a GPU, clearing the screen is a pass over every pixel: wait and
    // see whether an opaque picture over the whole screen comes first.
    if (software_ && !target_) {
        clear_pending_ = true;
        pending_clear_ = c;
        return;
    }
    if (software_ && target_) canvas_cleared(*static_cast<SdlTexture*>(target_), c);
    fill_screen(c);
}

void SdlRenderer::clear_now() {
    if (!clear_pending_) return;
    clear_pending_ = false;
    if (clipping_) fill_clip(pending_clear_);
    else fill_screen(pending_clear_);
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
        // Written into its slot in place, so the slot's vectors keep their memory.
        ScreenOp& op = next_op();
        op.clear = false;
        op.colour = {};
        op.tex = static_cast<SdlTexture*>(tex);
        op.tex_id = op.tex ? op.tex->id_ : 0;
        op.tex_version = op.tex ? op.tex->version_ : 0;
        op.blend = blend;
        op.v.assign(v, v + nv);
        op.idx.assign(idx, idx + ni);
        make_pieces(op);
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
    if (software_ && target_) canvas_drawn(b, st, mode, idx, ni);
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
    kept_.next_frame();
}

}  // namespace eng::platform
