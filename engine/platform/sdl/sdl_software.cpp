// The software renderer's workarounds. SDL's software renderer is what a
// headless run and a machine without a GPU draw with; it has fast paths and
// faults of its own that the accelerated renderers do not share.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/platform/sdl/pixel_blend.h"
#include "engine/platform/sdl/sdl_draw.h"
#include "engine/platform/sdl/sdl_renderer.h"

namespace eng::platform {
namespace {

// SDL's software triangle blitter works in 32-bit integers: texel coordinate
// times twice the triangle's fixed-point area overflows for big triangles and
// it then reads outside the texture. Big triangles are cut until the product
// stays well inside.
constexpr double kMaxTexelTimesArea = double(1 << 30);

float tri_area_px(const SdlVert& a, const SdlVert& b, const SdlVert& c) {
    return std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
}

SdlVert mid(const SdlVert& a, const SdlVert& b) {
    auto m8 = [](uint8_t p, uint8_t q) { return uint8_t((int(p) + int(q) + 1) / 2); };
    return {(a.x + b.x) / 2, (a.y + b.y) / 2,
            {m8(a.c.r, b.c.r), m8(a.c.g, b.c.g), m8(a.c.b, b.c.b), m8(a.c.a, b.c.a)},
            (a.u + b.u) / 2, (a.v + b.v) / 2};
}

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

bool same_color(const SDL_Color& a, const SDL_Color& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

}  // namespace


// The software blitter has fast paths only between like formats, and the
// screen and canvases are ARGB: convert once here rather than every blit.
std::shared_ptr<Texture> SdlRenderer::software_texture(SDL_Surface* s) {
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!c) return nullptr;
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, c);
    if (!t) {
        SDL_FreeSurface(c);
        return nullptr;
    }
    prepare(t);
    auto tex = wrap(t, false);
    SDL_LockSurface(c);
    set_visible(*static_cast<SdlTexture*>(tex.get()),
                measure_visible(static_cast<const uint8_t*>(c->pixels), c->w, c->h, size_t(c->pitch),
                                PixelOrder::Argb));
    SDL_UnlockSurface(c);
    SDL_FreeSurface(c);
    return tex;
}

// Without a GPU a screen-size texture is 3 MB of memory: fresh from the
// system that costs about 2 ms of page faults on the frame that makes it, and
// giving it back a millisecond more. A few dropped ones are kept for the next
// pictures or canvases of that size (every full-screen layer), which
// overwrite or clear them whole.
constexpr size_t kMaxSpareTextures = 2;

bool SdlRenderer::spare_size(int w, int h) const {
    return software_ && w == int(points_.w) && h == int(points_.h);
}

void SdlRenderer::release(SDL_Texture* t, bool spare_ok, bool target) {
    if (spare_ok && spare_.size() < kMaxSpareTextures) spare_.push_back({t, target});
    else SDL_DestroyTexture(t);
}

SDL_Texture* SdlRenderer::new_texture(int w, int h, bool target) {
    if (spare_size(w, h))
        for (auto it = spare_.begin(); it != spare_.end(); ++it)
            if (it->target == target) {
                SDL_Texture* t = it->tex;
                spare_.erase(it);
                return t;
            }
    return SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                             target ? SDL_TEXTUREACCESS_TARGET : SDL_TEXTUREACCESS_STREAMING, w, h);
}

std::shared_ptr<Texture> SdlRenderer::software_streaming(
    int w, int h, const std::function<VisibleBox(uint8_t* rows, size_t pitch)>& fill) {
    SDL_Texture* t = new_texture(w, h, false);
    if (!t) return nullptr;
    void* dst = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(t, nullptr, &dst, &pitch) != 0) {
        SDL_DestroyTexture(t);
        return nullptr;
    }
    const VisibleBox box = fill(static_cast<uint8_t*>(dst), size_t(pitch));
    SDL_UnlockTexture(t);
    prepare(t);
    auto tex = wrap(t, false);
    auto& st = *static_cast<SdlTexture*>(tex.get());
    set_visible(st, box);
    st.spare_ok_ = spare_size(w, h);
    return tex;
}

// Decoded pixels straight into the texture's ARGB: far cheaper than
// converting to a surface and copying that into the texture.
std::shared_ptr<Texture> SdlRenderer::software_texture_rgba(int w, int h, const uint8_t* rgba) {
    return software_streaming(w, h, [&](uint8_t* rows, size_t pitch) {
        for (int y = 0; y < h; ++y) rgba_to_argb(rgba + size_t(y) * size_t(w) * 4, rows + size_t(y) * pitch, w);
        return measure_visible(rows, w, h, pitch, PixelOrder::Argb);
    });
}

