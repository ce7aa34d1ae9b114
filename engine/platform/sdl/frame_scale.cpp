#include "engine/platform/sdl/frame_scale.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace eng::platform {
namespace {

// Each channel of p and q mixed as (p * (256 - w) + q * w) >> 8, w in 0..255.
inline uint32_t mix_pixel(uint32_t p, uint32_t q, uint32_t w) {
    const uint32_t iw = 256 - w;
    const uint32_t rb = (((p & 0xff00ffu) * iw + (q & 0xff00ffu) * w) >> 8) & 0xff00ffu;
    const uint32_t ag = ((((p >> 8) & 0xff00ffu) * iw + ((q >> 8) & 0xff00ffu) * w) >> 8) & 0xff00ffu;
    return rb | (ag << 8);
}

// A row mixed with the next: `n` pixels of a and b, b weighing `w`.
void mix_rows(const uint32_t* a, const uint32_t* b, uint32_t w, uint32_t* out, int n) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), wv = _mm_set1_epi16(short(w)), iwv = _mm_set1_epi16(short(256 - w));
    for (; x + 4 <= n; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), iwv),
                                                        _mm_mullo_epi16(_mm_unpacklo_epi8(q, zero), wv)), 8);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), iwv),
                                                        _mm_mullo_epi16(_mm_unpackhi_epi8(q, zero), wv)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; x < n; ++x) out[x] = mix_pixel(a[x], b[x], w);
}

// One output row from a source row: column k mixes src[col[2k]] and src[col[2k+1]].
void mix_columns(const uint32_t* src, const int* col, const uint16_t* w4, uint32_t* out, int n) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), n256 = _mm_set1_epi16(256);
    for (; x + 4 <= n; x += 4) {
        const int* c = col + 2 * x;
        const __m128i p = _mm_set_epi32(int(src[c[6]]), int(src[c[4]]), int(src[c[2]]), int(src[c[0]]));
        const __m128i q = _mm_set_epi32(int(src[c[7]]), int(src[c[5]]), int(src[c[3]]), int(src[c[1]]));
        const __m128i wlo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w4 + 4 * x));
        const __m128i whi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w4 + 4 * x + 8));
        const __m128i lo = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), _mm_sub_epi16(n256, wlo)),
                          _mm_mullo_epi16(_mm_unpacklo_epi8(q, zero), wlo)), 8);
        const __m128i hi = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), _mm_sub_epi16(n256, whi)),
                          _mm_mullo_epi16(_mm_unpackhi_epi8(q, zero), whi)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; x < n; ++x) out[x] = mix_pixel(src[col[2 * x]], src[col[2 * x + 1]], w4[4 * x]);
}

// Output positions sample the source at their centres: for each of `out`
// positions, the two source positions around it and the second's weight.
void axis(int in, int out, std::vector<int>& at, std::vector<uint16_t>& w, int copies) {
    at.resize(size_t(out) * 2);
    w.resize(size_t(out) * size_t(copies));
    for (int i = 0; i < out; ++i) {
        // In 1/256ths of a source pixel.
        const long long pos = ((2LL * i + 1) * in * 256) / (2LL * out) - 128;
        long long p0 = pos >> 8;
        int f = int(pos & 255);
        if (pos < 0) p0 = 0, f = 0;
        if (p0 >= in - 1) p0 = in - 1, f = 0;
        at[size_t(2 * i)] = int(p0);
        at[size_t(2 * i + 1)] = int(std::min<long long>(p0 + 1, in - 1));
        for (int k = 0; k < copies; ++k) w[size_t(i * copies + k)] = uint16_t(f);
    }
}

uint32_t to_layout(uint32_t argb, const PixelLayout& l) {
    return (((argb >> 16) & 255) << l.r_shift) | (((argb >> 8) & 255) << l.g_shift) | ((argb & 255) << l.b_shift) |
           l.always;
}

}  // namespace

FrameRect letterbox(int fw, int fh, int ww, int wh) {
    if (fw <= 0 || fh <= 0 || ww <= 0 || wh <= 0) return {};
    FrameRect r;
    if (int64_t(ww) * fh <= int64_t(wh) * fw) {  // the width decides
        r.w = ww;
        r.h = std::max(1, int(int64_t(fh) * ww / fw));
    } else {
        r.h = wh;
        r.w = std::max(1, int(int64_t(fw) * wh / fh));
    }
    r.x = (ww - r.w) / 2;
    r.y = (wh - r.h) / 2;
    return r;
}

