#include "engine/platform/sdl/pixel_blend.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace eng::platform {
namespace {

#if defined(__SSE2__)
// Four pixels: every channel as 16 bits, so (s * a) and (d * (255 - a)) fit.
inline __m128i blend4(__m128i s, __m128i d) {
    const __m128i zero = _mm_setzero_si128(), amask = _mm_set1_epi32(int(0xff000000u));
    const __m128i a32 = _mm_srli_epi32(s, 24);
    const __m128i a16 = _mm_or_si128(a32, _mm_slli_epi32(a32, 16));  // a in both halves of each pixel
    const __m128i a_lo = _mm_unpacklo_epi32(a16, a16), a_hi = _mm_unpackhi_epi32(a16, a16);
    const __m128i n255 = _mm_set1_epi16(255);
    const __m128i s1 = _mm_or_si128(s, amask);  // the source's alpha channel counts as 255
    const __m128i lo = _mm_add_epi16(
        _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s1, zero), a_lo), 8),
        _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(n255, a_lo)), 8));
    const __m128i hi = _mm_add_epi16(
        _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s1, zero), a_hi), 8),
        _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(n255, a_hi)), 8));
    __m128i out = _mm_packus_epi16(lo, hi);
    const __m128i clear = _mm_cmpeq_epi32(a32, zero), full = _mm_cmpeq_epi32(a32, _mm_set1_epi32(255));
    out = _mm_or_si128(_mm_andnot_si128(clear, out), _mm_and_si128(clear, d));
    return _mm_or_si128(_mm_andnot_si128(full, out), _mm_and_si128(full, s));
}
#endif

void blend_row(const uint32_t* s, uint32_t* d, int w) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i amask = _mm_set1_epi32(int(0xff000000u));
    for (; x + 4 <= w; x += 4) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
        // Most of a picture is wholly transparent or wholly opaque: skip or copy those.
        const __m128i a = _mm_and_si128(sv, amask);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_setzero_si128())) == 0xffff) continue;
        __m128i* dp = reinterpret_cast<__m128i*>(d + x);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, amask)) == 0xffff) {
            _mm_storeu_si128(dp, sv);
            continue;
        }
        _mm_storeu_si128(dp, blend4(sv, _mm_loadu_si128(dp)));
    }
#endif
    for (; x < w; ++x) d[x] = blend_argb_pixel(s[x], d[x]);
}

}  // namespace

void blend_argb(const uint32_t* src, int src_pitch, uint32_t* dst, int dst_pitch, int w, int h) {
    auto* s = reinterpret_cast<const uint8_t*>(src);
    auto* d = reinterpret_cast<uint8_t*>(dst);
    for (int y = 0; y < h; ++y, s += src_pitch, d += dst_pitch)
        blend_row(reinterpret_cast<const uint32_t*>(s), reinterpret_cast<uint32_t*>(d), w);
}

}  // namespace eng::platform

