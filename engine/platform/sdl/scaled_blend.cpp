#include "engine/platform/sdl/scaled_blend.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/platform/sdl/pixel_blend.h"
#include "engine/platform/sdl/sdl_draw.h"
#include "engine/platform/sdl/sdl_renderer.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SELKORA_AVX2 1
#include <immintrin.h>
#endif

namespace eng::platform {
namespace {

#if defined(SELKORA_AVX2)
// The stretch's loops (Stretch::mix_rows, quarter_columns) twice as wide
// where the CPU has AVX2 (it is asked once): the same sums.
#define AVX2 __attribute__((target("avx2")))

bool avx2_runs() {
    static const bool on = __builtin_cpu_supports("avx2");
    return on;
}

// Channels [0, n) of two rows of texels (Stretch::mix_rows), 16 at a time;
// returns how far it went.
AVX2 int mix_rows_avx2(const uint8_t* top, const uint8_t* bottom, int n, int top_w, int bottom_w, int top2,
                       int bottom2, uint16_t* f, uint16_t* also) {
    const __m256i wt = _mm256_set1_epi16(short(top_w)), wb = _mm256_set1_epi16(short(bottom_w));
    const __m256i wt2 = _mm256_set1_epi16(short(top2)), wb2 = _mm256_set1_epi16(short(bottom2));
    int k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(top + k)));
        const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + k)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(f + k),
                            _mm256_add_epi16(_mm256_mullo_epi16(a, wt), _mm256_mullo_epi16(b, wb)));
        if (also)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(also + k),
                                _mm256_add_epi16(_mm256_mullo_epi16(a, wt2), _mm256_mullo_epi16(b, wb2)));
    }
    return k;
}

AVX2 inline __attribute__((always_inline)) __m256i quarter_pairs(__m256i ab) {
    const __m256i ba = _mm256_shuffle_epi32(ab, _MM_SHUFFLE(1, 0, 3, 2));
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(ab, _mm256_add_epi16(ab, ab)), ba), 4);
}

AVX2 int quarter_columns_avx2(const uint16_t* f, int texels, int room, uint32_t* out) {
    int done = 0;
    for (int k = 0; done + 8 <= room && k + 5 <= texels; done += 8, k += 4) {
        // Texels (k, k + 1 | k + 2, k + 3) and (k + 1, k + 2 | k + 3, k + 4): packed
        // lane by lane, pixels 2k + 1 .. 2k + 4, then 2k + 5 .. 2k + 8.
        const __m256i a = quarter_pairs(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(f + 4 * k)));
        const __m256i b = quarter_pairs(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(f + 4 * k + 4)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + done), _mm256_packus_epi16(a, b));
    }
    return done;
}
#undef AVX2
#endif

// SDL's bilinear stretch: source positions in 16.16 fixed point, weights of
// 7 bits (0..128), each channel first between two rows, then between two
// columns, one rounding down at the end (its SSE2 loop; its plain C loop,
// used where SSE2 is missing, rounds after each step).
struct Axis {
    int64_t start = 0;  // the first pixel's source position
    int step = 0;
    int n = 0;  // source texels
    Axis(int n_src, int n_dst) : step(int((uint32_t(n_src) << 16) / uint32_t(n_dst))), n(n_src) {
        // The first pixel's centre mapped into the source, rounded as SDL
        // rounds it, less half a texel.
        start = int64_t((int64_t(step) * 0x8000 + 0x8000) >> 16) - 0x8000;
    }
};

// Where pixel i takes its texels: i0, and i1 with weight w of 128. Pixels
// before the first texel's centre or past the last one's take that texel.
struct Tap {
    int i0, i1, w;
};

Tap tap(const Axis& a, int i) {
    const int64_t fp = a.start + int64_t(i) * a.step;
    if (fp < 0) return {0, 0, 0};
    const int at = int(uint32_t(fp) >> 16);
    if (at > a.n - 2) return {a.n - 1, a.n - 1, 0};
    return {at, at + 1, int(uint32_t(fp >> 9) & 127)};
}

