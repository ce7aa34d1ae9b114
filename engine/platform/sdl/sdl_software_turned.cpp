// The software renderer's turned pictures: small ones sampled by our own
// code, big ones through a scratch canvas, the rest as triangles cut small
// enough for SDL's filler.
#include <algorithm>
#include <cmath>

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

// Smaller turned pictures are drawn straight by the filler: the canvas would not pay.
constexpr int kScratchMinArea = 64 * 64;

float tri_area_px(const SdlVert& a, const SdlVert& b, const SdlVert& c) {
    return std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
}

SdlVert mid(const SdlVert& a, const SdlVert& b) {
    auto m8 = [](uint8_t p, uint8_t q) { return uint8_t((int(p) + int(q) + 1) / 2); };
    return {(a.x + b.x) / 2, (a.y + b.y) / 2,
            {m8(a.c.r, b.c.r), m8(a.c.g, b.c.g), m8(a.c.b, b.c.b), m8(a.c.a, b.c.a)},
            (a.u + b.u) / 2, (a.v + b.v) / 2};
}

// A quad as the scratch canvas at (bx, by) is given it: its corners moved by
// the canvas's place, its texture coordinates half a texel inside the picture
// (software_triangle).
FilledQuad in_canvas(const SdlVert* const* p, int bx, int by, int tw, int th) {
    FilledQuad q;
    const float iu = 0.5f / float(tw), iv = 0.5f / float(th);
    for (int k = 0; k < 4; ++k) {
        q.x[k] = p[k]->x - float(bx);
        q.y[k] = p[k]->y - float(by);
        q.u[k] = std::clamp(p[k]->u, iu, 1.0f - iu);
        q.v[k] = std::clamp(p[k]->v, iv, 1.0f - iv);
    }
    return q;
}

// The quads software_turned_quad samples: parallelograms (p2 = p1 + p3 - p0,
// in place and in the picture, within a hair) of at most 64 x 64 pixels.
bool small_parallelogram(const SdlVert* const* p) {
    constexpr float kMaxArea = 64 * 64;
    auto off = [](float a, float b) { return std::fabs(a - b) > 1e-3f; };
    if (off(p[2]->x, p[1]->x + p[3]->x - p[0]->x) || off(p[2]->y, p[1]->y + p[3]->y - p[0]->y) ||
        off(p[2]->u, p[1]->u + p[3]->u - p[0]->u) || off(p[2]->v, p[1]->v + p[3]->v - p[0]->v))
        return false;
    const float area = std::fabs((p[1]->x - p[0]->x) * (p[3]->y - p[0]->y) - (p[1]->y - p[0]->y) * (p[3]->x - p[0]->x));
    return area <= kMaxArea;
}

}  // namespace

// Particles: many small turned, tinted pictures. SDL's triangle filler sets
// up every pixel on a slow generic path (about 5 us for a 14-pixel quad);
// draw_turned_quad samples the same nearest texels straight into the screen.
// Only for parallelograms of one colour, small enough that the scratch canvas
// would not pay; false leaves the quad to the other paths.
bool SdlRenderer::software_turned_quad(Batch& b, int ia, int ib, int ic, int id) {
    const SdlVert* p[4] = {&b.in[size_t(ia)], &b.in[size_t(ib)], &b.in[size_t(ic)], &b.in[size_t(id)]};
    for (int k = 1; k < 4; ++k)
        if (!same_color(p[k]->c, p[0]->c)) return false;
    if (!small_parallelogram(p) || b.tex_w <= 0 || b.tex_h <= 0) return false;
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
    SDL_Surface* screen = b.direct;
    const PixelBox clip = clipping_ ? clip_ : PixelBox{0, 0, screen->w, screen->h};
    return draw_locked(b, [&](const uint32_t* tex, int pitch) {
        draw_turned_quad(q, tex, pitch, b.tex_w, b.tex_h, static_cast<uint32_t*>(screen->pixels), screen->pitch,
                         clip.x0, clip.y0, clip.x1, clip.y1);
        return true;
    });
}

// Draws by `draw` with the picture's texels and the screen's pixels at hand,
// after what is queued so far (so the order of drawing holds); false when
// either cannot be had or `draw` gives false.
bool SdlRenderer::draw_locked(Batch& b, const std::function<bool(const uint32_t* tex, int pitch)>& draw) {
    SDL_Texture* t = b.tex->tex_;
    SDL_Surface* screen = b.direct;
    flush_batch(b, t);
    SDL_RenderFlush(renderer_);
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(t, nullptr, &pixels, &pitch) != 0) return false;
    if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) != 0) {
        SDL_UnlockTexture(t);
        return false;
    }
    const bool drawn = draw(static_cast<const uint32_t*>(pixels), pitch);
    if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
    SDL_UnlockTexture(t);
    return drawn;
}