namespace eng::platform {

void draw_turned_quad(const TurnedQuad& q, const uint32_t* tex, int tex_pitch, int tw, int th, uint32_t* dst,
                      int dst_pitch, int clip_x0, int clip_y0, int clip_x1, int clip_y1) {
    if (tw <= 0 || th <= 0) return;
    const float e1x = q.x[1] - q.x[0], e1y = q.y[1] - q.y[0], e2x = q.x[2] - q.x[0], e2y = q.y[2] - q.y[0];
    const float det = e1x * e2y - e1y * e2x;
    if (!(std::fabs(det) > 1e-6f)) return;  // no area (or not a number)
    // s runs along p0 -> p1 and t along p0 -> p3, each 0..1 over the quad.
    const float sdx = e2y / det, sdy = -e2x / det, tdx = -e1y / det, tdy = e1x / det;
    float x0 = q.x[0], x1 = x0, y0 = q.y[0], y1 = y0;
    for (float cx : {q.x[1], q.x[2], q.x[1] + e2x}) x0 = std::min(x0, cx), x1 = std::max(x1, cx);
    for (float cy : {q.y[1], q.y[2], q.y[1] + e2y}) y0 = std::min(y0, cy), y1 = std::max(y1, cy);
    // Rows and spans are worked out from the quad alone, then cut to the clip.
    if (!(std::fabs(x0) < 1e6f && std::fabs(x1) < 1e6f && std::fabs(y0) < 1e6f && std::fabs(y1) < 1e6f)) return;
    const int ys = std::max(clip_y0, int(std::floor(y0))), ye = std::min(clip_y1, int(std::ceil(y1)) + 1);
    const int xs_box = int(std::floor(x0)), xe_box = int(std::ceil(x1)) + 1;
    if (ys >= ye || std::max(xs_box, clip_x0) >= std::min(xe_box, clip_x1)) return;
    // Texels per unit of s and t.
    const float us = (q.u[1] - q.u[0]) * tw, ut = (q.u[2] - q.u[0]) * tw, u0 = q.u[0] * tw;
    const float vs = (q.v[1] - q.v[0]) * th, vt = (q.v[2] - q.v[0]) * th, v0 = q.v[0] * th;
    const uint32_t ta = (q.tint >> 24) + 1, tr = ((q.tint >> 16) & 255) + 1, tg = ((q.tint >> 8) & 255) + 1,
                   tb = (q.tint & 255) + 1;
    const bool white = (q.tint & 0x00ffffffu) == 0x00ffffffu;
    // Where s (and t) = a * px + b * py lies in [0, 1) along a row: px in
    // [base + lo, base + hi) with base = k * py - px0, one pixel of slack each way.
    struct Bound {
        bool steps;  // changes along a row
        float k, lo, hi;
        float a, b;
        bool flat_out(float py) const {
            const float v = b * py;
            return v < 0 || v >= 1;
        }
    };
    auto bound = [](float a, float b) {
        Bound r{std::fabs(a) > 1e-9f, 0, 0, 0, a, b};
        if (!r.steps) return r;
        r.k = -b / a;
        if (a > 0) r.lo = -1, r.hi = 1 / a + 1;
        else r.lo = 1 / a - 1, r.hi = 1;
        return r;
    };
    const Bound bounds[2] = {bound(sdx, sdy), bound(tdx, tdy)};
    // Inside when both s and t, at the pixel's centre, lie in [0, 1).
    auto inside = [](float s, float t) { return s >= 0 && s < 1 && t >= 0 && t < 1; };
    // Texel steps along a row, the same for every row.
    const int32_t duf = int32_t((sdx * us + tdx * ut) * 65536.0f), dvf = int32_t((sdx * vs + tdx * vt) * 65536.0f);
    const auto* tex_bytes = reinterpret_cast<const uint8_t*>(tex);
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), amask = _mm_set1_epi32(int(0xff000000u));
    const __m128i tint16 =
        _mm_set_epi16(short(ta), short(tr), short(tg), short(tb), short(ta), short(tr), short(tg), short(tb));
    // Four texel indices at once: u and v of four pixels, clamped as
    // 16-bit lanes, then tx + ty * stride by one multiply-add.
    const __m128i du4 = _mm_set1_epi32(4 * duf), dv4 = _mm_set1_epi32(4 * dvf);
    const __m128i du_lanes = _mm_set_epi32(3 * duf, 2 * duf, duf, 0), dv_lanes = _mm_set_epi32(3 * dvf, 2 * dvf, dvf, 0);
    const __m128i top = _mm_set_epi16(short(th - 1), short(tw - 1), short(th - 1), short(tw - 1), short(th - 1),
                                      short(tw - 1), short(th - 1), short(tw - 1));
    const int stride = tex_pitch / 4;
    const __m128i madd = _mm_set_epi16(short(stride), 1, short(stride), 1, short(stride), 1, short(stride), 1);
    const auto* tex32 = reinterpret_cast<const uint32_t*>(tex_bytes);
    const bool small = stride < 32768 && tw < 32768 && th < 32768;
    auto texel_at = [&](int32_t u, int32_t v) {
        const int tx = std::clamp(u >> 16, 0, tw - 1), ty = std::clamp(v >> 16, 0, th - 1);
        return int(*reinterpret_cast<const uint32_t*>(tex_bytes + size_t(ty) * size_t(tex_pitch) + size_t(tx) * 4));
    };
#endif
    for (int y = ys; y < ye; ++y) {
        const float py = float(y) + 0.5f - q.y[0];
        const float px0 = float(xs_box) + 0.5f - q.x[0];
        const float s0 = sdx * px0 + sdy * py, t0 = tdx * px0 + tdy * py;  // at the box's first pixel
        // The span where both lie inside, from the lines s = 0, 1 and t = 0, 1,
        // then trimmed pixel by pixel so that it agrees with `inside` exactly.
        float lo = 0, hi = float(xe_box - xs_box);
        for (const Bound& b : bounds) {
            if (!b.steps) {
                if (b.flat_out(py)) hi = lo;
                continue;
            }
            const float base = b.k * py - px0;
            lo = std::max(lo, base + b.lo), hi = std::min(hi, base + b.hi);
        }
        if (!(hi > lo)) continue;
        // lo and hi carry a pixel of slack already: the first and last pixels
        // looked at lie outside, unless the box's edge comes first.
        int xs = xs_box + std::max(0, int(lo)), xe = std::min(xe_box, xs_box + int(hi));
        auto st = [&](int x, float& s, float& t) {
            s = s0 + sdx * float(x - xs_box);
            t = t0 + tdx * float(x - xs_box);
        };
        float s, t;
        for (; xs < xe; ++xs) {
            st(xs, s, t);
            if (inside(s, t)) break;
        }
        for (; xe > xs; --xe) {
            float s1, t1;
            st(xe - 1, s1, t1);
            if (inside(s1, t1)) break;
        }
        if (xs >= xe) continue;
        // Texel coordinates in 16.16 fixed point, stepped along the row.
        int32_t uf = int32_t((u0 + s * us + t * ut) * 65536.0f), vf = int32_t((v0 + s * vs + t * vt) * 65536.0f);
        if (xs < clip_x0) {
            uf += duf * (clip_x0 - xs);
            vf += dvf * (clip_x0 - xs);
            xs = clip_x0;
        }
        xe = std::min(xe, clip_x1);
        if (xs >= xe) continue;
        uint32_t* d = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + size_t(y) * size_t(dst_pitch));
        int x = xs;
#if defined(__SSE2__)
        if (!q.add) {
            // Four pixels at a time: their texels gathered, tinted as 16-bit
            // channels, blended as blend_argb blends.
            __m128i uv_u = _mm_add_epi32(_mm_set1_epi32(uf), du_lanes);
            __m128i uv_v = _mm_add_epi32(_mm_set1_epi32(vf), dv_lanes);
            // The next four pixels' texels, tinted; false when all four are
            // wholly transparent (nothing to blend: most of a particle's box).
            auto next4 = [&](__m128i& sv) __attribute__((always_inline)) {
                if (small) {
                    // (tx, ty) pairs as 16-bit lanes: u >> 16 in the low half, v in the high.
                    const __m128i pair =
                        _mm_or_si128(_mm_srli_epi32(uv_u, 16), _mm_andnot_si128(_mm_set1_epi32(0xffff), uv_v));
                    const __m128i clamped = _mm_min_epi16(_mm_max_epi16(pair, zero), top);
                    const __m128i at = _mm_madd_epi16(clamped, madd);
                    alignas(16) int32_t i4[4];
                    _mm_store_si128(reinterpret_cast<__m128i*>(i4), at);
                    sv = _mm_set_epi32(int(tex32[i4[3]]), int(tex32[i4[2]]), int(tex32[i4[1]]), int(tex32[i4[0]]));
                    uv_u = _mm_add_epi32(uv_u, du4);
                    uv_v = _mm_add_epi32(uv_v, dv4);
                } else {
                    sv = _mm_set_epi32(texel_at(uf + 3 * duf, vf + 3 * dvf), texel_at(uf + 2 * duf, vf + 2 * dvf),
                                       texel_at(uf + duf, vf + dvf), texel_at(uf, vf));
                }
                uf += 4 * duf;
                vf += 4 * dvf;
                if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(sv, amask), zero)) == 0xffff) return false;
                const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(sv, zero), tint16), 8);
                const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(sv, zero), tint16), 8);
                sv = _mm_packus_epi16(lo, hi);
                return true;
            };
            for (; x + 4 <= xe; x += 4) {
                __m128i sv;
                if (!next4(sv)) continue;
                __m128i* dp = reinterpret_cast<__m128i*>(d + x);
                _mm_storeu_si128(dp, blend4(sv, _mm_loadu_si128(dp)));
            }
            // The last one to three pixels of the row the same way, through a
            // copy: the pixels past the span are not ours to touch.
            if (x < xe) {
                __m128i sv;
                const int n = xe - x;
                if (next4(sv)) {
                    alignas(16) uint32_t part[4] = {0, 0, 0, 0};
                    std::copy(d + x, d + xe, part);
                    auto* pp = reinterpret_cast<__m128i*>(part);
                    _mm_store_si128(pp, blend4(sv, _mm_load_si128(pp)));
                    std::copy(part, part + n, d + x);
                }
                x = xe;
            }
        }
