// Particles' own sampler: every pixel loop it may pick (eight pixels at a
// time where the CPU can, four, one) must give exactly the pixels of the
// plain rule below, which is what the screenshots and replays were made with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/platform/sdl/pixel_blend.h"
#include "engine/platform/sdl/turned_quads.h"

namespace {

using eng::platform::QuadLoop;
using eng::platform::TurnedQuad;

struct Picture {
    int w, h, pitch;  // pitch in pixels, past the width where it differs
    std::vector<uint32_t> px;
};

// The rule, one pixel at a time: a row draws from its first to its last pixel
// whose centre lies inside (s and t in [0, 1), worked out as floats from the
// box's first pixel), the texel of the first in 16.16 fixed point stepped along
// the row, then cut to the clip box.
void reference_quad(const TurnedQuad& q, const Picture& tex, Picture& dst, int cx0, int cy0, int cx1, int cy1) {
    const float e1x = q.x[1] - q.x[0], e1y = q.y[1] - q.y[0], e2x = q.x[2] - q.x[0], e2y = q.y[2] - q.y[0];
    const float det = e1x * e2y - e1y * e2x;
    if (!(std::fabs(det) > 1e-6f)) return;
    const float sdx = e2y / det, sdy = -e2x / det, tdx = -e1y / det, tdy = e1x / det;
    const float xs4[4] = {q.x[0], q.x[1], q.x[2], q.x[1] + e2x}, ys4[4] = {q.y[0], q.y[1], q.y[2], q.y[1] + e2y};
    const float x0 = *std::min_element(xs4, xs4 + 4), x1 = *std::max_element(xs4, xs4 + 4);
    const float y0 = *std::min_element(ys4, ys4 + 4), y1 = *std::max_element(ys4, ys4 + 4);
    if (!(std::fabs(x0) < 1e6f && std::fabs(x1) < 1e6f && std::fabs(y0) < 1e6f && std::fabs(y1) < 1e6f)) return;
    const int bx0 = int(std::floor(x0)), bx1 = int(std::ceil(x1)) + 1;
    const float us = (q.u[1] - q.u[0]) * tex.w, ut = (q.u[2] - q.u[0]) * tex.w, u0 = q.u[0] * tex.w;
    const float vs = (q.v[1] - q.v[0]) * tex.h, vt = (q.v[2] - q.v[0]) * tex.h, v0 = q.v[0] * tex.h;
    const int32_t du = int32_t((sdx * us + tdx * ut) * 65536.0f), dv = int32_t((sdx * vs + tdx * vt) * 65536.0f);
    const uint32_t tint[4] = {(q.tint & 255) + 1, ((q.tint >> 8) & 255) + 1, ((q.tint >> 16) & 255) + 1, (q.tint >> 24) + 1};
    for (int y = std::max(cy0, int(std::floor(y0))); y < std::min(cy1, int(std::ceil(y1)) + 1); ++y) {
        const float py = float(y) + 0.5f - q.y[0], px0 = float(bx0) + 0.5f - q.x[0];
        const float s0 = sdx * px0 + sdy * py, t0 = tdx * px0 + tdy * py;
        auto inside = [&](int x, float& s, float& t) {
            s = s0 + sdx * float(x - bx0);
            t = t0 + tdx * float(x - bx0);
            return s >= 0 && s < 1 && t >= 0 && t < 1;
        };
        int first = bx1, last = bx0 - 1;
        float s_first = 0, t_first = 0, s, t;
        for (int x = bx0; x < bx1; ++x)
            if (inside(x, s, t)) {
                if (first == bx1) first = x, s_first = s, t_first = t;
                last = x;
            }
        if (first > last) continue;
        const int32_t uf = int32_t((u0 + s_first * us + t_first * ut) * 65536.0f);
        const int32_t vf = int32_t((v0 + s_first * vs + t_first * vt) * 65536.0f);
        for (int x = std::max(first, cx0); x <= last && x < cx1; ++x) {
            const int32_t u = int32_t(uint32_t(uf) + uint32_t(du) * uint32_t(x - first));
            const int32_t v = int32_t(uint32_t(vf) + uint32_t(dv) * uint32_t(x - first));
            const uint32_t texel =
                tex.px[size_t(std::clamp(v >> 16, 0, tex.h - 1) * tex.pitch + std::clamp(u >> 16, 0, tex.w - 1))];
            uint32_t c[4];
            for (int k = 0; k < 4; ++k) c[k] = (((texel >> (8 * k)) & 255) * tint[k]) >> 8;
            if (c[3] == 0) continue;
            uint32_t& d = dst.px[size_t(y * dst.pitch + x)];
            if (q.add) {
                uint32_t out = d & 0xff000000u;
                for (int k = 0; k < 3; ++k)
                    out |= std::min<uint32_t>(c[k] * c[3] / 255 + ((d >> (8 * k)) & 255), 255) << (8 * k);
                d = out;
            } else {
                d = eng::platform::blend_argb_pixel(c[3] << 24 | c[2] << 16 | c[1] << 8 | c[0], d);
            }
        }
    }
}

Picture random_picture(int w, int h, int pitch, std::mt19937& rng, int clear_in) {
    Picture p{w, h, pitch, std::vector<uint32_t>(size_t(pitch) * size_t(h))};
    for (uint32_t& v : p.px) {
        v = rng();
        const int pick = int(rng() % 4);
        if (clear_in && rng() % uint32_t(clear_in) == 0) v &= 0x00ffffffu;  // runs of clear texels, as pictures have
        else if (pick == 0) v |= 0xff000000u;
    }
    return p;
}

TEST(TurnedQuads, EveryLoopDrawsThePixelsOfThePlainRule) {
    struct Case {
        std::string name;
        float cx, cy, w, h, degrees;  // centre, sides, turn
        uint32_t tint;
        bool add;
        int clip[4];  // x0, y0, x1, y1 of the box to draw into
    };
    const int W = 61, H = 47, P = 64;  // a frame whose rows hold a few pixels more than it shows
    std::vector<Case> cases = {
        {"confetti", 20.3f, 21.7f, 14, 14, 30, 0xe6d04a80u, false, {0, 0, W, H}},
        {"unturned, on whole pixels", 20, 20, 14, 14, 0, 0xffffffffu, false, {0, 0, W, H}},
        {"turned 45", 30.5f, 22, 16, 16, 45, 0xffffffffu, false, {0, 0, W, H}},
        {"turned 90", 31.25f, 20.75f, 18, 9, 90, 0xff20ff80u, false, {0, 0, W, H}},
        {"off the top left corner", 2, 3, 20, 15, 17, 0xc0ffffffu, false, {0, 0, W, H}},
        {"off the bottom right corner", 58, 45, 20, 15, 200, 0xffffffffu, false, {0, 0, W, H}},
        {"wider than the frame", 30, 25, 90, 8, 3, 0xffffffffu, false, {0, 0, W, H}},
        {"all off the frame", -30, 20, 10, 10, 20, 0xffffffffu, false, {0, 0, W, H}},
        {"cut by a box", 30, 24, 30, 30, 33, 0xfff0c090u, false, {13, 17, 41, 38}},
        {"cut to one column", 30, 24, 30, 30, 33, 0xffffffffu, false, {29, 0, 30, H}},
        {"tint of alpha 0", 20, 20, 14, 14, 30, 0x00ffffffu, false, {0, 0, W, H}},
        {"tint of alpha 255, black", 20, 20, 14, 14, 30, 0xff000000u, false, {0, 0, W, H}},
        // A hair from unturned: the edges' slopes are huge, the first guess at
        // a row's ends pixels off.
        {"turned a hair", 30.3f, 22.6f, 40, 30, 0.00005f, 0xffffffffu, false, {0, 0, W, H}},
        {"turned a hair from 90", 30.7f, 23.1f, 30, 40, 89.99999f, 0xffffffffu, false, {0, 0, W, H}},
        {"turned a hair, cut", 30.3f, 22.6f, 40, 30, -0.00002f, 0xffffffffu, false, {5, 9, 50, 30}},
        {"near zero size", 20.5f, 20.5f, 0.01f, 0.01f, 10, 0xffffffffu, false, {0, 0, W, H}},
        {"one pixel thin", 20.5f, 20.5f, 1.2f, 30, 77, 0xffffffffu, false, {0, 0, W, H}},
        {"added", 25.1f, 30.9f, 9, 9, -71, 0xff78c8ffu, true, {0, 0, W, H}},
        {"added, cut", 25.1f, 30.9f, 19, 19, -71, 0xb078c8ffu, true, {20, 20, 33, 40}},
    };
    std::mt19937 rng(25);
    auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    for (int k = 0; k < 300; ++k) {
        Case c{"random " + std::to_string(k), uniform(-10, W + 10), uniform(-10, H + 10), uniform(0.2f, 40),
               uniform(0.2f, 40), uniform(-360, 360), uint32_t(rng()), k % 10 == 0, {0, 0, W, H}};
        if (k % 4 == 0) c.tint |= 0x00ffffffu;  // white: the texels as they are
        if (k % 3 == 0) {
            const int x0 = int(rng() % W), y0 = int(rng() % H);
            c.clip[0] = x0, c.clip[1] = y0, c.clip[2] = x0 + 1 + int(rng() % uint32_t(W - x0));
            c.clip[3] = y0 + 1 + int(rng() % uint32_t(H - y0));
        }
        cases.push_back(c);
    }
    // A texture with rows longer than its width, one wholly clear, and a
    // confetti-like strip (opaque, a half-transparent rim, clear around).
    Picture textures[3] = {random_picture(13, 9, 16, rng, 3), random_picture(8, 8, 8, rng, 1),
                           random_picture(32, 32, 32, rng, 0)};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool in = x >= 10 && x < 22 && y >= 4 && y < 28, rim = x >= 8 && x < 24 && y >= 2 && y < 30;
            textures[2].px[size_t(y * 32 + x)] = (in ? 0xff000000u : rim ? 0x80000000u : 0) | 0xffffffu;
        }
    std::vector<QuadLoop> loops;
    for (QuadLoop l : {QuadLoop::avx2, QuadLoop::sse2, QuadLoop::plain})
        if (eng::platform::quad_loop_available(l)) loops.push_back(l);
    ASSERT_FALSE(loops.empty());
    const QuadLoop was = eng::platform::use_quad_loop(QuadLoop::best);
    int drawn = 0;
    for (size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        const Picture& tex = textures[n % 3];
        SCOPED_TRACE(c.name + ", texture " + std::to_string(n % 3));
        TurnedQuad q;
        const float rad = c.degrees * 3.14159265f / 180, cs = std::cos(rad), sn = std::sin(rad);
        const float corner[3][2] = {{-c.w / 2, -c.h / 2}, {c.w / 2, -c.h / 2}, {-c.w / 2, c.h / 2}};
        // Mirrored and part of the texture now and then, as an atlas gives.
        const float uv[2][3][2] = {{{0, 0}, {1, 0}, {0, 1}}, {{0.9f, 0.1f}, {0.2f, 0.1f}, {0.9f, 0.8f}}};
        for (int k = 0; k < 3; ++k) {
            q.x[k] = c.cx + corner[k][0] * cs - corner[k][1] * sn;
            q.y[k] = c.cy + corner[k][0] * sn + corner[k][1] * cs;
            q.u[k] = uv[n % 5 == 4][k][0];
            q.v[k] = uv[n % 5 == 4][k][1];
        }
        q.tint = c.tint;
        q.add = c.add;
        Picture screen = random_picture(W, H, P, rng, 0);
        for (uint32_t& v : screen.px) v |= (rng() % 2 ? 0xff000000u : 0);  // opaque, and a little less after a blend
        Picture want = screen;
        reference_quad(q, tex, want, c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
        drawn += want.px != screen.px;
        for (QuadLoop l : loops) {
            eng::platform::use_quad_loop(l);
            Picture got = screen;
            eng::platform::draw_turned_quad(q, tex.px.data(), tex.pitch * 4, tex.w, tex.h, got.px.data(), P * 4,
                                            c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
            int wrong = 0;
            for (size_t i = 0; i < got.px.size(); ++i)
                if (got.px[i] != want.px[i] && wrong++ < 3)
                    ADD_FAILURE() << "loop " << int(l) << ", pixel (" << i % P << ", " << i / P << "): " << std::hex
                                  << got.px[i] << ", want " << want.px[i];
            EXPECT_EQ(wrong, 0) << "loop " << int(l);
        }
    }
    eng::platform::use_quad_loop(was);
    // Most cases draw something: a rule that draws nothing would pass too.
    EXPECT_GT(drawn, int(cases.size()) / 2);
}

// The rows of a quad, eight at a time, are those spans_plain gives one by one
// for any set-up, also where the first guess at a row's ends is pixels off
// (the rows then trimmed a pixel at a time): random set-ups, guesses and all.
TEST(TurnedQuads, RowsEightAtATimeAreThePlainRows) {
    if (!eng::platform::quad_loop_available(QuadLoop::avx2)) GTEST_SKIP() << "no AVX2 here";
    namespace quads = eng::platform::quads;
    std::mt19937 rng(8);
    auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    auto integer = [&](int a, int b) { return a + int(rng() % uint32_t(b - a + 1)); };
    int rows_seen = 0;
    for (int k = 0; k < 5000; ++k) {
        quads::Spans sp;
        sp.sdx = uniform(-0.3f, 0.3f), sp.sdy = uniform(-0.3f, 0.3f);
        sp.tdx = uniform(-0.3f, 0.3f), sp.tdy = uniform(-0.3f, 0.3f);
        sp.px0 = uniform(0, 1), sp.y0 = uniform(-5, 40);
        sp.xs_box = integer(-5, 20), sp.xe_box = sp.xs_box + integer(1, 40);
        for (quads::Spans::Bound& b : sp.bounds)
            b = {rng() % 4 != 0, uniform(-3, 3), uniform(-12, 2), uniform(-2, 16), uniform(-0.2f, 0.2f)};
        sp.u0 = uniform(-4, 40), sp.us = uniform(-40, 40), sp.ut = uniform(-40, 40);
        sp.v0 = uniform(-4, 40), sp.vs = uniform(-40, 40), sp.vt = uniform(-40, 40);
        sp.du = int32_t(rng() % 400000) - 200000, sp.dv = int32_t(rng() % 400000) - 200000;
        sp.clip_x0 = integer(-2, 20), sp.clip_x1 = sp.clip_x0 + integer(0, 40);
        const int y0 = integer(-3, 40), y1 = y0 + integer(0, 64);
        quads::Row want[64], got[64];
        const int n = quads::spans_plain(sp, y0, y1, want);
        ASSERT_EQ(quads::spans_avx2(sp, y0, y1, got), n) << "set-up " << k;
        for (int i = 0; i < n; ++i) {
            const quads::Row &w = want[i], &g = got[i];
            ASSERT_TRUE(g.y == w.y && g.x0 == w.x0 && g.x1 == w.x1 && g.u == w.u && g.v == w.v)
                << "set-up " << k << ", row " << w.y << ": [" << g.x0 << ", " << g.x1 << ") at " << g.u << ", " << g.v
                << ", want [" << w.x0 << ", " << w.x1 << ") at " << w.u << ", " << w.v;
        }
        rows_seen += n;
    }
    EXPECT_GT(rows_seen, 1000);  // most set-ups cover no pixel at all
}

}  // namespace
