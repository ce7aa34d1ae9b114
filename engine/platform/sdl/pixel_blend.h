#pragma once
// Straight-alpha blending of ARGB8888 pixels onto ARGB8888, giving exactly
// the pixels SDL's software blitter gives for an unscaled, unmodulated blend,
// four pixels at a time. SDL's own loop takes one pixel at a time, and a
// full-screen half-transparent layer is then a third of a frame's budget.
#include <cstdint>

#include "engine/platform/sdl/pixel_cache.h"

namespace eng::platform {

// Blends a `w` x `h` block of `src` (rows `src_pitch` bytes apart) onto `dst`.
void blend_argb(const uint32_t* src, int src_pitch, uint32_t* dst, int dst_pitch, int w, int h);

// One pixel, the reference the block version must match: for 0 < a < 255 each
// channel is (s * a >> 8) + (d * (255 - a) >> 8), alpha counting the source as 255.
inline uint32_t blend_argb_pixel(uint32_t s, uint32_t d) {
    const uint32_t a = s >> 24;
    if (a == 0) return d;
    if (a == 255) return s;
    s |= 0xff000000u;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t sc = (s >> shift) & 255, dc = (d >> shift) & 255;
        out |= (((sc * a) >> 8) + ((dc * (255 - a)) >> 8)) << shift;
    }
    return out;
}

// x / 255 rounded down, exactly, for x up to 255 * 255.
inline uint32_t div255(uint32_t x) { return (x + 1 + ((x + 1) >> 8)) >> 8; }

// Blends `src` onto `dst` as blend_argb does, every texel first modulated by
// the colour (r, g, b) and opacity `a`: what SDL's blit of a tinted or fading
// surface gives, four pixels at a time.
void blend_tinted(const uint32_t* src, int src_pitch, uint32_t* dst, int dst_pitch, int w, int h, uint32_t r,
                  uint32_t g, uint32_t b, uint32_t a);

// One pixel of it: each channel and the alpha modulated (c * m / 255), the
// colour then weighted by that alpha, and the destination by what is left:
// d' = s' + d * (255 - a') / 255, the alpha channel too. Divisions round down.
inline uint32_t blend_tinted_pixel(uint32_t s, uint32_t d, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    const uint32_t sa = div255((s >> 24) * a);
    const uint32_t m[3] = {b, g, r};
    uint32_t out = (sa + div255((d >> 24) * (255 - sa))) << 24;
    for (int i = 0; i < 3; ++i) {
        const uint32_t sc = div255(div255(((s >> (8 * i)) & 255) * m[i]) * sa), dc = (d >> (8 * i)) & 255;
        out |= (sc + div255(dc * (255 - sa))) << (8 * i);
    }
    return out;
}

}  // namespace eng::platform

namespace eng::platform {

// A small turned, tinted picture: the parallelogram with corners p0, p1 and
// p3 (p2 = p1 + p3 - p0) in pixels of the target, y down, showing the texture
// coordinates (0..1) given at those corners. What SDL's triangle filler would
// draw, nearest texel at each pixel centre, without its per-pixel set-up.
struct TurnedQuad {
    float x[3], y[3];  // p0, p1, p3
    float u[3], v[3];
    uint32_t tint = 0xffffffffu;  // ARGB: modulates every texel
    bool add = false;             // added (SDL's additive mode) instead of blended
};

// Draws `q` from the ARGB texture `tex` onto the ARGB pixels `dst`, only
// into its pixels [x0, x1) x [y0, y1) (the same pixels there whatever the box).
void draw_turned_quad(const TurnedQuad& q, const uint32_t* tex, int tex_pitch, int tw, int th, uint32_t* dst,
                      int dst_pitch, int x0, int y0, int x1, int y1);

// A big turned picture as SDL's software triangle filler copies it, blended
// straight onto the target (as the scratch canvas's copy blended by
// blend_argb gave). The corners p0..p3, in pixels of a canvas whose pixel
// (0, 0) is the target's (ox, oy), y down, with texture coordinates already
// half a texel inside the picture; drawn as SDL draws the triangles
// (p0, p1, p2) then (p0, p2, p3), of one colour, opaque white. Only the
// target's pixels [x0, x1) x [y0, y1) are written, each the same whatever
// that box. False when the triangles are too big for SDL's filler to draw
// them uncut (see software_triangle), nothing then drawn.
struct FilledQuad {
    float x[4], y[4];
    float u[4], v[4];
};
// What decides a filled quad's pixels: each corner's whole pixel and texel,
// as the filler takes them. Two quads of one picture with the same key, at
// the same (ox, oy), draw the same pixels.
struct FilledQuadKey {
    int32_t at[16] = {};
    bool operator==(const FilledQuadKey& o) const {
        for (int i = 0; i < 16; ++i)
            if (at[i] != o.at[i]) return false;
        return true;
    }
};
FilledQuadKey filled_quad_key(const FilledQuad& q, int tw, int th);
// Whether blend_filled_quad draws `q` (false: too big for the filler uncut, or far off).
bool filled_quad_drawable(const FilledQuad& q, int tw, int th);
// With `keep`, a quad drawn again with the same key is blended from its
// texels as kept.
bool blend_filled_quad(const FilledQuad& q, const uint32_t* tex, int tex_pitch, int tw, int th, uint32_t* dst,
                       int dst_pitch, int ox, int oy, int x0, int y0, int x1, int y1, Keep keep = {});

// The pixel loops draw_turned_quad, blend_argb and blend_tinted may run:
// eight pixels at a time (where the CPU has AVX2), four (SSE2), one
// (draw_turned_quad only). All give the same pixels; by default it takes the
// fastest this CPU runs, and tests force each in turn.
enum class QuadLoop { best, avx2, sse2, plain };
bool quad_loop_available(QuadLoop loop);
// The loop from now on (`best` the default); gives back the one before.
QuadLoop use_quad_loop(QuadLoop loop);

}  // namespace eng::platform