// The columns of one stretch, [x0, x1) of the destination, worked out once
// for all its rows: the texels each takes (as offsets into the row's
// vertically filtered texels, from the first one used) and their weights.
class Stretch {
public:
    Stretch(const uint32_t* src, int src_pitch, int sw, int sh, int dw, int dh, int x0, int x1)
        : src_(reinterpret_cast<const uint8_t*>(src)), pitch_(src_pitch), rows_(sh, dh), cols_(sw, dw),
          width_(x1 - x0), off0_(buffers().off0), off1_(buffers().off1), weights_(buffers().weights),
          filtered_(buffers().filtered), second_(buffers().second) {
        x0_ = x0;
        twice_ = dw == 2 * sw;
        // At twice the size both ways every weight is 0, 32, 96 or 128: the
        // sums then fit in 16 bits, which halves the work (see quarter_rows).
#if defined(__SSE2__)
        quarters_ = twice_ && dh == 2 * sh;
#endif
        first_ = tap(cols_, x0).i0;
        last_ = tap(cols_, x1 - 1).i1;
        // The quarters' columns are regular but at the ends, which take their texels as they go.
        if (!quarters_) {
            off0_.resize(size_t(width_));
            off1_.resize(size_t(width_));
            weights_.resize(size_t(width_));
            for (int j = 0; j < width_; ++j) {
                const Tap t = tap(cols_, x0 + j);
                off0_[size_t(j)] = (t.i0 - first_) * 4;
                off1_[size_t(j)] = (t.i1 - first_) * 4;
                weights_[size_t(j)] = uint32_t(128 - t.w) | uint32_t(t.w) << 16;
            }
        }
        filtered_.resize(size_t(last_ - first_ + 1) * 4);
        second_.resize(filtered_.size());
    }

    // Destination row y into `out` (width_ pixels).
    void row(int y, uint32_t* out) {
        const Tap t = tap(rows_, y);
#if defined(__SSE2__)
        if (quarters_) {
            quarter_rows(t, t.w, nullptr);
            quarter_columns(filtered_.data(), out);
            return;
        }
#endif
        filter_rows(t, t.w, nullptr);
        filter_columns(filtered_.data(), out);
    }

    // Rows y and y + 1. Drawn larger, both often lie between the same two
    // rows of texels, which are then read once for both.
    void row_pair(int y, uint32_t* a, uint32_t* b) {
        const Tap t = tap(rows_, y), u = tap(rows_, y + 1);
        if (t.i0 != u.i0 || t.i1 != u.i1) {
            row(y, a);
            row(y + 1, b);
            return;
        }
#if defined(__SSE2__)
        if (quarters_) {
            quarter_rows(t, u.w, second_.data());
            quarter_columns(filtered_.data(), a);
            quarter_columns(second_.data(), b);
            return;
        }
#endif
        filter_rows(t, u.w, second_.data());
        filter_columns(filtered_.data(), a);
        filter_columns(second_.data(), b);
    }

private:
    // Each texel used, between the rows of `t`: channel * (128 - w) + next
    // row's * w, into filtered_; with `also`, the same rows with weight w2 there.
    void filter_rows(const Tap& t, int w2, uint16_t* also) { mix_rows(t, 128 - t.w, t.w, 128 - w2, w2, also); }

    // Each texel used, between the rows of `t`: channel * top + next row's *
    // bottom, into filtered_; with `also`, weighed by top2 and bottom2 there.
    void mix_rows(const Tap& t, int top_w, int bottom_w, int top2, int bottom2, uint16_t* also) {
        const uint8_t* top = src_ + size_t(t.i0) * size_t(pitch_) + size_t(first_) * 4;
        const uint8_t* bottom = src_ + size_t(t.i1) * size_t(pitch_) + size_t(first_) * 4;
        uint16_t* f = filtered_.data();
        const int n = (last_ - first_ + 1) * 4;
        int k = 0;
#if defined(SELKORA_AVX2)
        if (avx2_runs()) k = mix_rows_avx2(top, bottom, n, top_w, bottom_w, top2, bottom2, f, also);
#endif
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i wt = _mm_set1_epi16(short(top_w)), wb = _mm_set1_epi16(short(bottom_w));
        const __m128i wt2 = _mm_set1_epi16(short(top2)), wb2 = _mm_set1_epi16(short(bottom2));
        auto mix = [](__m128i a, __m128i b, __m128i ta, __m128i tb) {
            return _mm_add_epi16(_mm_mullo_epi16(a, ta), _mm_mullo_epi16(b, tb));
        };
        for (; k + 16 <= n; k += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + k));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + k));
            const __m128i alo = _mm_unpacklo_epi8(a, zero), ahi = _mm_unpackhi_epi8(a, zero);
            const __m128i blo = _mm_unpacklo_epi8(b, zero), bhi = _mm_unpackhi_epi8(b, zero);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(f + k), mix(alo, blo, wt, wb));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(f + k + 8), mix(ahi, bhi, wt, wb));
            if (also) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(also + k), mix(alo, blo, wt2, wb2));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(also + k + 8), mix(ahi, bhi, wt2, wb2));
            }
        }
