// Big turned pictures drawn as SDL's software triangle filler draws them, to
// the pixel, without its per-pixel divisions, its scratch canvas and the
// read-back. The filler's rule, as measured against its output over random
// triangles (tests/pixel_blend_test.cpp holds the table):
// - a corner lands on the whole pixel its position truncates to, and on the
//   texel u * width truncates to; along each axis the corners on the largest
//   texel take the one before it (the filler spans one texel less);
// - positions count in half pixels; a pixel is inside when, at its centre,
//   every edge function is >= 0 after a top-left bias (-1 on edges that are
//   neither top nor left), within the corners' box, its last row and column
//   left out;
// - its texel is the corners' texels weighted by the unbiased edge
//   functions, the sums divided by twice the area, rounded down.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/platform/sdl/pixel_blend.h"

namespace eng::platform {
namespace {

using i64 = int64_t;

i64 floor_div(i64 a, i64 b) {  // b > 0
    const i64 q = a / b;
    return q * b > a ? q - 1 : q;
}

// The same, from a guess in doubles (a 64-bit division costs tens of cycles,
// several a row): exact below 2^53, the guess is off by one at most.
i64 floor_div(i64 a, i64 b, double inv_b) {
    i64 q = i64(std::floor(double(a) * inv_b));
    while (q * b > a) --q;
    while ((q + 1) * b <= a) ++q;
    return q;
}
i64 ceil_div(i64 a, i64 b, double inv_b) { return -floor_div(-a, b, inv_b); }

// The same limit software_triangle cuts triangles by.
constexpr double kMaxTexelTimesArea = double(1 << 30);

struct Triangle {
    i64 x[3], y[3];  // half pixels
    i64 s[3], t[3];  // texels
    i64 area = 0;    // twice the area, in half pixels squared; 0: nothing drawn
    bool cw = true;
    i64 bias[3] = {0, 0, 0};
    int bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;  // its pixels' box, [bx0, bx1) x [by0, by1)
    // Along a row: each edge function's step a pixel (and its inverse), and
    // the texel sums' steps as whole texels and remainders.
    i64 step[3] = {0, 0, 0};
    double inv_step[3] = {0, 0, 0}, inv_area = 0;
    i64 s_dq = 0, s_dr = 0, t_dq = 0, t_dr = 0;
};

// Edge function of edge a -> b at point (px, py), all in half pixels.
i64 edge(const Triangle& tr, int a, int b, i64 px, i64 py) {
    return (tr.x[b] - tr.x[a]) * (py - tr.y[a]) - (tr.y[b] - tr.y[a]) * (px - tr.x[a]);
}

Triangle set_up(const FilledQuadKey& key, const int (&k)[3]) {
    Triangle tr;
    for (int i = 0; i < 3; ++i) {
        const int32_t* c = key.at + 4 * k[i];
        tr.x[i] = i64(c[0]) * 2;
        tr.y[i] = i64(c[1]) * 2;
        tr.s[i] = c[2];
        tr.t[i] = c[3];
    }
    for (i64* c : {tr.s, tr.t}) {
        const i64 lo = std::min({c[0], c[1], c[2]}), hi = std::max({c[0], c[1], c[2]});
        if (hi > lo)
            for (int i = 0; i < 3; ++i)
                if (c[i] == hi) --c[i];
    }
    tr.bx0 = int(std::min({tr.x[0], tr.x[1], tr.x[2]}) / 2);
    tr.bx1 = int(std::max({tr.x[0], tr.x[1], tr.x[2]}) / 2);
    tr.by0 = int(std::min({tr.y[0], tr.y[1], tr.y[2]}) / 2);
    tr.by1 = int(std::max({tr.y[0], tr.y[1], tr.y[2]}) / 2);
    const i64 a = (tr.x[1] - tr.x[0]) * (tr.y[2] - tr.y[0]) - (tr.y[1] - tr.y[0]) * (tr.x[2] - tr.x[0]);
    tr.cw = a > 0;
    tr.area = a < 0 ? -a : a;
    // Top-left: on a clockwise (y down) triangle a top edge runs right, a left one up.
    auto top_left = [&](int p, int n) {
        if (tr.cw) return (tr.y[p] == tr.y[n] && tr.x[p] < tr.x[n]) || tr.y[n] < tr.y[p];
        return (tr.y[p] == tr.y[n] && tr.x[n] < tr.x[p]) || tr.y[p] < tr.y[n];
    };
    tr.bias[0] = top_left(1, 2) ? 0 : -1;
    tr.bias[1] = top_left(2, 0) ? 0 : -1;
    tr.bias[2] = top_left(0, 1) ? 0 : -1;
    if (tr.area == 0) return tr;
    static const int from[3] = {1, 2, 0}, to[3] = {2, 0, 1};
    const i64 sign = tr.cw ? 1 : -1;
    for (int i = 0; i < 3; ++i) {
        tr.step[i] = sign * -(tr.y[to[i]] - tr.y[from[i]]) * 2;
        tr.inv_step[i] = tr.step[i] ? 1.0 / double(tr.step[i] < 0 ? -tr.step[i] : tr.step[i]) : 0;
    }
    tr.inv_area = 1.0 / double(tr.area);
    auto steps = [&](const i64* c, i64& dq, i64& dr) {
        const i64 dn = tr.step[0] * (c[0] - c[2]) + tr.step[1] * (c[1] - c[2]);
        dq = floor_div(dn, tr.area);
        dr = dn - dq * tr.area;
    };
    steps(tr.s, tr.s_dq, tr.s_dr);
    steps(tr.t, tr.t_dq, tr.t_dr);
    return tr;
}

// Row y's pixels of the triangle inside [x0, x1), their texels written to
// row[x - base]; the span written, empty if none.
void fill_row(const Triangle& tr, int y, int x0, int x1, const uint32_t* tex, size_t pitch, int tw, int th,
              uint32_t* row, int base, int& lo, int& hi) {
    lo = hi = 0;
    if (tr.area == 0 || y < tr.by0 || y >= tr.by1) return;
    x0 = std::max(x0, tr.bx0);
    x1 = std::min(x1, tr.bx1);
    if (x1 <= x0) return;
    const i64 py = i64(y) * 2 + 1, sign = tr.cw ? 1 : -1;
    // Each edge function along the row: e(x) = at0 + step * x, x a pixel.
    i64 at0[3];
    static const int from[3] = {1, 2, 0}, to[3] = {2, 0, 1};
    const i64* step = tr.step;
    i64 first = x0, last = x1 - 1;
    for (int i = 0; i < 3; ++i) {
        at0[i] = sign * edge(tr, from[i], to[i], 1, py);
        const i64 c = at0[i] + tr.bias[i];
        if (step[i] == 0) {
            if (c < 0) return;
        } else if (step[i] > 0) {
            first = std::max(first, ceil_div(-c, step[i], tr.inv_step[i]));
        } else {
            last = std::min(last, floor_div(c, -step[i], tr.inv_step[i]));
        }
    }
    if (last < first) return;
    // Texel sums at the first pixel, stepped with their remainders.
    const i64 A = tr.area;
    auto sums = [&](const i64* c, i64& q, i64& r) {
        const i64 n = (at0[0] + step[0] * first) * (c[0] - c[2]) + (at0[1] + step[1] * first) * (c[1] - c[2]) + c[2] * A;
        q = floor_div(n, A, tr.inv_area);
        r = n - q * A;
    };
    i64 sq, sr, tq, tr_;
    const i64 sdq = tr.s_dq, sdr = tr.s_dr, tdq = tr.t_dq, tdr = tr.t_dr;
    sums(tr.s, sq, sr);
    sums(tr.t, tq, tr_);
    // The texels run straight along the row, so its two ends bound them all.
    const i64 n = last - first;
    auto at_end = [&](i64 q, i64 r, i64 dq, i64 dr) { return q + dq * n + floor_div(r + dr * n, A, tr.inv_area); };
    const i64 sl = at_end(sq, sr, sdq, sdr), tl = at_end(tq, tr_, tdq, tdr);
    uint32_t* out = row + (first - base);
    const auto* px = reinterpret_cast<const uint8_t*>(tex);
    if (std::min(sq, sl) < 0 || std::max(sq, sl) >= tw || std::min(tq, tl) < 0 || std::max(tq, tl) >= th) {
        for (i64 x = 0; x <= n; ++x) {  // not met yet: kept inside the picture
            const size_t tx = size_t(std::clamp<i64>(sq + sdq * x + floor_div(sr + sdr * x, A, tr.inv_area), 0, tw - 1));
            const size_t ty = size_t(std::clamp<i64>(tq + tdq * x + floor_div(tr_ + tdr * x, A, tr.inv_area), 0, th - 1));
            out[x] = *reinterpret_cast<const uint32_t*>(px + ty * pitch + tx * 4);
        }
    } else {
        const int32_t a = int32_t(A), s_dq = int32_t(sdq), s_dr = int32_t(sdr), t_dq = int32_t(tdq), t_dr = int32_t(tdr);
        int32_t s_q = int32_t(sq), s_r = int32_t(sr), t_q = int32_t(tq), t_r = int32_t(tr_);
        // Each remainder steps on by its own short chain (add, subtract, pick):
        // the carries into the texels hang off it.
        for (i64 x = 0; x <= n; ++x) {
            out[x] = *reinterpret_cast<const uint32_t*>(px + size_t(t_q) * pitch + size_t(s_q) * 4);
            s_r += s_dr;
            const int32_t s_over = s_r - a;
            s_q += s_dq + (s_over >= 0);
            s_r = s_over >= 0 ? s_over : s_r;
            t_r += t_dr;
            const int32_t t_over = t_r - a;
            t_q += t_dq + (t_over >= 0);
            t_r = t_over >= 0 ? t_over : t_r;
        }
    }
    lo = int(first);
    hi = int(last) + 1;
}

}  // namespace

FilledQuadKey filled_quad_key(const FilledQuad& q, int tw, int th) {
    FilledQuadKey key;
    for (int i = 0; i < 4; ++i) {
        key.at[4 * i] = int(q.x[i]);
        key.at[4 * i + 1] = int(q.y[i]);
        key.at[4 * i + 2] = int(q.u[i] * float(tw));
        key.at[4 * i + 3] = int(q.v[i] * float(th));
    }
    return key;
}

bool filled_quad_drawable(const FilledQuad& q, int tw, int th) {
    if (tw <= 0 || th <= 0) return false;
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(q.x[i]) < 1e6f && std::fabs(q.y[i]) < 1e6f)) return false;
    for (int t = 1; t <= 2; ++t) {  // (p0, p1, p2) and (p0, p2, p3), measured as software_triangle does
        const float area = std::fabs((q.x[t] - q.x[0]) * (q.y[t + 1] - q.y[0]) - (q.x[t + 1] - q.x[0]) * (q.y[t] - q.y[0])) * 0.5f;
        if (double(std::max(tw, th) + 1) * (8.0 * double(area)) > kMaxTexelTimesArea) return false;
    }
    return true;
}