// The box of the target a quad's scratch copy covers: whole pixels round its
// corners, cut to the target.
void SdlRenderer::scratch_box(float ax, float ay, float bx_, float by_, float cx, float cy, float dx, float dy, int& bx,
                              int& by, int& bw, int& bh) const {
    const float x0 = std::min({ax, bx_, cx, dx}), x1 = std::max({ax, bx_, cx, dx});
    const float y0 = std::min({ay, by_, cy, dy}), y1 = std::max({ay, by_, cy, dy});
    const int tw = target_ ? target_->width : int(points_.w), th = target_ ? target_->height : int(points_.h);
    bx = std::max(0, int(std::floor(x0)));
    by = std::max(0, int(std::floor(y0)));
    bw = std::min(tw, int(std::ceil(x1)) + 1) - bx;
    bh = std::min(th, int(std::ceil(y1)) + 1) - by;
}

// Whether a screen quad too big for software_turned_quad is drawn by
// software_filled_quad (the same pixels whatever the clip), as
// software_triangles would choose: a turned quad of an opaque white, blended,
// from a picture that can be read, big enough for the scratch canvas and
// small enough for the filler to take its triangles uncut, worked out from
// the same floats. `key`, when given, gets
// what decides its pixels.
bool SdlRenderer::filled_quad_exact(const SdlTexture* st, BlendFunc blend, const Vertex* v, const int* q,
                                    FilledKey* key) const {
    if (!software_ || target_ || !st || st->is_target()) return false;
    // What draw_now turns into plain blending (not erased, added, copied or multiplied).
    using namespace gl;
    if ((blend.src == ZERO && blend.dst == ZERO) || blend.dst == ONE || (blend.src == ONE && blend.dst == ZERO) ||
        (blend.src == DST_COLOR && blend.dst == ZERO) || (blend.src == ZERO && blend.dst == SRC_COLOR))
        return false;
    if (q[1] == q[0] || q[5] == q[0] || q[1] == q[2] || q[5] == q[2] || q[1] == q[5]) return false;
    const int k[4] = {q[0], q[1], q[2], q[5]};
    for (int i : k) {
        const Color4& c = v[i].color;
        if (c.r != 255 || c.g != 255 || c.b != 255 || c.a != 255) return false;
    }
    Uint32 format = 0;
    int access = 0, tw = 0, th = 0;
    if (SDL_QueryTexture(st->tex_, &format, &access, &tw, &th) != 0 || access != SDL_TEXTUREACCESS_STREAMING ||
        format != SDL_PIXELFORMAT_ARGB8888 || tw <= 0 || th <= 0)
        return false;
    // The corners as map_vertices gives them to software_triangles.
    const float h = points_.h;
    SdlVert c[4];
    const SdlVert* p[4];
    for (int i = 0; i < 4; ++i) {
        const Vertex& s = v[k[i]];
        c[i] = {s.pos.x, h - s.pos.y, {}, std::clamp(s.uv.x, 0.0f, 1.0f), std::clamp(s.uv.y, 0.0f, 1.0f)};
        p[i] = &c[i];
    }
    if (small_parallelogram(p)) return false;  // software_turned_quad's
    int bx, by, bw, bh;
    scratch_box(c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y, c[3].x, c[3].y, bx, by, bw, bh);
    if (bw <= 0 || bh <= 0) {  // nothing drawn
        if (key) *key = {};
        return true;
    }
    if (bw * bh < kScratchMinArea) return false;
    const FilledQuad fq = in_canvas(p, bx, by, tw, th);
    if (!filled_quad_drawable(fq, tw, th)) return false;
    if (key) {
        key->quad = filled_quad_key(fq, tw, th);
        key->box = {bx, by, bx + bw, by + bh};
    }
    return true;
}