#endif
        for (; k < n; ++k) {
            f[k] = uint16_t(top[k] * top_w + bottom[k] * bottom_w);
            if (also) also[k] = uint16_t(top[k] * top2 + bottom[k] * bottom2);
        }
    }

    // Each pixel between its two filtered texels, rounded down once.
    void filter_columns(const uint16_t* f, uint32_t* out) const {
        int j = 0;
#if defined(__SSE2__)
        if (twice_) j = filter_twice(f, out);
        auto one = [&](int at) {
            const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(f + off0_[size_t(at)]));
            const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(f + off1_[size_t(at)]));
            const __m128i w = _mm_set1_epi32(int(weights_[size_t(at)]));
            return _mm_srli_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), w), 14);
        };
        for (; j + 4 <= width_; j += 4) {
            const __m128i p01 = _mm_packs_epi32(one(j), one(j + 1)), p23 = _mm_packs_epi32(one(j + 2), one(j + 3));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(p01, p23));
        }
#endif
        one_by_one(f, j, width_, out);
    }

    void one_by_one(const uint16_t* f, int from, int to, uint32_t* out) const {
        for (int j = from; j < to; ++j) {
            const uint16_t *a = f + off0_[size_t(j)], *b = f + off1_[size_t(j)];
            const uint32_t wa = weights_[size_t(j)] & 0xffff, wb = weights_[size_t(j)] >> 16;
            uint32_t px = 0;
            for (int ch = 0; ch < 4; ++ch) px |= ((a[ch] * wa + b[ch] * wb) >> 14) << (8 * ch);
            out[j] = px;
        }
    }

#if defined(__SSE2__)
    // At twice the size (a tablet's screen) pixels 2k + 1 and 2k + 2 both lie
    // between texels k and k + 1, a quarter and three quarters of the way:
    // one load of the two gives both. Returns where the general loop goes on.
    int filter_twice(const uint16_t* filtered, uint32_t* out) const {
        int j = 0;
        // To the first pixel 2k + 1 (pixel 0, before the first texel's centre, takes that texel alone).
        while (j < width_ && (x0_ + j) % 2 == 0) ++j;
        one_by_one(filtered, 0, j, out);
        if (j >= width_) return j;
        const uint16_t* f = filtered + off0_[size_t(j)];
        const __m128i quarter = _mm_set1_epi32(96 | 32 << 16), three = _mm_set1_epi32(32 | 96 << 16);
        auto pair = [&](const uint16_t* at, __m128i& a, __m128i& b) {
            const __m128i both = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            const __m128i mixed = _mm_unpacklo_epi16(both, _mm_srli_si128(both, 8));
            a = _mm_srli_epi32(_mm_madd_epi16(mixed, quarter), 14);
            b = _mm_srli_epi32(_mm_madd_epi16(mixed, three), 14);
        };
        // Four pixels from texels k .. k + 2; the last pixel, past the last
        // texel's centre, is left to the general loop.
        const int texels = int(filtered_.size() / 4) - (off0_[size_t(j)] / 4);
        int k = 0;
        for (; j + 4 <= width_ && k + 3 <= texels; j += 4, k += 2) {
            __m128i p0, p1, p2, p3;
            pair(f + 4 * k, p0, p1);
            pair(f + 4 * k + 4, p2, p3);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j),
                             _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_packs_epi32(p2, p3)));
        }
        return j;
    }
