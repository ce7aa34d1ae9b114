// The software renderer's canvases: scaled pictures drawn into them, canvases
// blended onto the screen by our own blend, and where a canvas is known to be
// opaque, so that what lies under it on the screen need not be drawn.
#include <algorithm>
#include <cmath>

#include "engine/platform/sdl/pixel_blend.h"
#include "engine/platform/sdl/scaled_blend.h"
#include "engine/platform/sdl/sdl_draw.h"
#include "engine/platform/sdl/sdl_renderer.h"

namespace eng::platform {
namespace {

// Past this many boxes drawn since an opaque clear, a canvas counts as not
// known to be opaque anywhere.
constexpr size_t kMaxHoles = 16;

}  // namespace

// A scaled picture into a canvas. SDL gives no pointer to a canvas's pixels,
// so the rectangle drawn on is read back (not when it is wholly
// overwritten), drawn on, and written back: two copies of what is drawn,
// cheaper than SDL's scaled copy, which stretches into a new surface and
// blits that.
bool SdlRenderer::canvas_scaled(SDL_Texture* t, const ScaledDraw& d) {
    SDL_Texture* canvas = static_cast<SdlTexture*>(target_)->tex_;
    const SDL_Rect all{0, 0, target_->width, target_->height};
    SDL_Rect on{d.dx, d.dy, d.dw, d.dh};
    if (d.dw <= 0 || d.dh <= 0 || !SDL_IntersectRect(&on, &all, &on)) return true;  // SDL draws nothing either
    const bool overwritten = d.blend == SDL_BLENDMODE_NONE && (d.r & d.g & d.b & d.a) == 255;
    canvas_px_.resize(size_t(on.w) * size_t(on.h));
    if (!overwritten &&
        SDL_RenderReadPixels(renderer_, &on, SDL_PIXELFORMAT_ARGB8888, canvas_px_.data(), on.w * 4) != 0)
        return false;
    SDL_Surface* rows =
        SDL_CreateRGBSurfaceWithFormatFrom(canvas_px_.data(), on.w, on.h, 32, on.w * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!rows) return false;
    void* pixels = nullptr;
    int pitch = 0;
    bool drawn = false;
    if (SDL_LockTexture(t, nullptr, &pixels, &pitch) == 0) {
        ScaledDraw here = d;
        here.dx -= on.x;
        here.dy -= on.y;
        drawn = draw_scaled(static_cast<const uint32_t*>(pixels), pitch, here, rows, 0, 0, on.w, on.h);
        SDL_UnlockTexture(t);
    }
    SDL_FreeSurface(rows);
    return drawn && SDL_UpdateTexture(canvas, &on, canvas_px_.data(), on.w * 4) == 0;
}

// A canvas blended onto the screen one to one (a scratch-off cover): its
// texels [u0, u0 + w) x [v0, v0 + h) onto the screen's pixels from (x0, y0).
// The box is read back and blended by blend_argb, four pixels at a time where
// SDL's blit takes one; where the canvas is known to be opaque, read straight
// into the screen, as blending opaque pixels copies them.
bool SdlRenderer::canvas_blend_direct(const SdlTexture& canvas, int u0, int v0, int x0, int y0, int w, int h) {
    SDL_Surface* screen = direct_screen();
    if (!screen || (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) != 0)) return false;
    auto* dst = static_cast<uint8_t*>(screen->pixels) + size_t(y0) * size_t(screen->pitch) + size_t(x0) * 4;
    const bool solid = canvas_solid(canvas, u0, v0, u0 + w, v0 + h);
    if (!solid) canvas_px_.resize(size_t(w) * size_t(h));
    // Read without set_target: that would count as drawing into the canvas.
    const SDL_Rect from{u0, v0, w, h};
    const bool read = SDL_SetRenderTarget(renderer_, canvas.tex_) == 0 &&
                      SDL_RenderReadPixels(renderer_, &from, SDL_PIXELFORMAT_ARGB8888,
                                           solid ? static_cast<void*>(dst) : canvas_px_.data(),
                                           solid ? screen->pitch : w * 4) == 0;
    SDL_SetRenderTarget(renderer_, nullptr);
    if (clipping_) {
        const SDL_Rect r{clip_.x0, clip_.y0, clip_.x1 - clip_.x0, clip_.y1 - clip_.y0};
        SDL_RenderSetClipRect(renderer_, &r);
    }
    if (read && !solid) blend_argb(canvas_px_.data(), w * 4, reinterpret_cast<uint32_t*>(dst), screen->pitch, w, h);
    if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
    return read;
}

// A canvas cleared: wholly opaque, or known opaque nowhere.
void SdlRenderer::canvas_cleared(SdlTexture& canvas, Color4 c) {
    canvas.holes_.clear();
    canvas.solid_ = c.a == 255 ? std::array<int, 4>{0, 0, canvas.width, canvas.height} : std::array<int, 4>{};
}

