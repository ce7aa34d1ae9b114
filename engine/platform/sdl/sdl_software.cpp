// The software renderer's workarounds. SDL's software renderer is what a
// headless run and a machine without a GPU draw with; it has fast paths and
// faults of its own that the accelerated renderers do not share.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/platform/sdl/pixel_blend.h"
#include "engine/platform/sdl/scaled_blend.h"
#include "engine/platform/sdl/sdl_draw.h"
#include "engine/platform/sdl/sdl_renderer.h"

namespace eng::platform {
namespace {

// Narrows one side of a rectangle, positions p0..p1 showing texture coordinates
// t0..t1 (t1 < t0 when mirrored), to the texels lo_px..hi_px. False if nothing is left.
bool crop_axis(float& p0, float& p1, float& t0, float& t1, int lo_px, int hi_px, int size) {
    if (t0 == t1) return true;
    const float lo = float(std::max(0, lo_px)) / size, hi = float(std::min(size, hi_px)) / size;
    const float a = std::min(t0, t1), b = std::max(t0, t1);
    const float na = std::max(a, lo), nb = std::min(b, hi);
    if (na >= nb) return false;
    if (na == a && nb == b) return true;
    const float n0 = t0 < t1 ? na : nb, n1 = t0 < t1 ? nb : na;
    const float k = (p1 - p0) / (t1 - t0);
    const float q0 = p0 + (n0 - t0) * k, q1 = p0 + (n1 - t0) * k;
    p0 = q0;
    p1 = q1;
    t0 = n0;
    t1 = n1;
    return true;
}


}  // namespace

// An opaque picture drawn fully opaque replaces what is under it: a plain copy
// gives the same pixels as blending, at a fraction of the cost.
bool SdlRenderer::software_copies(const SdlTexture* st, DrawMode mode, const Vertex* v, int nv) {
    if (mode != DrawMode::Blend || !st || !st->opaque_) return false;
    for (int i = 0; i < nv; ++i)
        if (v[i].color.a != 255) return false;
    return true;
}

// The quads nodes draw become rectangles SDL blits; anything else becomes
// triangles the software filler draws right.
void SdlRenderer::software_triangles(Batch& b, const SdlTexture* st, DrawMode mode, const int* idx,
                                     int ni) {
    const bool textured = st != nullptr, erase = mode == DrawMode::Erase;
    b.tex_w = b.tex_h = 0;
    Uint32 format = 0;
    int access = 0;
    if (st) SDL_QueryTexture(st->tex_, &format, &access, &b.tex_w, &b.tex_h);
    b.tex = st;
    b.may_crop = st && !st->is_target() && (mode == DrawMode::Blend || mode == DrawMode::Add);
    // Only a picture whose pixels can be read (a streaming texture) and the screen itself.
    const bool readable = st && access == SDL_TEXTUREACCESS_STREAMING && format == SDL_PIXELFORMAT_ARGB8888;
    b.direct = readable && (mode == DrawMode::Blend || mode == DrawMode::Add) ? direct_screen() : nullptr;
    b.add = mode == DrawMode::Add;
    b.canvas_blend = st && st->is_target() && mode == DrawMode::Blend && direct_screen() && own_scaled_copies_on();
    b.pixel_scale = 1;
    if (!target_) {
        float sx = 1, sy = 1;
        SDL_RenderGetScale(renderer_, &sx, &sy);
        b.pixel_scale = std::max(sx, sy);
    }
    const bool through_scratch = st && !st->is_target() && mode == DrawMode::Blend && b.pixel_scale == 1;
    int i = 0;
    while (i + 3 <= ni) {
        const int* q = idx + i;
        const SdlVert& v0 = b.in[size_t(q[0])];
        // The quads nodes draw: (a, b, c), (a, c, d) around a parallelogram.
        if (i + 6 <= ni && q[3] == q[0] && q[4] == q[2] && q[1] != q[0] && q[5] != q[0] &&
            q[1] != q[2] && q[5] != q[2] && q[1] != q[5]) {
            if (!software_quad(b, q[0], q[1], q[2], q[5], textured, erase) &&
                !(b.direct && software_turned_quad(b, q[0], q[1], q[2], q[5])) &&
                !(through_scratch && software_scratch_quad(b, q[0], q[1], q[2], q[5]))) {
                software_triangle(b, v0, b.in[size_t(q[1])], b.in[size_t(q[2])], textured, 0);
                software_triangle(b, v0, b.in[size_t(q[2])], b.in[size_t(q[5])], textured, 0);
            }
            i += 6;
        } else {
            software_triangle(b, v0, b.in[size_t(q[1])], b.in[size_t(q[2])], textured, 0);
            i += 3;
        }
    }
}

// SDL's software renderer turns a pair of triangles it recognises as an
// axis-aligned rectangle into a blit: exact and many times faster than its
// triangle filler. It only recognises them with the top-left to bottom-right
// diagonal shared, and it reads the picture's orientation from those two
// corners alone, so only true unrotated rectangles are handed over that way.
// Returns false when the quad must be drawn as triangles.
bool SdlRenderer::software_quad(Batch& b, int ia, int ib, int ic, int id, bool textured, bool erase) {
    const SdlVert* p[4] = {&b.in[size_t(ia)], &b.in[size_t(ib)], &b.in[size_t(ic)], &b.in[size_t(id)]};
    for (int k = 1; k < 4; ++k)
        if (!same_color(p[k]->c, p[0]->c)) return false;
    // Each side runs along x or along y, alternately; along a side running in
    // x only u may change, along one running in y only v.
    bool first_along_x = p[0]->y == p[1]->y;
    for (int k = 0; k < 4; ++k) {
        const SdlVert& s = *p[k];
        const SdlVert& e = *p[(k + 1) % 4];
        bool along_x = (k % 2 == 0) == first_along_x;
        if (along_x ? (s.y != e.y || s.v != e.v) : (s.x != e.x || s.u != e.u)) return false;
    }
    int tl = 0, br = 0;
    for (int k = 1; k < 4; ++k) {
        if (p[k]->x <= p[tl]->x && p[k]->y <= p[tl]->y) tl = k;
        if (p[k]->x >= p[br]->x && p[k]->y >= p[br]->y) br = k;
    }
    if (p[tl]->x == p[br]->x || p[tl]->y == p[br]->y) return true;  // nothing to draw
    if (erase) {
        // A rectangle fill of SDL's software path blends whatever the draw mode says;
        // a plain overwrite goes through its fill-rect call instead.
        SDL_FRect r{p[tl]->x, p[tl]->y, p[br]->x - p[tl]->x, p[br]->y - p[tl]->y};
        flush_batch(b, nullptr);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
        SDL_RenderFillRectF(renderer_, &r);
        return true;
    }
    SdlVert a = *p[tl], c = *p[br];
    if (textured && b.may_crop && b.tex_w > 0 && b.tex_h > 0) {
        // One texel of margin keeps filtered edges as they were.
        const SdlTexture& st = *b.tex;
        if (!crop_axis(a.x, c.x, a.u, c.u, st.vis_x0_ - 1, st.vis_x1_ + 1, b.tex_w) ||
            !crop_axis(a.y, c.y, a.v, c.v, st.vis_y0_ - 1, st.vis_y1_ + 1, b.tex_h))
            return true;  // nothing visible
    }
    if (textured && b.tex_w > 0 && b.tex_h > 0) {
        // SDL truncates u * width to a texel; land just past the intended one.
        auto snap = [](float u, int size) {
            float n = std::round(u * size);
            return n < size ? (n + 0.01f) / size : 1.0f;
        };
        a.u = snap(a.u, b.tex_w);
        a.v = snap(a.v, b.tex_h);
        c.u = snap(c.u, b.tex_w);
        c.v = snap(c.v, b.tex_h);
    }
    if (textured && ((b.direct && !b.add) || b.canvas_blend) && software_blend_direct(b, a, c)) return true;
    if (textured && software_scaled(b, a, c)) return true;
    SdlVert top_right = a, bottom_left = a;
    top_right.x = c.x;
    top_right.u = c.u;
    bottom_left.y = c.y;
    bottom_left.v = c.v;
    int base = int(b.out.size());
    b.out.push_back(a);
    b.out.push_back(top_right);
    b.out.push_back(c);
    b.out.push_back(bottom_left);
    b.idx.insert(b.idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    return true;
}

// The screen's pixels when this renderer may blend into them itself: the
// software renderer drawing into its ARGB frame (headless, or a window
// without a GPU).
SDL_Surface* SdlRenderer::direct_screen() const {
    if (!software_ || target_) return nullptr;
    return surface_;
}

// An unscaled rectangle of a picture, drawn at full colour and opacity onto
// the screen, blended by blend_argb: the same pixels SDL's blit gives, four at
// a time. The corners (after the crop and the texel snap) must sit on whole
// pixels and texels one to one; false leaves the drawing to SDL.
bool SdlRenderer::software_blend_direct(Batch& b, const SdlVert& a, const SdlVert& c) {
    const SDL_Color& col = a.c;
    if (col.r != 255 || col.g != 255 || col.b != 255 || col.a != 255) return false;
    // Only exact whole pixels: SDL's own rounding of anything else is not ours to guess.
    auto whole = [](float v, int& out) {
        if (v != std::floor(v) || std::fabs(v) > 1e6f) return false;
        out = int(v);
        return true;
    };
    // SDL takes the texel a coordinate falls in; the snap put each just past its texel.
    auto texel = [](float t, int size) { return int(t * float(size)); };
    int x0, y0, x1, y1;
    if (!whole(a.x, x0) || !whole(a.y, y0) || !whole(c.x, x1) || !whole(c.y, y1)) return false;
    int u0 = texel(a.u, b.tex_w), v0 = texel(a.v, b.tex_h), u1 = texel(c.u, b.tex_w), v1 = texel(c.v, b.tex_h);
    if (x1 - x0 != u1 - u0 || y1 - y0 != v1 - v0 || x1 <= x0 || y1 <= y0) return false;
    SDL_Surface* screen = direct_screen();
    // Clip to the screen (or the box this frame redraws), moving the texels with the pixels.
    const PixelBox clip = clipping_ ? clip_ : PixelBox{0, 0, screen->w, screen->h};
    if (x0 < clip.x0) { u0 += clip.x0 - x0; x0 = clip.x0; }
    if (y0 < clip.y0) { v0 += clip.y0 - y0; y0 = clip.y0; }
    x1 = std::min(x1, clip.x1);
    y1 = std::min(y1, clip.y1);
    if (x1 <= x0 || y1 <= y0) return true;  // off the screen

    SDL_Texture* t = b.tex->tex_;
    void* pixels = nullptr;
    int pitch = 0;
    // What is queued so far lands first, so the order of drawing holds.
    flush_batch(b, t);
    SDL_RenderFlush(renderer_);
    if (b.tex->is_target()) return canvas_blend_direct(*b.tex, u0, v0, x0, y0, x1 - x0, y1 - y0);
    if (SDL_LockTexture(t, nullptr, &pixels, &pitch) != 0) return false;
    if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) != 0) {
        SDL_UnlockTexture(t);
        return false;
    }
    const auto* src = static_cast<const uint8_t*>(pixels) + size_t(v0) * size_t(pitch) + size_t(u0) * 4;
    auto* dst = static_cast<uint8_t*>(screen->pixels) + size_t(y0) * size_t(screen->pitch) + size_t(x0) * 4;
    if (b.tex->opaque_) {  // blending opaque texels gives the texels: a copy
        for (int y = y0; y < y1; ++y, src += pitch, dst += screen->pitch) std::memcpy(dst, src, size_t(x1 - x0) * 4);
    } else {
        blend_argb(reinterpret_cast<const uint32_t*>(src), pitch, reinterpret_cast<uint32_t*>(dst), screen->pitch,
                   x1 - x0, y1 - y0);
    }
    if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
    SDL_UnlockTexture(t);
    return true;
}

}  // namespace eng::platform