#endif

#if defined(__SSE2__)
    // Twice the size both ways. Every weight is a multiple of 32, so the
    // pixel SDL gives, (sum of texel * row weight * column weight) >> 14, is
    // (sum of texel * (row weight / 32) * (column weight / 32)) >> 4 exactly:
    // the same integers divided by 1024 first, each sum at most 255 * 16.
    // Rows first, as quarters (4 - w / 32 and w / 32), into 16-bit texels.
    void quarter_rows(const Tap& t, int w2, uint16_t* also) {
        mix_rows(t, 4 - (t.w >> 5), t.w >> 5, 4 - (w2 >> 5), w2 >> 5, also);
    }

    // Then columns: pixels 2k + 1 and 2k + 2 are (3a + b) >> 4 and (a + 3b) >> 4
    // of texels a = k and b = k + 1, that is 3 (a, b) + (b, a): both from one load.
    void quarter_columns(const uint16_t* filtered, uint32_t* out) const {
        auto one = [&](int j) {
            const Tap t = tap(cols_, x0_ + j);
            const uint16_t *a = filtered + (t.i0 - first_) * 4, *b = filtered + (t.i1 - first_) * 4;
            const uint32_t wb = uint32_t(t.w) >> 5, wa = 4 - wb;
            uint32_t px = 0;
            for (int ch = 0; ch < 4; ++ch) px |= ((a[ch] * wa + b[ch] * wb) >> 4) << (8 * ch);
            out[j] = px;
        };
        int j = 0;
        // To the first pixel 2k + 1 (pixel 0, before the first texel's centre, takes that texel alone).
        for (; j < width_ && (x0_ + j) % 2 == 0; ++j) one(j);
        if (j < width_) {
            const int at = tap(cols_, x0_ + j).i0 - first_;
            const uint16_t* f = filtered + at * 4;
            const int texels = last_ - first_ + 1 - at;
            auto two = [](__m128i ab) {
                const __m128i ba = _mm_shuffle_epi32(ab, _MM_SHUFFLE(1, 0, 3, 2));
                return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(ab, _mm_add_epi16(ab, ab)), ba), 4);
            };
            int k = 0;
#if defined(SELKORA_AVX2)
            if (avx2_runs()) {
                const int done = quarter_columns_avx2(f, texels, width_ - j, out + j);
                j += done;
                k += done / 2;
            }
#endif
            // Four pixels from texels k .. k + 2; the last pixel, past the last
            // texel's centre, is left to the loop below.
            for (; j + 4 <= width_ && k + 3 <= texels; j += 4, k += 2) {
                const __m128i p01 = two(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f + 4 * k)));
                const __m128i p23 = two(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f + 4 * k + 4)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(p01, p23));
            }
        }
        for (; j < width_; ++j) one(j);
    }
#endif

    // The tables, kept from one stretch to the next (drawing a frame's boxes
    // makes many small ones).
    struct Buffers {
        std::vector<int> off0, off1;
        std::vector<uint32_t> weights;
        std::vector<uint16_t> filtered, second;
    };
    static Buffers& buffers() {
        static thread_local Buffers b;
        return b;
    }

    const uint8_t* src_;
    int pitch_;
    Axis rows_, cols_;
    int width_;
    int x0_ = 0;          // the first column's place in the destination
    bool twice_ = false;  // drawn at exactly twice the picture's width
    bool quarters_ = false;  // and height
    int first_ = 0, last_ = 0;  // the texels the columns use
    std::vector<int>& off0_;
    std::vector<int>& off1_;
    std::vector<uint32_t>& weights_;  // 128 - w in the low half, w in the high
    std::vector<uint16_t>& filtered_;
    std::vector<uint16_t>& second_;
};

bool own_scaled_copies = true;

}  // namespace

void use_own_scaled_copies(bool on) { own_scaled_copies = on; }
bool own_scaled_copies_on() { return own_scaled_copies; }