namespace {

// What one quad's two triangles write into row y of [x0, x1) (row[x - x0]),
// and the span [a, b) between the first and last pixel written; b <= a if none.
void fill_quad_row(const Triangle (&tris)[2], int y, int x0, int x1, const uint32_t* tex, size_t pitch, int tw,
                   int th, uint32_t* row, int& a, int& b) {
    int lo[2], hi[2];
    for (int t = 0; t < 2; ++t) fill_row(tris[t], y, x0, x1, tex, pitch, tw, th, row, x0, lo[t], hi[t]);
    // The second triangle overwrote the first where both drew; what
    // neither drew is clear, which the blend leaves alone.
    a = x1, b = x0;
    for (int t = 0; t < 2; ++t)
        if (hi[t] > lo[t]) a = std::min(a, lo[t]), b = std::max(b, hi[t]);
}

// A quad drawn again with the same key: its texels over its whole box
// [bx0, bx1) x [by0, by1), a row of w after another, then each row's span
// [a, b) as two numbers. Kept from the second frame it is drawn in, or the
// first when it is drawn `whole`; null while it is not.
const uint32_t* kept_quad(const FilledQuadKey& key, const Triangle (&tris)[2], int bx0, int by0, int bx1, int by1,
                          const uint32_t* tex, size_t pitch, int tw, int th, bool whole, const Keep& keep) {
    if (!keep.cache) return nullptr;
    PixelCache::Key k{2, int64_t(keep.id), int64_t(keep.version)};
    for (int i = 0; i < 16; ++i) k[size_t(4 + i)] = key.at[i];
    const size_t w = size_t(bx1 - bx0), h = size_t(by1 - by0), n = w * h + 2 * h;
    bool want = false;
    if (const uint32_t* px = keep.cache->find(k, n, want, whole)) return px;
    uint32_t* px = want ? keep.cache->make(k, n) : nullptr;
    if (!px) return nullptr;
    std::fill(px, px + w * h, 0u);
    for (size_t r = 0; r < h; ++r) {
        int a = 0, b = 0;
        fill_quad_row(tris, by0 + int(r), bx0, bx1, tex, pitch, tw, th, px + r * w, a, b);
        px[w * h + 2 * r] = uint32_t(a - bx0);
        px[w * h + 2 * r + 1] = uint32_t(std::max(a, b) - bx0);
    }
    return px;
}

}  // namespace

