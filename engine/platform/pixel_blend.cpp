/*
 * Blends blocks of straight-alpha pixels, four at a time where SSE2 is present. blend_argb steps
 * through the rows, blend_row sorts each group of four into skip, copy or blend, and blend4 does
 * the arithmetic for mixed groups. Pixels left over at a row's end, and all pixels without SSE2,
 * go through blend_argb_pixel, so both routes must round alike.
 */
#include "engine/platform/pixel_blend.h"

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
    // Each product is shifted before the two are added, as in blend_argb_pixel. With s = d = 255
    // and a = 128 that gives 127 + 126 = 253; adding first would give 254.
    const __m128i lo = _mm_add_epi16(
        _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s1, zero), a_lo), 8),
        _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(n255, a_lo)), 8));
    const __m128i hi = _mm_add_epi16(
        _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s1, zero), a_hi), 8),
        _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(n255, a_hi)), 8));
    __m128i out = _mm_packus_epi16(lo, hi);
    // The formula is off at both ends: a = 255 would turn a source of 200 into 199. So pixels with
    // alpha 0 keep d and those with 255 take s, bit for bit.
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
    // Pitches count bytes and may exceed w * 4, so rows are stepped on byte pointers.
    auto* s = reinterpret_cast<const uint8_t*>(src);
    auto* d = reinterpret_cast<uint8_t*>(dst);
    for (int y = 0; y < h; ++y, s += src_pitch, d += dst_pitch)
        blend_row(reinterpret_cast<const uint32_t*>(s), reinterpret_cast<uint32_t*>(d), w);
}

}  // namespace eng::platform