// Converted and measured where it was decoded: on the frame, only a copy.
std::shared_ptr<Texture> SdlRenderer::software_texture_prepared(const PreparedImage& img) {
    const int w = img.width, h = img.height;
    const size_t row = size_t(w) * 4;
    if (w <= 0 || h <= 0 || img.pixels.size() < row * size_t(h)) return nullptr;
    return software_streaming(w, h, [&](uint8_t* rows, size_t pitch) {
        if (pitch == row) std::memcpy(rows, img.pixels.data(), row * size_t(h));
        else
            for (int y = 0; y < h; ++y) std::memcpy(rows + size_t(y) * pitch, img.pixels.data() + size_t(y) * row, row);
        return img.measured ? img.visible : measure_visible(rows, w, h, pitch, PixelOrder::Argb);
    });
}

// Most of the game's full-screen layers are transparent but for a patch; without
// a GPU, blitting only the box that holds visible pixels is what keeps frames cheap.
void SdlRenderer::set_visible(SdlTexture& st, const VisibleBox& box) {
    st.vis_x0_ = box.x0;
    st.vis_y0_ = box.y0;
    st.vis_x1_ = box.x1;
    st.vis_y1_ = box.y1;
    st.opaque_ = box.opaque;
}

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
    if (textured && b.direct && !b.add && software_blend_direct(b, a, c)) return true;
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
    SDL_Surface* screen = b.direct;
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
    if (SDL_LockTexture(t, nullptr, &pixels, &pitch) != 0) return false;
    if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) != 0) {
        SDL_UnlockTexture(t);
        return false;
    }
    const auto* src = static_cast<const uint8_t*>(pixels) + size_t(v0) * size_t(pitch) + size_t(u0) * 4;
    auto* dst = static_cast<uint8_t*>(screen->pixels) + size_t(y0) * size_t(screen->pitch) + size_t(x0) * 4;
    blend_argb(reinterpret_cast<const uint32_t*>(src), pitch, reinterpret_cast<uint32_t*>(dst), screen->pitch,
               x1 - x0, y1 - y0);
    if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
    SDL_UnlockTexture(t);
    return true;
}

// Particles: many small turned, tinted pictures. SDL's triangle filler sets
// up every pixel on a slow generic path (about 5 us for a 14-pixel quad);
// draw_turned_quad samples the same nearest texels straight into the screen.
// Only for parallelograms of one colour, small enough that the scratch canvas
// would not pay; false leaves the quad to the other paths.
bool SdlRenderer::software_turned_quad(Batch& b, int ia, int ib, int ic, int id) {
    constexpr float kMaxArea = 64 * 64;
    const SdlVert* p[4] = {&b.in[size_t(ia)], &b.in[size_t(ib)], &b.in[size_t(ic)], &b.in[size_t(id)]};
    for (int k = 1; k < 4; ++k)
        if (!same_color(p[k]->c, p[0]->c)) return false;
    // p2 must be p1 + p3 - p0, in place and in the picture, within a hair.
    auto off = [](float a, float b) { return std::fabs(a - b) > 1e-3f; };
    if (off(p[2]->x, p[1]->x + p[3]->x - p[0]->x) || off(p[2]->y, p[1]->y + p[3]->y - p[0]->y) ||
        off(p[2]->u, p[1]->u + p[3]->u - p[0]->u) || off(p[2]->v, p[1]->v + p[3]->v - p[0]->v))
        return false;
    const float area = std::fabs((p[1]->x - p[0]->x) * (p[3]->y - p[0]->y) - (p[1]->y - p[0]->y) * (p[3]->x - p[0]->x));
    if (area > kMaxArea || b.tex_w <= 0 || b.tex_h <= 0) return false;
    TurnedQuad q;
    for (int k = 0; k < 3; ++k) {
        const SdlVert& v = *p[k == 2 ? 3 : k];
        q.x[k] = v.x;
        q.y[k] = v.y;
        q.u[k] = v.u;
        q.v[k] = v.v;
    }
    const SDL_Color& c = p[0]->c;
    q.tint = uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
    q.add = b.add;
    SDL_Texture* t = b.tex->tex_;
    flush_batch(b, t);
    SDL_RenderFlush(renderer_);
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(t, nullptr, &pixels, &pitch) != 0) return false;
    SDL_Surface* screen = b.direct;
    if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) != 0) {
        SDL_UnlockTexture(t);
        return false;
    }
    const PixelBox clip = clipping_ ? clip_ : PixelBox{0, 0, screen->w, screen->h};
    draw_turned_quad(q, static_cast<const uint32_t*>(pixels), pitch, b.tex_w, b.tex_h,
                     static_cast<uint32_t*>(screen->pixels), screen->pitch, clip.x0, clip.y0, clip.x1, clip.y1);
    if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
    SDL_UnlockTexture(t);
    return true;
}