bool blend_filled_quad(const FilledQuad& q, const uint32_t* tex, int tex_pitch, int tw, int th, uint32_t* dst,
                       int dst_pitch, int ox, int oy, int x0, int y0, int x1, int y1, Keep keep) {
    if (!filled_quad_drawable(q, tw, th)) return false;
    const int first[3] = {0, 1, 2}, second[3] = {0, 2, 3};
    const FilledQuadKey key = filled_quad_key(q, tw, th);
    const Triangle tris[2] = {set_up(key, first), set_up(key, second)};
    // In the canvas's pixels.
    const int by0 = std::min(tris[0].by0, tris[1].by0), by1 = std::max(tris[0].by1, tris[1].by1);
    const int cx0 = x0 - ox, cx1 = x1 - ox, cy0 = std::max(y0 - oy, by0), cy1 = std::min(y1 - oy, by1);
    if (cx1 <= cx0 || cy1 <= cy0) return true;
    auto dst_row = [&](int y) {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + size_t(y + oy) * size_t(dst_pitch)) + ox;
    };
    const int bx0 = std::min(tris[0].bx0, tris[1].bx0), bx1 = std::max(tris[0].bx1, tris[1].bx1);
    if (bx1 > bx0)
        if (const uint32_t* px = kept_quad(key, tris, bx0, by0, bx1, by1, tex, size_t(tex_pitch), tw, th,
                                           cx0 <= bx0 && cx1 >= bx1 && cy0 == by0 && cy1 == by1, keep)) {
            const size_t w = size_t(bx1 - bx0), h = size_t(by1 - by0);
            for (int y = cy0; y < cy1; ++y) {
                const size_t r = size_t(y - by0);
                const int a = std::max(cx0, bx0 + int(px[w * h + 2 * r])), b = std::min(cx1, bx0 + int(px[w * h + 2 * r + 1]));
                if (b > a) blend_argb(px + r * w + size_t(a - bx0), 0, dst_row(y) + a, 0, b - a, 1);
            }
            return true;
        }
    thread_local std::vector<uint32_t> row;
    row.assign(size_t(cx1 - cx0), 0);
    for (int y = cy0; y < cy1; ++y) {
        int a = 0, b = 0;
        fill_quad_row(tris, y, cx0, cx1, tex, size_t(tex_pitch), tw, th, row.data(), a, b);
        if (b <= a) continue;
        uint32_t* d = dst_row(y);
        blend_argb(row.data() + (a - cx0), 0, d + a, 0, b - a, 1);
        std::fill(row.begin() + (a - cx0), row.begin() + (b - cx0), 0u);
    }
    return true;
}

}  // namespace eng::platform