void stretch_linear(const uint32_t* src, int src_pitch, int sw, int sh, int dw, int dh, int x0, int y0, int x1,
                    int y1, uint32_t* out, int out_pitch) {
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || x1 <= x0 || y1 <= y0) return;
    Stretch s(src, src_pitch, sw, sh, dw, dh, x0, x1);
    auto at = [&](int y) { return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + size_t(y - y0) * size_t(out_pitch)); };
    int y = y0;
    for (; y + 2 <= y1; y += 2) s.row_pair(y, at(y), at(y + 1));
    if (y < y1) s.row(y, at(y));
}

namespace {

#if defined(__SSE2__)
// The whole of d's stretch, kept from the second frame it is drawn in, or
// the first when it is drawn `whole`; null while it is not.
const uint32_t* kept_stretch(const uint32_t* src, int src_pitch, const ScaledDraw& d, bool whole, const Keep& keep) {
    if (!keep.cache) return nullptr;
    const PixelCache::Key key{1, int64_t(keep.id), int64_t(keep.version), d.sx, d.sy, d.sw, d.sh, d.dw, d.dh};
    const size_t n = size_t(d.dw) * size_t(d.dh);
    bool want = false;
    if (const uint32_t* px = keep.cache->find(key, n, want, whole)) return px;
    uint32_t* px = want ? keep.cache->make(key, n) : nullptr;
    if (px) stretch_linear(src, src_pitch, d.sw, d.sh, d.dw, d.dh, 0, 0, d.dw, d.dh, px, d.dw * 4);
    return px;
}

// Stretched rows onto the target as SDL blits them with d's mode, colour and
// opacity, for the modes our blends do not take (added, multiplied, a tinted
// copy).
class SdlRowsBlit {
public:
    SdlRowsBlit(const uint32_t* px, int w, int h, int pitch, const ScaledDraw& d, SDL_Surface* dst)
        : rows_(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(px), w, h, 32, pitch, SDL_PIXELFORMAT_ARGB8888)),
          dst_(dst) {
        if (!rows_) return;
        SDL_SetSurfaceBlendMode(rows_, SDL_BlendMode(d.blend));
        SDL_SetSurfaceColorMod(rows_, d.r, d.g, d.b);
        SDL_SetSurfaceAlphaMod(rows_, d.a);
        SDL_GetClipRect(dst_, &clip_was_);
        SDL_SetClipRect(dst_, nullptr);
    }
    ~SdlRowsBlit() {
        if (!rows_) return;
        SDL_SetClipRect(dst_, &clip_was_);
        SDL_FreeSurface(rows_);
    }
    SdlRowsBlit(const SdlRowsBlit&) = delete;
    SdlRowsBlit& operator=(const SdlRowsBlit&) = delete;
    bool ok() const { return rows_ != nullptr; }
    // Its first n rows at (x, y).
    void blit(int x, int y, int w, int n) {
        SDL_Rect from{0, 0, w, n}, at{x, y, w, n};
        SDL_BlitSurface(rows_, &from, dst_, &at);
    }

private:
    SDL_Surface* rows_;
    SDL_Surface* dst_;
    SDL_Rect clip_was_{};
};

// Stretched rows blended onto `to` by our own loops, where d's mode is one
// of them (blended, tinted or fading); false for the others.
bool blend_own(const uint32_t* from, int from_pitch, const ScaledDraw& d, uint32_t* to, int to_pitch, int w, int h) {
    if (d.blend != SDL_BLENDMODE_BLEND) return false;
    if ((d.r & d.g & d.b & d.a) == 255) blend_argb(from, from_pitch, to, to_pitch, w, h);
    else blend_tinted(from, from_pitch, to, to_pitch, w, h, d.r, d.g, d.b, d.a);
    return true;
}

// w x h pixels of a kept stretch (rows d.dw apart) drawn at (x, y) as d says.
void from_kept(const uint32_t* from, const ScaledDraw& d, SDL_Surface* dst, int x, int y, int w, int h) {
    const int from_pitch = d.dw * 4;
    auto* to = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(dst->pixels) + size_t(y) * size_t(dst->pitch) + size_t(x) * 4);
    if (blend_own(from, from_pitch, d, to, dst->pitch, w, h)) return;
    if ((d.r & d.g & d.b & d.a) == 255 && d.blend == SDL_BLENDMODE_NONE) {
        for (int k = 0; k < h; ++k)
            std::memcpy(reinterpret_cast<uint8_t*>(to) + size_t(k) * size_t(dst->pitch), from + size_t(k) * size_t(d.dw),
                        size_t(w) * 4);
        return;
    }
    SdlRowsBlit rows(from, w, h, from_pitch, d, dst);
    if (rows.ok()) rows.blit(x, y, w, h);
}
#endif

}  // namespace