#endif
        for (; x < xe; ++x, uf += duf, vf += dvf) {
            const int tx = std::clamp(uf >> 16, 0, tw - 1), ty = std::clamp(vf >> 16, 0, th - 1);
            const uint32_t texel =
                *reinterpret_cast<const uint32_t*>(tex_bytes + size_t(ty) * size_t(tex_pitch) + size_t(tx) * 4);
            const uint32_t a = ((texel >> 24) * ta) >> 8;
            if (a == 0) continue;
            uint32_t src = texel;
            if (!white)
                src = ((((texel >> 16) & 255) * tr) >> 8) << 16 | ((((texel >> 8) & 255) * tg) >> 8) << 8 |
                      (((texel & 255) * tb) >> 8);
            if (q.add) {
                uint32_t out = d[x] & 0xff000000u;
                for (int sh = 0; sh < 24; sh += 8) {
                    const uint32_t c = (((src >> sh) & 255) * a) / 255 + ((d[x] >> sh) & 255);
                    out |= std::min<uint32_t>(c, 255) << sh;
                }
                d[x] = out;
            } else if (a == 255) {
                d[x] = src | 0xff000000u;
            } else {
                // blend_argb_pixel, two channels a multiply: no lane carries into the next.
                const uint32_t s1 = src | 0xff000000u, dp = d[x], na = 255 - a;
                const uint32_t rb = (((s1 & 0xff00ffu) * a) >> 8 & 0xff00ffu) + (((dp & 0xff00ffu) * na) >> 8 & 0xff00ffu);
                const uint32_t ag = ((((s1 >> 8) & 0xff00ffu) * a) >> 8 & 0xff00ffu) +
                                    ((((dp >> 8) & 0xff00ffu) * na) >> 8 & 0xff00ffu);
                d[x] = rb | ag << 8;
            }
        }
    }
}

}  // namespace eng::platform
