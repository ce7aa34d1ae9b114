// Particles' pixel loop eight pixels at a time, for CPUs with AVX2: built
// for it function by function, so that the game still runs on one without
// (it asks the CPU first) and the same pixels come out as four at a time.
#include "engine/platform/sdl/turned_quads.h"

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
// blend_argb_pixel: s tinted, d as 16-bit channels shifted up 8 bits.
AVX2 inline __attribute__((always_inline)) __m256i blend_half(__m256i s, __m256i d8) {
    const __m256i zero = _mm256_setzero_si256(), n255 = _mm256_set1_epi16(255);
    const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xff), 0xff);  // alpha in every channel
    const __m256i s1 = _mm256_or_si256(s, _mm256_set1_epi64x(int64_t(0x00ff000000000000)));  // its alpha as 255
    // (s * a >> 8) + (d * (255 - a) >> 8), but alpha 0 leaves d and 255 gives
    // s as it is: there a weight of 256 stands for 255 (and 0 for the other).
    const __m256i as = _mm256_sub_epi16(a, _mm256_cmpeq_epi16(a, n255));
    const __m256i ad = _mm256_sub_epi16(_mm256_sub_epi16(n255, a), _mm256_cmpeq_epi16(a, zero));
    return _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(s1, as), 8), _mm256_mulhi_epu16(d8, ad));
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
            // (texel * tint) >> 8 as the high half of (texel << 8) * tint.
            const __m256i s_lo = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, texels), tint16);
            const __m256i s_hi = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, texels), tint16);
            auto* dp = reinterpret_cast<__m256i*>(d + x);
            const int left = r->x1 - x;
            // The row's last pixels: those past it are not ours to touch.
            const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(left), lane);
            const __m256i under = left >= 8 ? _mm256_loadu_si256(dp) : _mm256_maskload_epi32(reinterpret_cast<const int*>(dp), mask);
            const __m256i out = _mm256_packus_epi16(blend_half(s_lo, _mm256_unpacklo_epi8(zero, under)),
                                                    blend_half(s_hi, _mm256_unpackhi_epi8(zero, under)));
            if (left >= 8) _mm256_storeu_si256(dp, out);
            else _mm256_maskstore_epi32(reinterpret_cast<int*>(dp), mask, out);
        }
    }
}


AVX2 int blend_row_avx2(const uint32_t* s, uint32_t* d, int w) {
    const __m256i zero = _mm256_setzero_si256(), amask = _mm256_set1_epi32(int(0xff000000u));
    int x = 0;
    for (; x + 8 <= w; x += 8) {
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x));
        // Most of a picture is wholly transparent or wholly opaque: skip or copy those.
        if (_mm256_testz_si256(sv, amask)) continue;
        auto* dp = reinterpret_cast<__m256i*>(d + x);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(sv, amask), amask)) == -1) {
            _mm256_storeu_si256(dp, sv);
            continue;
        }
        const __m256i dv = _mm256_loadu_si256(dp);
        _mm256_storeu_si256(dp, _mm256_packus_epi16(blend_half(_mm256_unpacklo_epi8(sv, zero), _mm256_unpacklo_epi8(zero, dv)),
                                                    blend_half(_mm256_unpackhi_epi8(sv, zero), _mm256_unpackhi_epi8(zero, dv))));
    }
    return x;
}

namespace {

// x / 255 in every 16-bit lane (x up to 255 * 255), rounded down.
AVX2 inline __attribute__((always_inline)) __m256i div255(__m256i x) {
    x = _mm256_add_epi16(x, _mm256_set1_epi16(1));
    return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
}

// Four pixels as 16-bit channels: s modulated by `mod`, weighted by its
// alpha, over d, as blend_tinted_pixel.
AVX2 inline __attribute__((always_inline)) __m256i tinted4(__m256i s, __m256i d, __m256i mod) {
    const __m256i n255 = _mm256_set1_epi16(255);
    const __m256i t = div255(_mm256_mullo_epi16(s, mod));
    const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(t, 0xff), 0xff);
    // The modulated alpha in every channel, 255 in the alpha's own so that it stays.
    const __m256i alpha_lanes = _mm256_set1_epi64x(int64_t(0xffff000000000000ull));
    const __m256i weight = _mm256_blendv_epi8(a, n255, alpha_lanes);
    return _mm256_add_epi16(div255(_mm256_mullo_epi16(t, weight)), div255(_mm256_mullo_epi16(d, _mm256_sub_epi16(n255, a))));
}

}  // namespace