bool draw_scaled(const uint32_t* tex, int tex_pitch, const ScaledDraw& d, SDL_Surface* dst, int x0, int y0, int x1,
                 int y1, Keep keep) {
#if !defined(__SSE2__)
    (void)tex, (void)tex_pitch, (void)d, (void)dst, (void)x0, (void)y0, (void)x1, (void)y1, (void)keep;
    return false;
#else
    if (!dst || !dst->format || dst->format->format != SDL_PIXELFORMAT_ARGB8888 || SDL_MUSTLOCK(dst)) return false;
    if (d.sw <= 0 || d.sh <= 0 || d.dw <= 0 || d.dh <= 0) return true;  // SDL draws nothing either
    x0 = std::max({x0, d.dx, 0});
    y0 = std::max({y0, d.dy, 0});
    x1 = std::min({x1, d.dx + d.dw, dst->w});
    y1 = std::min({y1, d.dy + d.dh, dst->h});
    if (x1 <= x0 || y1 <= y0) return true;
    const bool white = (d.r & d.g & d.b & d.a) == 255;
    const bool blend = white && d.blend == SDL_BLENDMODE_BLEND, copy = white && d.blend == SDL_BLENDMODE_NONE;
    const bool tinted = !white && d.blend == SDL_BLENDMODE_BLEND;
    const int w = x1 - x0;
    const auto* src = reinterpret_cast<const uint8_t*>(tex) + size_t(d.sy) * size_t(tex_pitch) + size_t(d.sx) * 4;
    const bool whole = x0 == d.dx && y0 == d.dy && x1 == d.dx + d.dw && y1 == d.dy + d.dh;
    if (const uint32_t* kept = kept_stretch(reinterpret_cast<const uint32_t*>(src), tex_pitch, d, whole, keep)) {
        from_kept(kept + size_t(y0 - d.dy) * size_t(d.dw) + size_t(x0 - d.dx), d, dst, x0, y0, w, y1 - y0);
        return true;
    }
    // A few rows at a time stay in the cache between the stretch and the
    // blend; SDL's own blit is called for more at once.
    const int block = blend || copy || tinted ? 2 : 16;
    static thread_local std::vector<uint32_t> buf;
    buf.resize(size_t(w) * size_t(block));
    std::optional<SdlRowsBlit> rows;
    if (!blend && !copy && !tinted) {
        rows.emplace(buf.data(), w, block, w * 4, d, dst);
        if (!rows->ok()) return false;
    }
    Stretch s(reinterpret_cast<const uint32_t*>(src), tex_pitch, d.sw, d.sh, d.dw, d.dh, x0 - d.dx, x1 - d.dx);
    for (int y = y0; y < y1; y += block) {
        const int n = std::min(block, y1 - y);
        auto* to = static_cast<uint8_t*>(dst->pixels) + size_t(y) * size_t(dst->pitch) + size_t(x0) * 4;
        // Straight into the target when copied.
        uint32_t* rows_at = copy ? reinterpret_cast<uint32_t*>(to) : buf.data();
        const size_t rows_pitch = copy ? size_t(dst->pitch) / 4 : size_t(w);
        int k = 0;
        for (; k + 2 <= n; k += 2) s.row_pair(y + k - d.dy, rows_at + size_t(k) * rows_pitch, rows_at + size_t(k + 1) * rows_pitch);
        if (k < n) s.row(y + k - d.dy, rows_at + size_t(k) * rows_pitch);
        if (copy) continue;
        if (!blend_own(buf.data(), w * 4, d, reinterpret_cast<uint32_t*>(to), dst->pitch, w, n)) rows->blit(x0, y, w, n);
    }
    return true;
#endif
}

}  // namespace eng::platform
