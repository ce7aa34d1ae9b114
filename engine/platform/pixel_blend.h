#pragma once
// Straight-alpha blending of ARGB8888 pixels onto ARGB8888, giving exactly
// the pixels SDL's software blitter gives for an unscaled, unmodulated blend,
// four pixels at a time. SDL's own loop takes one pixel at a time, and a
// full-screen half-transparent layer is then a third of a frame's budget.
#include <cstdint>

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

}  // namespace eng::platform