// A draw into the current canvas, its vertices mapped (b.in, pixels with y
// down). An opaque picture at full opacity, blended or copied, leaves every
// pixel it touches opaque (and one over the whole canvas makes all of it
// so); anything else may leave the pixels in its box less than opaque.
void SdlRenderer::canvas_drawn(const Batch& b, const SdlTexture* st, DrawMode mode, const int* idx, int ni) {
    auto& canvas = *static_cast<SdlTexture*>(target_);
    bool keeps = st && st->opaque_ && !st->is_target() && (mode == DrawMode::Blend || mode == DrawMode::Copy);
    float x0 = b.in[size_t(idx[0])].x, x1 = x0, y0 = b.in[size_t(idx[0])].y, y1 = y0;
    for (int i = 0; i < ni; ++i) {
        const SdlVert& v = b.in[size_t(idx[i])];
        if (v.c.a != 255) keeps = false;
        x0 = std::min(x0, v.x), x1 = std::max(x1, v.x), y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
    }
    if (keeps) {
        if (ni == 6 && b.in.size() == 4 && x0 <= 0 && y0 <= 0 && x1 >= float(canvas.width) &&
            y1 >= float(canvas.height))
            canvas_cleared(canvas, {0, 0, 0, 255});
        return;
    }
    if (canvas.solid_[2] <= canvas.solid_[0]) return;  // opaque nowhere already
    if (!(std::fabs(x0) < 1e7f && std::fabs(x1) < 1e7f && std::fabs(y0) < 1e7f && std::fabs(y1) < 1e7f) ||
        canvas.holes_.size() >= kMaxHoles) {
        canvas_cleared(canvas, {});
        return;
    }
    // Two pixels more each way, for filtering and rounding.
    canvas.holes_.push_back({int(std::floor(x0)) - 2, int(std::floor(y0)) - 2, int(std::ceil(x1)) + 2,
                             int(std::ceil(y1)) + 2});
}

// Whether the canvas's texels [x0, x1) x [y0, y1) are all known to be opaque.
bool SdlRenderer::canvas_solid(const SdlTexture& canvas, int x0, int y0, int x1, int y1) {
    const auto& s = canvas.solid_;
    if (x0 < s[0] || y0 < s[1] || x1 > s[2] || y1 > s[3] || x1 <= x0 || y1 <= y0) return false;
    for (const auto& h : canvas.holes_)
        if (h[0] < x1 && x0 < h[2] && h[1] < y1 && y0 < h[3]) return false;
    return true;
}

// Whether `op`, drawn in its turn, leaves every pixel of `box` opaque with
// pixels of its own, whatever was under it, but in `under` (a part of the box,
// empty where it hides all of it): one upright quad at full colour and
// opacity, blended or copied, of an opaque picture (by a pixel inside its
// edges) or of a canvas drawn one to one whose pixels there are known to be
// opaque but where it was drawn into since.
bool SdlRenderer::shows_through(const ScreenOp& op, const PixelBox& box, PixelBox& under) const {
    under = {};
    if (op.clear || !op.tex || op.idx.size() != 6 || op.v.size() != 4 || box.empty()) return false;
    const BlendFunc bl = op.blend;
    const bool blended = (bl.src == gl::SRC_ALPHA || bl.src == gl::ONE) &&
                         (bl.dst == gl::ONE_MINUS_SRC_ALPHA || bl.dst == gl::ZERO);
    if (!blended) return false;
    const Vertex* k[4] = {&op.v[0], &op.v[1], &op.v[2], &op.v[3]};
    float x0, y0, x1, y1;
    if (!plain_upright(k, 4, x0, y0, x1, y1)) return false;
    // Screen pixels, y down.
    const float top = points_.h - y1, bottom = points_.h - y0;
    if (!op.tex->is_target()) {
        if (!op.tex->opaque_) return false;
        return float(box.x0) >= x0 + 1 && float(box.x1) <= x1 - 1 && float(box.y0) >= top + 1 &&
               float(box.y1) <= bottom - 1;
    }
    // A canvas one to one at whole pixels, unmirrored: its top left corner shows texel (0, 0).
    const SdlTexture& c = *op.tex;
    if (x0 != std::floor(x0) || top != std::floor(top) || x1 - x0 != float(c.width) || bottom - top != float(c.height))
        return false;
    for (const Vertex& v : op.v) {
        const float u = v.pos.x == x0 ? 0.0f : 1.0f, w = v.pos.y == y1 ? 0.0f : 1.0f;
        if (v.uv.x != u || v.uv.y != w) return false;
    }
    const int cx = int(x0), cy = int(top);
    const auto& s = c.solid_;
    if (box.x0 - cx < s[0] || box.y0 - cy < s[1] || box.x1 - cx > s[2] || box.y1 - cy > s[3]) return false;
    for (const auto& h : c.holes_) {
        const PixelBox hole{std::max(h[0] + cx, box.x0), std::max(h[1] + cy, box.y0), std::min(h[2] + cx, box.x1),
                            std::min(h[3] + cy, box.y1)};
        if (!hole.empty()) under.add(hole);
    }
    return true;
}

SdlRenderer::Layers SdlRenderer::redraw_layers(const PixelBox& box) const {
    // The topmost draw that hides the box whole, or but for a part of it.
    Layers l;
    PixelBox under;
    size_t i = n_ops_;
    while (i-- > 1)
        if (ops_[i].box.holds(box) && shows_through(ops_[i], box, under)) break;
    if (i == 0 || i == size_t(-1)) return l;  // nothing hides it: all of it, from the clear
    l.from = l.cover = i;
    if (under.empty()) return l;
    // Below it, only what shows through, from whatever hides that part whole.
    // A piece a clip would shift must lie wholly inside that part.
    size_t from = 0;
    PixelBox rest;
    for (size_t k = i; k-- > 1;)
        if (ops_[k].box.holds(under) && shows_through(ops_[k], under, rest) && rest.empty()) {
            from = k;
            break;
        }
    for (size_t k = from; k < i; ++k)
        for (const auto& p : ops_[k].pieces)
            if (!p.exact && p.box.meets(under) && !under.holds(p.box)) {
                l.from = l.cover = 0;  // drawn as it is
                return l;
            }
    l.from = from;
    l.under = under;
    return l;
}

}  // namespace eng::platform
