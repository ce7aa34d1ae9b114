// Our four-at-a-time blend must give exactly the pixels SDL's own blit gives:
// the screenshots and reference pictures depend on it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/platform/sdl/pixel_blend.h"

#include "pixels.h"

namespace {

using test::random_pixels;

// Eight pixels at a time where the CPU has AVX2, else four: both loops.
TEST(PixelBlend, MatchesSdlsBlitForEveryWidthAndOffset) {
    using eng::platform::QuadLoop;
    struct Case {
        int w, h, src_skip, dst_skip;  // skips: pixels before each row's first, to unalign
        bool runs = false;             // the picture's alpha in runs: clear, opaque, mixed
    };
    const Case cases[] = {{1, 1, 0, 0},  {3, 2, 1, 0},         {4, 4, 0, 3},         {5, 3, 2, 1},       {17, 5, 3, 2},
                          {768, 4, 0, 0}, {9, 3, 0, 0, true}, {61, 5, 3, 1, true}, {768, 3, 1, 0, true}};
    const QuadLoop was = eng::platform::use_quad_loop(QuadLoop::best);
    std::mt19937 rng(7);
    for (QuadLoop loop : {QuadLoop::avx2, QuadLoop::sse2})
    for (const Case& c : cases) {
        if (!eng::platform::quad_loop_available(loop)) continue;
        eng::platform::use_quad_loop(loop);
        SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << " skips " << c.src_skip << ", " << c.dst_skip
                                          << (loop == QuadLoop::avx2 ? ", eight at a time" : ", four at a time")
                                          << (c.runs ? ", in runs" : ""));
        const int sw = c.w + c.src_skip, dw = c.w + c.dst_skip;
        std::vector<uint32_t> src = random_pixels(size_t(sw) * size_t(c.h), rng, false);
        if (c.runs)
            for (size_t i = 0; i < src.size(); ++i) {
                const size_t run = (i / 11) % 3;
                if (run == 0) src[i] &= 0x00ffffffu;
                if (run == 1) src[i] |= 0xff000000u;
            }
        // The screen is opaque, and after a blend a little less: both kinds of destination.
        std::vector<uint32_t> dst = random_pixels(size_t(dw) * size_t(c.h), rng, true);
        for (size_t i = 0; i < dst.size(); i += 2) dst[i] = (dst[i] & 0x00ffffffu) | 0xfd000000u;
        std::vector<uint32_t> want = dst;

        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(src.data(), sw, c.h, 32, sw * 4, SDL_PIXELFORMAT_ARGB8888);
        SDL_Surface* d = SDL_CreateRGBSurfaceWithFormatFrom(want.data(), dw, c.h, 32, dw * 4, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_TRUE(s && d) << SDL_GetError();
        SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
        SDL_Rect from{c.src_skip, 0, c.w, c.h}, to{c.dst_skip, 0, c.w, c.h};
        ASSERT_EQ(SDL_BlitSurface(s, &from, d, &to), 0) << SDL_GetError();
        SDL_FreeSurface(s);
        SDL_FreeSurface(d);

        eng::platform::blend_argb(src.data() + c.src_skip, sw * 4, dst.data() + c.dst_skip, dw * 4, c.w, c.h);
        int wrong = 0;
        for (size_t i = 0; i < dst.size(); ++i)
            if (dst[i] != want[i] && wrong++ < 3)
                ADD_FAILURE() << "pixel " << i << ": " << std::hex << dst[i] << ", SDL gives " << want[i];
        EXPECT_EQ(wrong, 0);
    }
    eng::platform::use_quad_loop(was);
}

// Tinted and fading pictures (water drops, bubbles): blended with their
// colour and opacity, exactly as SDL's blit of a modulated surface, for any
// texel, any destination alpha, and the tails of rows past eight or four
// pixels, by both loops.
TEST(PixelBlend, TintedMatchesSdlsModulatedBlit) {
    struct Case {
        const char* what;
        uint8_t r, g, b, a;
        int w, src_skip, dst_skip;
    };
    const Case cases[] = {
        {"tinted", 250, 90, 40, 255, 37, 0, 0},
        {"fading", 255, 255, 255, 128, 37, 1, 3},
        {"tinted and fading", 120, 200, 255, 70, 64, 2, 1},
        {"to black, nearly gone", 0, 0, 0, 1, 19, 0, 2},
        {"all but white", 254, 255, 255, 254, 33, 3, 0},
        {"invisible", 90, 180, 30, 0, 9, 0, 1},
        {"one pixel", 17, 230, 101, 199, 1, 0, 0},
        {"three pixels", 255, 0, 255, 31, 3, 1, 2},
    };
    using eng::platform::QuadLoop;
    const QuadLoop was = eng::platform::use_quad_loop(QuadLoop::best);
    std::mt19937 rng(41);
    for (QuadLoop loop : {QuadLoop::avx2, QuadLoop::sse2})
    for (const Case& c : cases) {
        if (!eng::platform::quad_loop_available(loop)) continue;
        eng::platform::use_quad_loop(loop);
        SCOPED_TRACE(::testing::Message() << c.what << (loop == QuadLoop::avx2 ? ", eight at a time" : ", four at a time"));
        constexpr int h = 64;
        const int sw = c.w + c.src_skip, dw = c.w + c.dst_skip;
        // Half the rows any texel at all, half as pictures have them (runs of clear and opaque).
        std::vector<uint32_t> src = random_pixels(size_t(sw) * h, rng, false);
        for (size_t i = 0; i < src.size() / 2; ++i) src[i] = rng();
        // Every destination alpha, the screen's opaque one most often.
        std::vector<uint32_t> dst(size_t(dw) * h);
        for (size_t i = 0; i < dst.size(); ++i) dst[i] = i % 3 ? rng() | 0xff000000u : rng();
        std::vector<uint32_t> want = dst;

        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(src.data(), sw, h, 32, sw * 4, SDL_PIXELFORMAT_ARGB8888);
        SDL_Surface* d = SDL_CreateRGBSurfaceWithFormatFrom(want.data(), dw, h, 32, dw * 4, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_TRUE(s && d) << SDL_GetError();
        SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
        SDL_SetSurfaceColorMod(s, c.r, c.g, c.b);
        SDL_SetSurfaceAlphaMod(s, c.a);
        SDL_Rect from{c.src_skip, 0, c.w, h}, to{c.dst_skip, 0, c.w, h};
        ASSERT_EQ(SDL_BlitSurface(s, &from, d, &to), 0) << SDL_GetError();
        SDL_FreeSurface(s);
        SDL_FreeSurface(d);

        eng::platform::blend_tinted(src.data() + c.src_skip, sw * 4, dst.data() + c.dst_skip, dw * 4, c.w, h, c.r, c.g,
                                    c.b, c.a);
        int wrong = 0;
        for (size_t i = 0; i < dst.size(); ++i)
            if (dst[i] != want[i] && wrong++ < 3)
                ADD_FAILURE() << "pixel " << i % size_t(dw) << ", " << i / size_t(dw) << ": " << std::hex << dst[i]
                              << ", SDL gives " << want[i];
        EXPECT_EQ(wrong, 0);
    }
    eng::platform::use_quad_loop(was);
}

// Particles: our turned-quad path must draw what SDL's triangle filler draws
// for the same two triangles: the same place, turn, texels and colours, but
// for pixels along the quad's edges and where the picture changes colour
// (the two take the nearest texel with roundings of their own).
TEST(PixelBlend, TurnedQuadsDrawWhatSdlsTriangleFillerDraws) {
    struct Case {
        float cx, cy, size, degrees;
        SDL_Color tint;
        bool add;
    };
    const Case cases[] = {
        {20.3f, 21.7f, 14, 30, {255, 255, 255, 255}, false},   // confetti's size
        {20, 20, 14, 0, {255, 255, 255, 255}, false},          // unturned, on whole pixels
        {31.5f, 18.2f, 22, 137, {250, 90, 40, 200}, false},    // tinted, half transparent
        {25.1f, 30.9f, 9, -71, {120, 200, 255, 255}, true},    // added
        {3, 4, 16, 45, {255, 255, 255, 255}, false},           // partly off the top left
        {60, 60, 18, 200, {255, 255, 255, 180}, false},        // partly off the bottom right
        {30, 30, 40, 12, {255, 210, 120, 255}, false},         // larger than the texture
    };
    const int W = 64, H = 64, T = 16;
    std::mt19937 rng(11);
    // Four quarters of their own colour, one half transparent, one clear.
    std::vector<uint32_t> tex(size_t(T) * T);
    const uint32_t quarter[4] = {0xffe04020u, 0x8020c0f0u, 0x00ffffffu, 0xff30a050u};
    for (int y = 0; y < T; ++y)
        for (int x = 0; x < T; ++x) tex[size_t(y * T + x)] = quarter[(y >= T / 2) * 2 + (x >= T / 2)];
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size << " px at " << c.degrees << " degrees" << (c.add ? ", added" : ""));
        std::vector<uint32_t> screen = random_pixels(size_t(W) * H, rng, true);
        std::vector<uint32_t> want = screen;

        // SDL's own: a software renderer on the same pixels, the quad as two triangles.
        SDL_Surface* d = SDL_CreateRGBSurfaceWithFormatFrom(want.data(), W, H, 32, W * 4, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_TRUE(d) << SDL_GetError();
        SDL_Renderer* r = SDL_CreateSoftwareRenderer(d);
        ASSERT_TRUE(r) << SDL_GetError();
        SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, T, T);
        ASSERT_TRUE(t) << SDL_GetError();
        SDL_UpdateTexture(t, nullptr, tex.data(), T * 4);
        SDL_SetTextureBlendMode(t, c.add ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
        const float rad = c.degrees * 3.14159265f / 180, h = c.size / 2;
        const float cs = std::cos(rad), sn = std::sin(rad);
        const float corner[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
        const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        SDL_Vertex v[4];
        eng::platform::TurnedQuad q;
        for (int k = 0; k < 4; ++k) {
            const float x = c.cx + corner[k][0] * cs - corner[k][1] * sn, y = c.cy + corner[k][0] * sn + corner[k][1] * cs;
            v[k] = {{x, y}, c.tint, {uv[k][0], uv[k][1]}};
            if (k == 2) continue;
            const int at = k == 3 ? 2 : k;
            q.x[at] = x;
            q.y[at] = y;
            q.u[at] = uv[k][0];
            q.v[at] = uv[k][1];
        }
        const int idx[6] = {0, 1, 2, 0, 2, 3};
        ASSERT_EQ(SDL_RenderGeometry(r, t, v, 4, idx, 6), 0) << SDL_GetError();
        SDL_RenderFlush(r);
        SDL_DestroyTexture(t);
        SDL_DestroyRenderer(r);
        SDL_FreeSurface(d);

        q.tint = uint32_t(c.tint.a) << 24 | uint32_t(c.tint.r) << 16 | uint32_t(c.tint.g) << 8 | c.tint.b;
        q.add = c.add;
        std::vector<uint32_t> before = screen;
        eng::platform::draw_turned_quad(q, tex.data(), T * 4, T, T, screen.data(), W * 4, 0, 0, W, H);

        // Cut to a box, the same pixels inside it and none outside: a frame
        // that redraws only what changed must not show where it was cut.
        std::vector<uint32_t> cut = before;
        const int bx0 = 13, by0 = 17, bx1 = 41, by1 = 38;
        eng::platform::draw_turned_quad(q, tex.data(), T * 4, T, T, cut.data(), W * 4, bx0, by0, bx1, by1);
        int cut_wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const size_t i = size_t(y * W + x);
                const bool in = x >= bx0 && x < bx1 && y >= by0 && y < by1;
                cut_wrong += cut[i] != (in ? screen[i] : before[i]);
            }
        EXPECT_EQ(cut_wrong, 0);

        // Elsewhere a pixel differs by a rounding at most.
        int apart = 0;
        for (size_t i = 0; i < screen.size(); ++i) {
            int worst = 0;
            for (int sh = 0; sh < 24; sh += 8)
                worst = std::max(worst, std::abs(int((screen[i] >> sh) & 255) - int((want[i] >> sh) & 255)));
            apart += worst > 3;
        }
        // The quad's four edges and the two lines between its quarters (a
        // texel off everywhere, or a turn the wrong way, is most of the quad).
        EXPECT_LE(apart, int(6 * c.size)) << "of about " << int(c.size * c.size) << " pixels";
    }
}

// Big turned pictures: what SDL's triangle filler copies into a clear
// canvas, blended on by blend_argb, must be exactly what blend_filled_quad
// blends on, pixel for pixel, whatever box it is cut to. Random pictures,
// sizes, turns, sub-pixel places, parts of the picture and boxes, and quads
// of any four corners (both windings, thin, off every edge).
TEST(PixelBlend, FilledQuadsDrawExactlyWhatSdlsTriangleFillerDraws) {
    struct Kind {
        const char* what;
        int count;
        float turn;     // degrees at most, either way
        bool any_quad;  // four corners anywhere, not a turned rectangle
        bool part;      // a part of the picture, not all of it
        bool edges;     // placed partly off the canvas
    };
    const Kind kinds[] = {
        {"rocking by a few degrees", 250, 3, false, false, false},
        {"any turn", 250, 180, false, false, false},
        {"a part of the picture", 150, 40, false, true, false},
        {"off the canvas's edges", 150, 180, false, false, true},
        {"any four corners", 200, 0, true, true, true},
    };
    const int W = 300, H = 260;
    std::mt19937 rng(29);
    auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    for (const Kind& k : kinds) {
        int wrong_cases = 0;
        for (int c = 0; c < k.count; ++c) {
            const int tw = 2 + int(rng() % 180), th = 2 + int(rng() % 140);
            std::vector<uint32_t> tex = random_pixels(size_t(tw) * size_t(th), rng, false);
            // Some wholly clear and wholly opaque texels too.
            for (size_t i = 0; i < tex.size(); i += 7) tex[i] = (i / 7) % 2 ? tex[i] | 0xff000000u : tex[i] & 0x00ffffffu;
            eng::platform::FilledQuad q;
            float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
            if (k.part) u0 = uni(0, 0.5f), v0 = uni(0, 0.5f), u1 = uni(0.5f, 1), v1 = uni(0.5f, 1);
            const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
            if (k.any_quad) {
                for (int i = 0; i < 4; ++i) q.x[i] = uni(-30, W + 30), q.y[i] = uni(-30, H + 30);
            } else {
                const float w = uni(4, 260), h = uni(4, 200), rad = uni(-k.turn, k.turn) * 3.14159265f / 180;
                const float cx = k.edges ? uni(-w / 2, W + w / 2) : uni(w / 2, W - w / 2);
                const float cy = k.edges ? uni(-h / 2, H + h / 2) : uni(h / 2, H - h / 2);
                const float cs = std::cos(rad), sn = std::sin(rad), corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
                for (int i = 0; i < 4; ++i) {
                    const float dx = corner[i][0] * w / 2, dy = corner[i][1] * h / 2;
                    q.x[i] = cx + dx * cs - dy * sn;
                    q.y[i] = cy + dx * sn + dy * cs;
                }
            }
            for (int i = 0; i < 4; ++i) {
                q.u[i] = std::clamp(uv[i][0], 0.5f / float(tw), 1 - 0.5f / float(tw));
                q.v[i] = std::clamp(uv[i][1], 0.5f / float(th), 1 - 0.5f / float(th));
            }
            // SDL: the two triangles copied into a clear canvas, blended onto the screen.
            std::vector<uint32_t> canvas(size_t(W) * H, 0);
            SDL_Surface* d = SDL_CreateRGBSurfaceWithFormatFrom(canvas.data(), W, H, 32, W * 4, SDL_PIXELFORMAT_ARGB8888);
            ASSERT_TRUE(d) << SDL_GetError();
            SDL_Renderer* r = SDL_CreateSoftwareRenderer(d);
            ASSERT_TRUE(r) << SDL_GetError();
            SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, tw, th);
            ASSERT_TRUE(t) << SDL_GetError();
            SDL_UpdateTexture(t, nullptr, tex.data(), tw * 4);
            SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
            SDL_Vertex v[6];
            const int order[6] = {0, 1, 2, 0, 2, 3};
            for (int i = 0; i < 6; ++i) v[i] = {{q.x[order[i]], q.y[order[i]]}, {255, 255, 255, 255}, {q.u[order[i]], q.v[order[i]]}};
            ASSERT_EQ(SDL_RenderGeometry(r, t, v, 6, nullptr, 0), 0) << SDL_GetError();
            SDL_RenderFlush(r);
            SDL_DestroyTexture(t);
            SDL_DestroyRenderer(r);
            SDL_FreeSurface(d);

            // The canvas sits at (ox, oy) on a bigger screen, cut to a box.
            const int ox = int(rng() % 20), oy = int(rng() % 20), SW = W + 40, SH = H + 40;
            std::vector<uint32_t> screen = random_pixels(size_t(SW) * SH, rng, true);
            std::vector<uint32_t> want = screen;
            eng::platform::blend_argb(canvas.data(), W * 4, want.data() + size_t(oy) * SW + size_t(ox), SW * 4, W, H);
            const bool whole = c % 3 == 0;
            const int x0 = whole ? ox : ox + int(rng() % (W / 2)), y0 = whole ? oy : oy + int(rng() % (H / 2));
            const int x1 = whole ? ox + W : x0 + 1 + int(rng() % (W / 2)), y1 = whole ? oy + H : y0 + 1 + int(rng() % (H / 2));
            // Drawn afresh, then three frames with a cache (seen, kept,
            // drawn from the kept texels), the last cut to another box; in
            // every other case the cache keeps a quad drawn whole at first
            // sight, then moves it to its main block.
            eng::platform::PixelCache cache(4 << 20, c % 2 ? 1 << 20 : 0);
            int wrong = 0;
            for (int frame = -1; frame < 3; ++frame, cache.next_frame()) {
                const eng::platform::Keep keep = frame < 0 ? eng::platform::Keep{} : eng::platform::Keep{&cache, 1, 1};
                const int bx0 = frame == 2 ? ox : x0, by0 = frame == 2 ? oy + H / 3 : y0;
                const int bx1 = frame == 2 ? ox + W : x1, by1 = frame == 2 ? oy + H : y1;
                std::vector<uint32_t> got = screen;
                ASSERT_TRUE(eng::platform::blend_filled_quad(q, tex.data(), tw * 4, tw, th, got.data(), SW * 4, ox, oy, bx0,
                                                             by0, bx1, by1, keep));
                for (int y = 0; y < SH; ++y)
                    for (int x = 0; x < SW; ++x) {
                        const size_t i = size_t(y) * SW + size_t(x);
                        const bool in = x >= bx0 && x < bx1 && y >= by0 && y < by1;
                        if (got[i] != (in ? want[i] : screen[i]) && wrong++ < 3)
                            ADD_FAILURE() << k.what << ", case " << c << ", frame " << frame << ": pixel " << x << ","
                                          << y << " " << std::hex << got[i] << ", SDL gives " << (in ? want[i] : screen[i]);
                    }
            }
            wrong_cases += wrong > 0;
        }
        EXPECT_EQ(wrong_cases, 0) << k.what;
    }
}

}  // namespace
