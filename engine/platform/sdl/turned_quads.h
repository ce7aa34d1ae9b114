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

// Where one quad's rows lie, worked out once a quad: s runs along p0 -> p1
// and t along p0 -> p3, each 0..1 over the quad, at pixel centres.
struct Spans {
    float sdx, sdy, tdx, tdy;  // s and t a pixel to the right, a pixel down
    float px0, y0;             // the box's first pixel centre less p0's x; p0's y
    int xs_box, xe_box;        // the quad's columns, a pixel of slack each way
    // Where s (and t) = a * px + b * py lies in [0, 1) along a row: px in
    // [base + lo, base + hi) with base = k * py - px0, one pixel of slack each way.
    struct Bound {
        bool steps;  // changes along a row (a is not 0)
        float k, lo, hi, b;
    } bounds[2];
    float u0, us, ut, v0, vs, vt;  // texels at p0, per unit of s and of t
    int32_t du, dv;                // texels from one pixel to the next, 16.16
    int clip_x0, clip_x1;
};

// Rows [y0, y1) of the quad, those with pixels to draw, into `out`: how many.
// The same rows whichever does it.
int spans_plain(const Spans& sp, int y0, int y1, Row* out);
int spans_avx2(const Spans& sp, int y0, int y1, Row* out);

void rows_plain(const Quad& q, const Row* rows, int n);
// Blended quads only; the wide loops leave added ones to rows_plain.
void rows_sse2(const Quad& q, const Row* rows, int n);
void rows_avx2(const Quad& q, const Row* rows, int n);
// Whether this build (and this CPU) has the loop at all.
bool sse2_runs();
bool avx2_runs();

// blend_argb's row eight pixels at a time, as far as whole eights reach:
// the pixels done.
int blend_row_avx2(const uint32_t* s, uint32_t* d, int w);
// blend_tinted's the same way.
int blend_tinted_row_avx2(const uint32_t* s, uint32_t* d, int w, uint32_t r, uint32_t g, uint32_t b, uint32_t a);
// Whether blend_argb and blend_tinted take them: the CPU has AVX2 and no narrower loop was asked for.
bool blend_wide();

}  // namespace eng::platform::quads
