#include "engine/platform/sdl/pixel_blend.h"
#include "engine/platform/sdl/turned_quads.h"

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
    int x = w >= 8 && quads::blend_wide() ? quads::blend_row_avx2(s, d, w) : 0;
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

#if defined(__SSE2__)
// x / 255 in every 16-bit lane (x up to 255 * 255), rounded down as div255.
inline __m128i div255x8(__m128i x) {
    x = _mm_add_epi16(x, _mm_set1_epi16(1));
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}

// Two pixels as 16-bit channels: s modulated by `mod`, weighted by its
// alpha, over d (blend_tinted_pixel).
inline __m128i tinted2(__m128i s, __m128i d, __m128i mod) {
    const __m128i n255 = _mm_set1_epi16(255);
    const __m128i t = div255x8(_mm_mullo_epi16(s, mod));
    // The modulated alpha in every channel, 255 in the alpha's own so that it stays.
    __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(t, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i alpha_lanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i weight = _mm_or_si128(_mm_andnot_si128(alpha_lanes, a), _mm_and_si128(alpha_lanes, n255));
    const __m128i sc = div255x8(_mm_mullo_epi16(t, weight));
    return _mm_add_epi16(sc, div255x8(_mm_mullo_epi16(d, _mm_sub_epi16(n255, a))));
}
#endif

void blend_tinted_row(const uint32_t* s, uint32_t* d, int w, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    int x = w >= 8 && quads::blend_wide() ? quads::blend_tinted_row_avx2(s, d, w, r, g, b, a) : 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), amask = _mm_set1_epi32(int(0xff000000u));
    const __m128i mod = _mm_set_epi16(short(a), short(r), short(g), short(b), short(a), short(r), short(g), short(b));
    for (; x + 4 <= w; x += 4) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
        // Wholly transparent texels leave the destination as it is.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(sv, amask), zero)) == 0xffff) continue;
        __m128i* dp = reinterpret_cast<__m128i*>(d + x);
        const __m128i dv = _mm_loadu_si128(dp);
        const __m128i lo = tinted2(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero), mod);
        const __m128i hi = tinted2(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero), mod);
        _mm_storeu_si128(dp, _mm_packus_epi16(lo, hi));
    }
#endif
    for (; x < w; ++x) d[x] = blend_tinted_pixel(s[x], d[x], r, g, b, a);
}

}  // namespace

void blend_argb(const uint32_t* src, int src_pitch, uint32_t* dst, int dst_pitch, int w, int h) {
    auto* s = reinterpret_cast<const uint8_t*>(src);
    auto* d = reinterpret_cast<uint8_t*>(dst);
    for (int y = 0; y < h; ++y, s += src_pitch, d += dst_pitch)
        blend_row(reinterpret_cast<const uint32_t*>(s), reinterpret_cast<uint32_t*>(d), w);
}

void blend_tinted(const uint32_t* src, int src_pitch, uint32_t* dst, int dst_pitch, int w, int h, uint32_t r,
                  uint32_t g, uint32_t b, uint32_t a) {
    auto* s = reinterpret_cast<const uint8_t*>(src);
    auto* d = reinterpret_cast<uint8_t*>(dst);
    for (int y = 0; y < h; ++y, s += src_pitch, d += dst_pitch)
        blend_tinted_row(reinterpret_cast<const uint32_t*>(s), reinterpret_cast<uint32_t*>(d), w, r, g, b, a);
}

}  // namespace eng::platform

namespace eng::platform::quads {

bool sse2_runs() {
#if defined(__SSE2__)
    return true;
#else
    return false;
#endif
}

// Four pixels at a time: their texels gathered, tinted as 16-bit channels,
// blended as blend_argb blends.
void rows_sse2(const Quad& q, const Row* rows, int n) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), amask = _mm_set1_epi32(int(0xff000000u));
    const short ta = short((q.tint >> 24) + 1), tr = short(((q.tint >> 16) & 255) + 1),
                tg = short(((q.tint >> 8) & 255) + 1), tb = short((q.tint & 255) + 1);
    const __m128i tint16 = _mm_set_epi16(ta, tr, tg, tb, ta, tr, tg, tb);
    // Four texel indices at once: u and v of four pixels, clamped as
    // 16-bit lanes, then tx + ty * stride by one multiply-add.
    const int32_t du = q.du, dv = q.dv;
    const __m128i du4 = _mm_set1_epi32(4 * du), dv4 = _mm_set1_epi32(4 * dv);
    const __m128i du_lanes = _mm_set_epi32(3 * du, 2 * du, du, 0), dv_lanes = _mm_set_epi32(3 * dv, 2 * dv, dv, 0);
    const __m128i top = _mm_set1_epi32(int((uint32_t(q.th - 1) << 16) | uint32_t(q.tw - 1)));
    const __m128i madd = _mm_set1_epi32(int((uint32_t(q.tex_pitch / 4) << 16) | 1u));
    const auto* tex32 = reinterpret_cast<const uint32_t*>(q.tex);
    for (const Row* r = rows; r < rows + n; ++r) {
        auto* d = reinterpret_cast<uint32_t*>(q.dst + size_t(r->y) * q.dst_pitch);
        __m128i uv_u = _mm_add_epi32(_mm_set1_epi32(r->u), du_lanes);
        __m128i uv_v = _mm_add_epi32(_mm_set1_epi32(r->v), dv_lanes);
        // The next four pixels' texels, tinted; false when all four are
        // wholly transparent (nothing to blend: most of a particle's box).
        auto next4 = [&](__m128i& sv) __attribute__((always_inline)) {
            // (tx, ty) pairs as 16-bit lanes: u >> 16 in the low half, v in the high.
            const __m128i pair = _mm_or_si128(_mm_srli_epi32(uv_u, 16), _mm_andnot_si128(_mm_set1_epi32(0xffff), uv_v));
            const __m128i at = _mm_madd_epi16(_mm_min_epi16(_mm_max_epi16(pair, zero), top), madd);
            alignas(16) int32_t i4[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(i4), at);
            sv = _mm_set_epi32(int(tex32[i4[3]]), int(tex32[i4[2]]), int(tex32[i4[1]]), int(tex32[i4[0]]));
            uv_u = _mm_add_epi32(uv_u, du4);
            uv_v = _mm_add_epi32(uv_v, dv4);
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(sv, amask), zero)) == 0xffff) return false;
            const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(sv, zero), tint16), 8);
            const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(sv, zero), tint16), 8);
            sv = _mm_packus_epi16(lo, hi);
            return true;
        };
        int x = r->x0;
        for (; x + 4 <= r->x1; x += 4) {
            __m128i sv;
            if (!next4(sv)) continue;
            __m128i* dp = reinterpret_cast<__m128i*>(d + x);
            _mm_storeu_si128(dp, blend4(sv, _mm_loadu_si128(dp)));
        }
        // The last one to three pixels of the row the same way, through a
        // copy: the pixels past the span are not ours to touch.
        __m128i sv;
        if (x < r->x1 && next4(sv)) {
            alignas(16) uint32_t part[4] = {0, 0, 0, 0};
            std::copy(d + x, d + r->x1, part);
            auto* pp = reinterpret_cast<__m128i*>(part);
            _mm_store_si128(pp, blend4(sv, _mm_load_si128(pp)));
            std::copy(part, part + (r->x1 - x), d + x);
        }
    }
#else
    rows_plain(q, rows, n);
#endif
}

}  // namespace eng::platform::quads