void FrameScaler::tables(int sw, int sh, const FrameRect& r) {
    if (sw == sw_ && sh == sh_ && r.x == made_.x && r.y == made_.y && r.w == made_.w && r.h == made_.h) return;
    sw_ = sw;
    sh_ = sh;
    made_ = r;
    axis(sw, r.w, col_, col_w_, 4);
    axis(sh, r.h, row_, row_w_, 1);
    mixed_.resize(size_t(sw));
    out_.resize(size_t(r.w));
}

FrameRect FrameScaler::show(const uint32_t* src, int sw, int sh, int src_pitch, uint32_t* dst, int dw, int dh,
                            int dst_pitch, const PixelLayout& layout, uint32_t bar, const FrameRect* changed) {
    const FrameRect r = letterbox(sw, sh, dw, dh);
    if (r.w <= 0 || r.h <= 0) return {};
    // The frame's columns [left, right) and rows [from, to) to show again.
    int left = 0, right = sw, from = 0, to = sh;
    if (changed) {
        left = std::max(0, changed->x);
        right = std::min(sw, changed->x + changed->w);
        from = std::max(0, changed->y);
        to = std::min(sh, changed->y + changed->h);
    }
    if (from >= to || left >= right) return {};
    const bool all = !changed || (left == 0 && right == sw && from == 0 && to == sh);
    const uint32_t bar_px = to_layout(bar, layout);
    auto row_of = [](const void* base, int pitch, int y) {
        return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(base) + size_t(y) * size_t(pitch));
    };
    auto out_row = [&](int y) {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + size_t(y) * size_t(dst_pitch));
    };
    if (all)
        for (int y = 0; y < dh; ++y) {
            uint32_t* d = out_row(y);
            if (y < r.y || y >= r.y + r.h) {
                std::fill(d, d + dw, bar_px);
                continue;
            }
            std::fill(d, d + r.x, bar_px);
            std::fill(d + r.x + r.w, d + dw, bar_px);
        }
    const bool argb = layout.r_shift == 16 && layout.g_shift == 8 && layout.b_shift == 0;
    if (r.w == sw && r.h == sh) {  // one to one: a copy
        for (int y = from; y < to; ++y) {
            const uint32_t* s = row_of(src, src_pitch, y) + left;
            uint32_t* d = out_row(r.y + y) + r.x + left;
            const int n = right - left;
            if (argb && !layout.always) std::memcpy(d, s, size_t(n) * 4);
            else
                for (int x = 0; x < n; ++x) d[x] = argb ? s[x] | layout.always : to_layout(s[x], layout);
        }
        return all ? FrameRect{0, 0, dw, dh} : FrameRect{r.x + left, r.y + from, right - left, to - from};
    }
    tables(sw, sh, r);
    // The window columns made from the changed ones (the table only grows).
    int c0 = 0, c1 = r.w;
    if (!all) {
        while (c0 < r.w && col_[size_t(2 * c0 + 1)] < left) ++c0;
        c1 = c0;
        while (c1 < r.w && col_[size_t(2 * c1)] < right) ++c1;
        if (c0 >= c1) return {};
    }
    const int s0 = col_[size_t(2 * c0)], s1 = col_[size_t(2 * (c1 - 1) + 1)] + 1;  // source columns read
    int first = -1, last = -1;
    for (int y = 0; y < r.h; ++y) {
        const int y0 = row_[size_t(2 * y)], y1 = row_[size_t(2 * y + 1)];
        if (y1 < from || y0 >= to) continue;  // made only of rows that did not change
        if (first < 0) first = y;
        last = y;
        const uint32_t w = row_w_[size_t(y)];
        const uint32_t* s = row_of(src, src_pitch, y0);
        if (w != 0) {
            mix_rows(s + s0, row_of(src, src_pitch, y1) + s0, w, mixed_.data() + s0, s1 - s0);
            s = mixed_.data();
        }
        uint32_t* d = out_row(r.y + y) + r.x + c0;
        const int n = c1 - c0;
        uint32_t* o = argb ? d : out_.data();
        mix_columns(s, col_.data() + 2 * c0, col_w_.data() + 4 * c0, o, n);
        if (argb) {
            if (layout.always)
                for (int x = 0; x < n; ++x) d[x] |= layout.always;
        } else {
            for (int x = 0; x < n; ++x) d[x] = to_layout(o[x], layout);
        }
    }
    if (all) return {0, 0, dw, dh};
    if (first < 0) return {};
    return {r.x + c0, r.y + first, c1 - c0, last - first + 1};
}

}  // namespace eng::platform