AVX2 int blend_tinted_row_avx2(const uint32_t* s, uint32_t* d, int w, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    const __m256i zero = _mm256_setzero_si256(), amask = _mm256_set1_epi32(int(0xff000000u));
    const __m256i mod = _mm256_set1_epi64x(int64_t(uint64_t(a) << 48 | uint64_t(r) << 32 | uint64_t(g) << 16 | b));
    int x = 0;
    for (; x + 8 <= w; x += 8) {
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x));
        // Wholly transparent texels leave the destination as it is.
        if (_mm256_testz_si256(sv, amask)) continue;
        auto* dp = reinterpret_cast<__m256i*>(d + x);
        const __m256i dv = _mm256_loadu_si256(dp);
        const __m256i lo = tinted4(_mm256_unpacklo_epi8(sv, zero), _mm256_unpacklo_epi8(dv, zero), mod);
        const __m256i hi = tinted4(_mm256_unpackhi_epi8(sv, zero), _mm256_unpackhi_epi8(dv, zero), mod);
        _mm256_storeu_si256(dp, _mm256_packus_epi16(lo, hi));
    }
    return x;
}

// spans_plain for eight rows at once: the same float sums in the same order
// lane by lane (nothing fused), so the same rows come out.
AVX2 int spans_avx2(const Spans& sp, int y0, int y1, Row* out) {
    const __m256 px0 = _mm256_set1_ps(sp.px0), sdx = _mm256_set1_ps(sp.sdx), tdx = _mm256_set1_ps(sp.tdx);
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), xs_box = _mm256_set1_epi32(sp.xs_box);
    const __m256i clip_x0 = _mm256_set1_epi32(sp.clip_x0), clip_x1 = _mm256_set1_epi32(sp.clip_x1);
    __m256 s0, t0;  // s and t at each row's first pixel of the box
    // Whether the pixel centres of columns x lie inside: s and t in [0, 1).
    auto inside = [&](__m256i x) __attribute__((target("avx2"), always_inline)) {
        const __m256 f = _mm256_cvtepi32_ps(_mm256_sub_epi32(x, xs_box));
        const __m256 s = _mm256_add_ps(s0, _mm256_mul_ps(sdx, f)), t = _mm256_add_ps(t0, _mm256_mul_ps(tdx, f));
        return _mm256_castps_si256(_mm256_and_ps(
            _mm256_and_ps(_mm256_cmp_ps(s, zero, _CMP_GE_OQ), _mm256_cmp_ps(s, one, _CMP_LT_OQ)),
            _mm256_and_ps(_mm256_cmp_ps(t, zero, _CMP_GE_OQ), _mm256_cmp_ps(t, one, _CMP_LT_OQ))));
    };
    int n = 0;
    for (int y = y0; y < y1; y += 8) {
        const __m256i yv = _mm256_add_epi32(_mm256_set1_epi32(y), lane);
        __m256i live = _mm256_cmpgt_epi32(_mm256_set1_epi32(y1), yv);
        const __m256 py = _mm256_sub_ps(_mm256_add_ps(_mm256_cvtepi32_ps(yv), _mm256_set1_ps(0.5f)), _mm256_set1_ps(sp.y0));
        s0 = _mm256_add_ps(_mm256_mul_ps(sdx, px0), _mm256_mul_ps(_mm256_set1_ps(sp.sdy), py));
        t0 = _mm256_add_ps(_mm256_mul_ps(tdx, px0), _mm256_mul_ps(_mm256_set1_ps(sp.tdy), py));
        __m256 lo = zero, hi = _mm256_set1_ps(float(sp.xe_box - sp.xs_box));
        for (const Spans::Bound& b : sp.bounds) {
            if (!b.steps) {
                const __m256 v = _mm256_mul_ps(_mm256_set1_ps(b.b), py);
                const __m256 flat = _mm256_or_ps(_mm256_cmp_ps(v, zero, _CMP_LT_OQ), _mm256_cmp_ps(v, one, _CMP_GE_OQ));
                hi = _mm256_blendv_ps(hi, lo, flat);
                continue;
            }
            const __m256 base = _mm256_sub_ps(_mm256_mul_ps(_mm256_set1_ps(b.k), py), px0);
            // max(x, lo) and min(x, hi) keep lo and hi on a tie, as std::max(lo, x) does.
            lo = _mm256_max_ps(_mm256_add_ps(base, _mm256_set1_ps(b.lo)), lo);
            hi = _mm256_min_ps(_mm256_add_ps(base, _mm256_set1_ps(b.hi)), hi);
        }
        live = _mm256_and_si256(live, _mm256_castps_si256(_mm256_cmp_ps(hi, lo, _CMP_GT_OQ)));
        __m256i xs = _mm256_add_epi32(xs_box, _mm256_max_epi32(_mm256_setzero_si256(), _mm256_cvttps_epi32(lo)));
        __m256i xe = _mm256_min_epi32(_mm256_set1_epi32(sp.xe_box), _mm256_add_epi32(xs_box, _mm256_cvttps_epi32(hi)));
        // Trimmed as spans_plain trims, a pixel at a time: xs up to the first
        // pixel inside, xe down to past the last. The slack puts both one to
        // three pixels in: those three are looked at in every lane at once,
        // the rare rest one by one.
        auto trim = [&](__m256i& end, const __m256i& other, bool up) __attribute__((target("avx2"), always_inline)) {
            const __m256i dir = _mm256_set1_epi32(up ? 1 : -1);
            const __m256i look = up ? _mm256_setzero_si256() : dir;  // the pixel at end: end itself or end - 1
            auto more = [&](__m256i e) __attribute__((target("avx2"), always_inline)) {
                return up ? _mm256_cmpgt_epi32(other, e) : _mm256_cmpgt_epi32(e, other);
            };
            __m256i todo = _mm256_and_si256(live, more(end));
            const __m256i e1 = _mm256_add_epi32(end, dir), e2 = _mm256_add_epi32(e1, dir), e3 = _mm256_add_epi32(e2, dir);
            const __m256i c0 = _mm256_and_si256(inside(_mm256_add_epi32(end, look)), more(end));
            const __m256i c1 = _mm256_and_si256(inside(_mm256_add_epi32(e1, look)), more(e1));
            const __m256i c2 = _mm256_and_si256(inside(_mm256_add_epi32(e2, look)), more(e2));
            __m256i at = up ? _mm256_min_epi32(e3, other) : _mm256_max_epi32(e3, other);
            at = _mm256_blendv_epi8(_mm256_blendv_epi8(_mm256_blendv_epi8(at, e2, c2), e1, c1), end, c0);
            end = _mm256_blendv_epi8(end, at, todo);
            todo = _mm256_andnot_si256(_mm256_or_si256(c0, _mm256_or_si256(c1, c2)), _mm256_and_si256(todo, more(end)));
            while (!_mm256_testz_si256(todo, todo)) {
                const __m256i step = _mm256_andnot_si256(inside(_mm256_add_epi32(end, look)), todo);  // -1: go on
                end = _mm256_sub_epi32(end, _mm256_sign_epi32(step, dir));
                todo = _mm256_and_si256(step, more(end));
            }
        };
        trim(xs, xe, true);
        trim(xe, xs, false);
        live = _mm256_and_si256(live, _mm256_cmpgt_epi32(xe, xs));
        if (_mm256_testz_si256(live, live)) continue;
        const __m256 f = _mm256_cvtepi32_ps(_mm256_sub_epi32(xs, xs_box));
        const __m256 s = _mm256_add_ps(s0, _mm256_mul_ps(sdx, f)), t = _mm256_add_ps(t0, _mm256_mul_ps(tdx, f));
        const __m256 k = _mm256_set1_ps(65536.0f);
        __m256i u = _mm256_cvttps_epi32(_mm256_mul_ps(
            _mm256_add_ps(_mm256_add_ps(_mm256_set1_ps(sp.u0), _mm256_mul_ps(s, _mm256_set1_ps(sp.us))),
                          _mm256_mul_ps(t, _mm256_set1_ps(sp.ut))), k));
        __m256i v = _mm256_cvttps_epi32(_mm256_mul_ps(
            _mm256_add_ps(_mm256_add_ps(_mm256_set1_ps(sp.v0), _mm256_mul_ps(s, _mm256_set1_ps(sp.vs))),
                          _mm256_mul_ps(t, _mm256_set1_ps(sp.vt))), k));
        // Cut to the clip, the texels moved with the first pixel.
        const __m256i skip = _mm256_and_si256(_mm256_cmpgt_epi32(clip_x0, xs), _mm256_sub_epi32(clip_x0, xs));
        u = _mm256_add_epi32(u, _mm256_mullo_epi32(_mm256_set1_epi32(sp.du), skip));
        v = _mm256_add_epi32(v, _mm256_mullo_epi32(_mm256_set1_epi32(sp.dv), skip));
        xs = _mm256_max_epi32(xs, clip_x0);
        xe = _mm256_min_epi32(xe, clip_x1);
        live = _mm256_and_si256(live, _mm256_cmpgt_epi32(xe, xs));
        alignas(32) int32_t x0s[8], x1s[8], us[8], vs[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(x0s), xs);
        _mm256_store_si256(reinterpret_cast<__m256i*>(x1s), xe);
        _mm256_store_si256(reinterpret_cast<__m256i*>(us), u);
        _mm256_store_si256(reinterpret_cast<__m256i*>(vs), v);
        for (unsigned m = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(live))); m; m &= m - 1) {
            const int j = __builtin_ctz(m);
            out[n++] = Row{y + j, x0s[j], x1s[j], us[j], vs[j]};
        }
    }
    return n;
}

#undef AVX2

#else

bool avx2_runs() { return false; }
int blend_row_avx2(const uint32_t*, uint32_t*, int) { return 0; }
int blend_tinted_row_avx2(const uint32_t*, uint32_t*, int, uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
void rows_avx2(const Quad& q, const Row* rows, int n) { rows_plain(q, rows, n); }
int spans_avx2(const Spans& sp, int y0, int y1, Row* out) { return spans_plain(sp, y0, y1, out); }

#endif

}  // namespace eng::platform::quads
