// Particles' pixel loop eight pixels at a time, for CPUs with AVX2: built
// for it function by function, so that the game still runs on one without
// (it asks the CPU first) and the same pixels come out as four at a time.
#include "engine/platform/turned_quads.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SELKORA_AVX2 1
#include <immintrin.h>
#endif

namespace eng::platform::quads {

#if defined(SELKORA_AVX2)

bool avx2_runs() { return __builtin_cpu_supports("avx2"); }

#define AVX2 __attribute__((target("avx2")))

namespace {

// Four of the eight pixels (lo or hi of the 16-bit unpacking) blended as
// blend_argb_pixel: s and d as 16-bit channels, s already tinted.
AVX2 inline __attribute__((always_inline)) __m256i blend_half(__m256i s, __m256i d) {
    const __m256i zero = _mm256_setzero_si256(), n255 = _mm256_set1_epi16(255);
    const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xff), 0xff);  // alpha in every channel
    const __m256i s1 = _mm256_or_si256(s, _mm256_set1_epi64x(int64_t(0x00ff000000000000)));  // its alpha as 255
    const __m256i mixed = _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(s1, a), 8),
                                           _mm256_srli_epi16(_mm256_mullo_epi16(d, _mm256_sub_epi16(n255, a)), 8));
    // Alpha 0 leaves d, 255 gives s as it is (the sum above rounds both down).
    const __m256i keep = _mm256_blendv_epi8(mixed, d, _mm256_cmpeq_epi16(a, zero));
    return _mm256_blendv_epi8(keep, s1, _mm256_cmpeq_epi16(a, n255));
}

}  // namespace

AVX2 void rows_avx2(const Quad& q, const Row* rows, int n) {
    const __m256i zero = _mm256_setzero_si256(), amask = _mm256_set1_epi32(int(0xff000000u));
    const int64_t ta = (q.tint >> 24) + 1, tr = ((q.tint >> 16) & 255) + 1, tg = ((q.tint >> 8) & 255) + 1,
                  tb = (q.tint & 255) + 1;
    const __m256i tint16 = _mm256_set1_epi64x(ta << 48 | tr << 32 | tg << 16 | tb);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i du_lanes = _mm256_mullo_epi32(_mm256_set1_epi32(q.du), lane);
    const __m256i dv_lanes = _mm256_mullo_epi32(_mm256_set1_epi32(q.dv), lane);
    const __m256i du8 = _mm256_set1_epi32(int32_t(uint32_t(q.du) * 8u)), dv8 = _mm256_set1_epi32(int32_t(uint32_t(q.dv) * 8u));
    // Texel indices as rows_sse2 makes them: (tx, ty) clamped as 16-bit lanes,
    // then tx + ty * stride by one multiply-add.
    const __m256i top = _mm256_set1_epi32(int((uint32_t(q.th - 1) << 16) | uint32_t(q.tw - 1)));
    const __m256i madd = _mm256_set1_epi32(int((uint32_t(q.tex_pitch / 4) << 16) | 1u));
    const __m256i vhigh = _mm256_set1_epi32(int(0xffff0000u));
    const auto* tex32 = reinterpret_cast<const int*>(q.tex);
    for (const Row* r = rows; r < rows + n; ++r) {
        auto* d = reinterpret_cast<uint32_t*>(q.dst + size_t(r->y) * q.dst_pitch);
        __m256i u = _mm256_add_epi32(_mm256_set1_epi32(r->u), du_lanes);
        __m256i v = _mm256_add_epi32(_mm256_set1_epi32(r->v), dv_lanes);
        for (int x = r->x0; x < r->x1; x += 8) {
            const __m256i pair = _mm256_or_si256(_mm256_srli_epi32(u, 16), _mm256_and_si256(v, vhigh));
            const __m256i at = _mm256_madd_epi16(_mm256_min_epi16(_mm256_max_epi16(pair, zero), top), madd);
            u = _mm256_add_epi32(u, du8);
            v = _mm256_add_epi32(v, dv8);
            // Clamped, so every lane reads a texel of the picture, even those past the row.
            const __m256i texels = _mm256_i32gather_epi32(tex32, at, 4);
            if (_mm256_testz_si256(texels, amask)) continue;  // all eight clear: most of a particle's box
            const __m256i s_lo = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(texels, zero), tint16), 8);
            const __m256i s_hi = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(texels, zero), tint16), 8);
            auto* dp = reinterpret_cast<__m256i*>(d + x);
            const int left = r->x1 - x;
            // The row's last pixels: those past it are not ours to touch.
            const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(left), lane);
            const __m256i under = left >= 8 ? _mm256_loadu_si256(dp) : _mm256_maskload_epi32(reinterpret_cast<const int*>(dp), mask);
            const __m256i out = _mm256_packus_epi16(blend_half(s_lo, _mm256_unpacklo_epi8(under, zero)),
                                                    blend_half(s_hi, _mm256_unpackhi_epi8(under, zero)));
            if (left >= 8) _mm256_storeu_si256(dp, out);
            else _mm256_maskstore_epi32(reinterpret_cast<int*>(dp), mask, out);
        }
    }
}

#undef AVX2

#else

bool avx2_runs() { return false; }
void rows_avx2(const Quad& q, const Row* rows, int n) { rows_plain(q, rows, n); }

#endif

}  // namespace eng::platform::quads