// The triangle filler blends pixel by pixel on a slow generic path, but copies
// fast. A big rotated quad is copied into a transparent scratch canvas at the
// same place within its pixel, then that box is blended on in one pass: the
// same pixels as blending the triangles directly, at a fraction of the cost.
// False when the quad is too small to pay for the detour.
bool SdlRenderer::software_scratch_quad(Batch& b, int ia, int ib, int ic, int id) {
    const SdlVert* p[4] = {&b.in[size_t(ia)], &b.in[size_t(ib)], &b.in[size_t(ic)], &b.in[size_t(id)]};
    int bx, by, bw, bh;
    scratch_box(p[0]->x, p[0]->y, p[1]->x, p[1]->y, p[2]->x, p[2]->y, p[3]->x, p[3]->y, bx, by, bw, bh);
    if (bw <= 0 || bh <= 0) return true;  // off the target
    if (bw * bh < kScratchMinArea) return false;
    if (software_filled_quad(b, p, bx, by, bw, bh)) return true;
    const int tw = target_ ? target_->width : int(points_.w), th = target_ ? target_->height : int(points_.h);
    if (!scratch_ || scratch_->width < bw || scratch_->height < bh) {
        scratch_.reset();
        scratch_ = create_target(std::max(bw, tw), std::max(bh, th));
        if (!scratch_) return false;
    }
    SDL_Texture* t = b.tex->tex_;
    flush_batch(b, t);
    SDL_Surface* screen = direct_screen();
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
    // Onto the screen, the box is read back and blended by blend_argb (SDL's
    // pixels, four at a time; SDL's own blit takes one at a time), only where
    // this frame redraws.
    const PixelBox clip = clipping_ ? clip_ : screen_box();
    const PixelBox on{std::max(bx, clip.x0), std::max(by, clip.y0), std::min(bx + bw, clip.x1), std::min(by + bh, clip.y1)};
    bool blended = false;
    if (screen && !on.empty()) {
        const int w = on.x1 - on.x0, h = on.y1 - on.y0;
        scratch_px_.resize(size_t(w) * size_t(h));
        const SDL_Rect from{on.x0 - bx, on.y0 - by, w, h};
        blended = SDL_RenderReadPixels(renderer_, &from, SDL_PIXELFORMAT_ARGB8888, scratch_px_.data(), w * 4) == 0;
    }
    set_target(old);
    SDL_SetTextureBlendMode(t, tex_was);
    SDL_SetRenderDrawBlendMode(renderer_, draw_was);
    if (screen && on.empty()) return true;  // nothing of it where this frame draws
    if (blended) {
        SDL_RenderFlush(renderer_);
        if (!SDL_MUSTLOCK(screen) || SDL_LockSurface(screen) == 0) {
            const int w = on.x1 - on.x0, h = on.y1 - on.y0;
            auto* dst = static_cast<uint8_t*>(screen->pixels) + size_t(on.y0) * size_t(screen->pitch) + size_t(on.x0) * 4;
            blend_argb(scratch_px_.data(), w * 4, reinterpret_cast<uint32_t*>(dst), screen->pitch, w, h);
            if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
            return true;
        }
    }
    SDL_Texture* sc = static_cast<SdlTexture*>(scratch_.get())->tex_;
    SDL_SetTextureBlendMode(sc, SDL_BLENDMODE_BLEND);
    const SDL_Rect dst{bx, by, bw, bh};
    SDL_RenderCopy(renderer_, sc, &box, &dst);
    return true;
}

// An opaque white picture onto the screen: the scratch canvas's pixels
// worked out straight into the frame (blend_filled_quad), only where this
// frame redraws. False leaves it to the canvas.
bool SdlRenderer::software_filled_quad(Batch& b, const SdlVert* const* p, int bx, int by, int bw, int bh) {
    if (!b.direct || b.add || b.pixel_scale != 1 || b.tex_w <= 0 || b.tex_h <= 0) return false;
    for (int k = 0; k < 4; ++k)
        if (p[k]->c.r != 255 || p[k]->c.g != 255 || p[k]->c.b != 255 || p[k]->c.a != 255) return false;
    const FilledQuad q = in_canvas(p, bx, by, b.tex_w, b.tex_h);
    if (!filled_quad_drawable(q, b.tex_w, b.tex_h)) return false;
    SDL_Surface* screen = b.direct;
    const PixelBox clip = clipping_ ? clip_ : PixelBox{0, 0, screen->w, screen->h};
    const PixelBox on{std::max(bx, clip.x0), std::max(by, clip.y0), std::min(bx + bw, clip.x1), std::min(by + bh, clip.y1)};
    return draw_locked(b, [&](const uint32_t* tex, int pitch) {
        return on.empty() || blend_filled_quad(q, tex, pitch, b.tex_w, b.tex_h, static_cast<uint32_t*>(screen->pixels),
                                               screen->pitch, bx, by, on.x0, on.y0, on.x1, on.y1, keep(b.tex));
    });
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
