#pragma once
// Inside draw_turned_quad: the rows it works out from the quad's corners, and
// the pixel loops (one per instruction set) that fill them.
#include <cstddef>
#include <cstdint>

namespace eng::platform::quads {

// Pixels [x0, x1) of row y, already cut to the clip; (u, v) the texel of x0 in
// 16.16 fixed point.
struct Row {
    int y, x0, x1;
    int32_t u, v;
};

// What every row of one quad shares.
struct Quad {
    const uint8_t* tex;
    size_t tex_pitch;  // bytes, a multiple of 4
    int tw, th;
    int32_t du, dv;  // texel steps from one pixel to the next
    uint32_t tint;   // ARGB
    bool add;
    uint8_t* dst;
    size_t dst_pitch;
    // Texel indices fit 16-bit lanes: the wide loops take only these.
    bool small() const { return tex_pitch / 4 < 32768 && tw < 32768 && th < 32768; }
};

void rows_plain(const Quad& q, const Row* rows, int n);
// Blended quads only; the wide loops leave added ones to rows_plain.
void rows_sse2(const Quad& q, const Row* rows, int n);
void rows_avx2(const Quad& q, const Row* rows, int n);
// Whether this build (and this CPU) has the loop at all.
bool sse2_runs();
bool avx2_runs();

}  // namespace eng::platform::quads