// The triangle filler blends pixel by pixel on a slow generic path, but copies
// fast. A big rotated quad is copied into a transparent scratch canvas at the
// same place within its pixel, then that box is blended on in one blit: the
// same pixels as blending the triangles directly, at a fraction of the cost.
// False when the quad is too small to pay for the detour.
bool SdlRenderer::software_scratch_quad(Batch& b, int ia, int ib, int ic, int id) {
    constexpr int kMinArea = 64 * 64;
    const SdlVert* p[4] = {&b.in[size_t(ia)], &b.in[size_t(ib)], &b.in[size_t(ic)], &b.in[size_t(id)]};
    float x0 = p[0]->x, x1 = x0, y0 = p[0]->y, y1 = y0;
    for (const SdlVert* c : p) {
        x0 = std::min(x0, c->x);
        x1 = std::max(x1, c->x);
        y0 = std::min(y0, c->y);
        y1 = std::max(y1, c->y);
    }
    const int tw = target_ ? target_->width : int(points_.w), th = target_ ? target_->height : int(points_.h);
    const int bx = std::max(0, int(std::floor(x0))), by = std::max(0, int(std::floor(y0)));
    const int bw = std::min(tw, int(std::ceil(x1)) + 1) - bx, bh = std::min(th, int(std::ceil(y1)) + 1) - by;
    if (bw <= 0 || bh <= 0) return true;  // off the target
    if (bw * bh < kMinArea) return false;
    if (!scratch_ || scratch_->width < bw || scratch_->height < bh) {
        scratch_.reset();
        scratch_ = create_target(std::max(bw, tw), std::max(bh, th));
        if (!scratch_) return false;
    }
    SDL_Texture* t = b.tex->tex_;
    flush_batch(b, t);
    Texture* old = set_target(scratch_.get());
    SDL_BlendMode draw_was = SDL_BLENDMODE_BLEND, tex_was = SDL_BLENDMODE_BLEND;
    SDL_GetRenderDrawBlendMode(renderer_, &draw_was);
    SDL_GetTextureBlendMode(t, &tex_was);
    const SDL_Rect box{0, 0, bw, bh};
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderFillRect(renderer_, &box);
    SdlVert q[4];
    for (int k = 0; k < 4; ++k) {
        q[k] = *p[k];
        q[k].x -= float(bx);
        q[k].y -= float(by);
    }
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    software_triangle(b, q[0], q[1], q[2], true, 0);
    software_triangle(b, q[0], q[2], q[3], true, 0);
    flush_batch(b, t);
    set_target(old);
    SDL_SetTextureBlendMode(t, tex_was);
    SDL_SetRenderDrawBlendMode(renderer_, draw_was);
    SDL_Texture* sc = static_cast<SdlTexture*>(scratch_.get())->tex_;
    SDL_SetTextureBlendMode(sc, SDL_BLENDMODE_BLEND);
    const SDL_Rect dst{bx, by, bw, bh};
    SDL_RenderCopy(renderer_, sc, &box, &dst);
    return true;
}

// Triangles get vertices of their own, so SDL never pairs two of them into a
// rectangle it would draw wrongly; textured ones stay half a texel inside the
// picture and are cut small enough for the software blitter.
void SdlRenderer::software_triangle(Batch& b, const SdlVert& a, const SdlVert& c1, const SdlVert& c2,
                                    bool textured, int depth) {
    if (textured && depth < 10) {
        double texel = double(std::max(b.tex_w, b.tex_h) + 1);
        double area_fp = 8.0 * tri_area_px(a, c1, c2) * b.pixel_scale * b.pixel_scale;
        if (texel * area_fp > kMaxTexelTimesArea) {
            SdlVert m01 = mid(a, c1), m12 = mid(c1, c2), m20 = mid(c2, a);
            software_triangle(b, a, m01, m20, true, depth + 1);
            software_triangle(b, m01, c1, m12, true, depth + 1);
            software_triangle(b, m20, m12, c2, true, depth + 1);
            software_triangle(b, m01, m12, m20, true, depth + 1);
            return;
        }
    }
    SdlVert q[3] = {a, c1, c2};
    if (textured && b.tex_w > 0 && b.tex_h > 0) {
        const float iu = 0.5f / b.tex_w, iv = 0.5f / b.tex_h;
        for (auto& p : q) {
            p.u = std::clamp(p.u, iu, 1.0f - iu);
            p.v = std::clamp(p.v, iv, 1.0f - iv);
        }
    }
    b.emit_triangle(q[0], q[1], q[2]);
}

}  // namespace eng::platform
