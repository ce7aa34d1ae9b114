// Pictures drawn at another size by our own path must give exactly the pixels
// SDL's scaled copy gives: the screenshots and reference pictures at a
// tablet's size depend on it. And cut by a clip, the same pixels inside it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/director.h"
#include "engine/core/render_texture.h"
#include "engine/core/scene.h"
#include "engine/platform/sdl/scaled_blend.h"
#include "engine/platform/sdl/sdl_renderer.h"
#include "harness.h"
#include "pixels.h"

using eng::platform::ScaledDraw;
using test::random_pixels;

namespace {

// What a picture is drawn onto: the screen, or a canvas of the renderer
// (its pixels opaque or partly see-through, and of its own size).
enum class Onto { Screen, OpaqueCanvas, SeeThroughCanvas };

struct Case {
    const char* what;
    int tw, th;          // the picture
    SDL_Rect src, dst;   // texels, and the pixels they are drawn onto
    SDL_BlendMode mode;
    SDL_Color colour;
    bool opaque = false;  // the picture has no transparent texel
    Onto onto = Onto::Screen;
    int cw = 36, ch = 30;  // a canvas's size
};

// The case drawn into a canvas holding `canvas` through the renderer, by our
// path or by SDL's; the canvas's pixels after it.
std::vector<uint32_t> draw_into_canvas(const Case& c, const std::vector<uint32_t>& tex,
                                       const std::vector<uint32_t>& canvas, bool own) {
    eng::platform::use_own_scaled_copies(own);
    std::string err;
    auto r = eng::platform::SdlRenderer::create_headless({64, 64}, err);
    EXPECT_TRUE(r) << err;
    std::vector<uint32_t> out;
    if (!r) return out;
    std::vector<uint8_t> rgba(tex.size() * 4);
    for (size_t i = 0; i < tex.size(); ++i) {
        const uint32_t v = tex[i];
        rgba[i * 4] = uint8_t(v >> 16), rgba[i * 4 + 1] = uint8_t(v >> 8), rgba[i * 4 + 2] = uint8_t(v);
        rgba[i * 4 + 3] = uint8_t(v >> 24);
    }
    auto picture = r->create_texture(c.tw, c.th, rgba.data());
    auto target = r->create_target(c.cw, c.ch);
    EXPECT_TRUE(picture && target);
    if (!picture || !target) return out;
    SDL_UpdateTexture(static_cast<eng::platform::SdlTexture*>(target.get())->sdl(), nullptr, canvas.data(), c.cw * 4);
    // The rectangles as a node's quad: points with y up from the canvas's bottom.
    const float x0 = float(c.dst.x), x1 = float(c.dst.x + c.dst.w);
    const float top = float(c.ch - c.dst.y), bottom = float(c.ch - c.dst.y - c.dst.h);
    const float u0 = float(c.src.x) / float(c.tw), u1 = float(c.src.x + c.src.w) / float(c.tw);
    const float v0 = float(c.src.y) / float(c.th), v1 = float(c.src.y + c.src.h) / float(c.th);
    const eng::Color4 col{c.colour.r, c.colour.g, c.colour.b, c.colour.a};
    const eng::Vertex v[4] = {{{x0, top}, col, {u0, v0}}, {{x1, top}, col, {u1, v0}},
                              {{x1, bottom}, col, {u1, v1}}, {{x0, bottom}, col, {u0, v1}}};
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    eng::BlendFunc blend = eng::BlendFunc::alpha_straight();
    if (c.mode == SDL_BLENDMODE_ADD) blend = eng::BlendFunc::additive();
    if (c.mode == SDL_BLENDMODE_MOD) blend = {eng::gl::DST_COLOR, eng::gl::ZERO};
    r->set_target(target.get());
    r->draw_triangles(picture.get(), v, 4, idx, 6, blend);
    r->set_target(nullptr);
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(r->read_pixels(target.get(), px, w, h));
    for (size_t i = 0; i + 3 < px.size(); i += 4)
        out.push_back(uint32_t(px[i + 3]) << 24 | uint32_t(px[i]) << 16 | uint32_t(px[i + 1]) << 8 | px[i + 2]);
    picture.reset();
    target.reset();
    r.reset();
    eng::platform::use_own_scaled_copies(true);
    return out;
}

TEST(ScaledBlend, DrawsWhatSdlsScaledCopyDraws) {
    constexpr SDL_Color white{255, 255, 255, 255};
    const Case cases[] = {
        {"twice", 10, 7, {0, 0, 10, 7}, {3, 4, 20, 14}, SDL_BLENDMODE_BLEND, white},
        {"twice, opaque, copied", 10, 7, {0, 0, 10, 7}, {5, 2, 20, 14}, SDL_BLENDMODE_NONE, white, true},
        {"three times", 5, 5, {0, 0, 5, 5}, {1, 1, 15, 15}, SDL_BLENDMODE_BLEND, white},
        {"by an odd ratio", 7, 5, {0, 0, 7, 5}, {2, 3, 11, 8}, SDL_BLENDMODE_BLEND, white},
        {"shrunk", 20, 16, {0, 0, 20, 16}, {4, 4, 10, 8}, SDL_BLENDMODE_BLEND, white},
        {"stretched along y only", 9, 6, {0, 0, 9, 6}, {6, 1, 9, 13}, SDL_BLENDMODE_BLEND, white},
        {"a part of the picture", 16, 16, {3, 2, 7, 9}, {2, 2, 14, 18}, SDL_BLENDMODE_BLEND, white},
        {"one texel wide and high", 1, 1, {0, 0, 1, 1}, {4, 4, 5, 7}, SDL_BLENDMODE_BLEND, white},
        {"one texel wide", 1, 6, {0, 0, 1, 6}, {4, 4, 3, 12}, SDL_BLENDMODE_BLEND, white},
        {"off the top left", 12, 9, {0, 0, 12, 9}, {-5, -3, 24, 18}, SDL_BLENDMODE_BLEND, white},
        {"off the bottom right", 12, 9, {0, 0, 12, 9}, {20, 17, 24, 18}, SDL_BLENDMODE_BLEND, white},
        {"off the top left, copied", 12, 9, {0, 0, 12, 9}, {-7, -2, 24, 18}, SDL_BLENDMODE_NONE, white, true},
        {"tinted", 8, 8, {0, 0, 8, 8}, {3, 3, 16, 16}, SDL_BLENDMODE_BLEND, {250, 90, 40, 255}},
        {"half transparent", 8, 8, {0, 0, 8, 8}, {3, 3, 16, 16}, SDL_BLENDMODE_BLEND, {255, 255, 255, 128}},
        {"tinted and fading, off the left", 8, 8, {0, 0, 8, 8}, {-4, 5, 16, 16}, SDL_BLENDMODE_BLEND, {120, 200, 255, 70}},
        {"fading, a long row, four pixels at a time", 101, 3, {0, 0, 101, 3}, {0, 2, 37, 9}, SDL_BLENDMODE_BLEND,
         {255, 255, 255, 3}},
        {"tinted, twice, a long row from an odd pixel", 60, 3, {0, 0, 60, 3}, {-3, 2, 120, 6}, SDL_BLENDMODE_BLEND,
         {0, 255, 130, 254}},
        {"opaque, tinted and fading", 8, 8, {0, 0, 8, 8}, {3, 3, 16, 16}, SDL_BLENDMODE_BLEND, {90, 10, 220, 200}, true},
        {"opaque, copied, tinted", 8, 8, {0, 0, 8, 8}, {3, 3, 16, 16}, SDL_BLENDMODE_NONE, {200, 220, 90, 255}, true},
        {"added", 8, 8, {0, 0, 8, 8}, {3, 3, 16, 16}, SDL_BLENDMODE_ADD, {255, 210, 120, 200}},
        {"modulated", 8, 8, {0, 0, 8, 8}, {3, 3, 16, 16}, SDL_BLENDMODE_MOD, white},
        {"a long row, four pixels at a time", 101, 3, {0, 0, 101, 3}, {0, 2, 37, 9}, SDL_BLENDMODE_BLEND, white},
        {"twice, a long row from an odd pixel", 60, 3, {0, 0, 60, 3}, {-3, 2, 120, 6}, SDL_BLENDMODE_BLEND, white},
        {"wider than the target", 40, 4, {0, 0, 40, 4}, {-9, 6, 80, 8}, SDL_BLENDMODE_BLEND, white},
        // Into canvases (a cover drawn at a tablet's size, its back button on it).
        {"into a canvas, twice", 10, 7, {0, 0, 10, 7}, {3, 4, 20, 14}, SDL_BLENDMODE_BLEND, white, false, Onto::OpaqueCanvas},
        {"into a see-through canvas, twice", 10, 7, {0, 0, 10, 7}, {3, 4, 20, 14}, SDL_BLENDMODE_BLEND, white, false,
         Onto::SeeThroughCanvas},
        {"into a canvas, opaque, copied over all of it", 18, 15, {0, 0, 18, 15}, {0, 0, 36, 30}, SDL_BLENDMODE_NONE, white,
         true, Onto::SeeThroughCanvas},
        {"into a canvas smaller than the picture, off its edges", 30, 20, {0, 0, 30, 20}, {-7, -5, 60, 40},
         SDL_BLENDMODE_BLEND, white, false, Onto::SeeThroughCanvas, 24, 18},
        {"into a canvas smaller than the picture, copied", 30, 20, {0, 0, 30, 20}, {-6, -3, 60, 40}, SDL_BLENDMODE_NONE,
         white, true, Onto::OpaqueCanvas, 24, 18},
        {"into a canvas, a part of the picture by an odd ratio", 16, 16, {3, 2, 7, 9}, {2, 2, 11, 17}, SDL_BLENDMODE_BLEND,
         white, false, Onto::SeeThroughCanvas},
        {"into a canvas, tinted and fading", 8, 8, {0, 0, 8, 8}, {3, 3, 16, 16}, SDL_BLENDMODE_BLEND, {120, 200, 255, 70},
         false, Onto::SeeThroughCanvas},
        {"into a canvas, added", 8, 8, {0, 0, 8, 8}, {3, 3, 16, 16}, SDL_BLENDMODE_ADD, {255, 210, 120, 200}, false,
         Onto::OpaqueCanvas},
        {"into a canvas, modulated", 8, 8, {0, 0, 8, 8}, {3, 3, 16, 16}, SDL_BLENDMODE_MOD, white, false,
         Onto::SeeThroughCanvas},
    };
    constexpr int W = 36, H = 30;
    // Each case whole, then cut by two boxes: one through the middle, one
    // along the bottom right edge.
    const SDL_Rect clips[] = {{0, 0, W, H}, {5, 6, 12, 9}, {17, 13, W - 17, H - 13}};
    std::mt19937 rng(23);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> tex = random_pixels(size_t(c.tw) * size_t(c.th), rng, c.opaque);
        if (c.onto != Onto::Screen) {
            // A canvas has no clip: drawn whole, by the renderer with our path and with SDL's.
            const auto canvas = random_pixels(size_t(c.cw) * size_t(c.ch), rng, c.onto == Onto::OpaqueCanvas);
            const auto want = draw_into_canvas(c, tex, canvas, false), got = draw_into_canvas(c, tex, canvas, true);
            ASSERT_EQ(want.size(), canvas.size());
            ASSERT_EQ(got.size(), want.size());
            EXPECT_NE(want, canvas) << "the case draws nothing";
            int wrong = 0;
            for (size_t i = 0; i < want.size(); ++i)
                if (got[i] != want[i] && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << i % size_t(c.cw) << ", " << i / size_t(c.cw) << ": " << std::hex
                                  << got[i] << ", want " << want[i];
            EXPECT_EQ(wrong, 0);
            continue;
        }
        // The screen is opaque, and after a blend a little less: both kinds of destination.
        std::vector<uint32_t> screen = random_pixels(size_t(W) * H, rng, true);
        for (size_t i = 0; i < screen.size(); i += 2) screen[i] = (screen[i] & 0x00ffffffu) | 0xfd000000u;

        // SDL's own: a software renderer drawing the texture into the same pixels.
        std::vector<uint32_t> want = screen;
        SDL_Surface* d = SDL_CreateRGBSurfaceWithFormatFrom(want.data(), W, H, 32, W * 4, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_TRUE(d) << SDL_GetError();
        SDL_Renderer* r = SDL_CreateSoftwareRenderer(d);
        ASSERT_TRUE(r) << SDL_GetError();
        SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, c.tw, c.th);
        ASSERT_TRUE(t) << SDL_GetError();
        SDL_UpdateTexture(t, nullptr, tex.data(), c.tw * 4);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        SDL_SetTextureBlendMode(t, c.mode);
        SDL_SetTextureColorMod(t, c.colour.r, c.colour.g, c.colour.b);
        SDL_SetTextureAlphaMod(t, c.colour.a);
        ASSERT_EQ(SDL_RenderCopy(r, t, &c.src, &c.dst), 0) << SDL_GetError();
        SDL_RenderFlush(r);
        SDL_DestroyTexture(t);
        SDL_DestroyRenderer(r);
        SDL_FreeSurface(d);

        ScaledDraw draw;
        draw.sx = c.src.x, draw.sy = c.src.y, draw.sw = c.src.w, draw.sh = c.src.h;
        draw.dx = c.dst.x, draw.dy = c.dst.y, draw.dw = c.dst.w, draw.dh = c.dst.h;
        draw.blend = int(c.mode);
        draw.r = c.colour.r, draw.g = c.colour.g, draw.b = c.colour.b, draw.a = c.colour.a;
        // Drawn afresh, then three frames with a cache: seen, kept, drawn
        // from the kept stretch; with a first-sight block a stretch drawn
        // whole is kept at once, then moved to the main block.
        for (const size_t first_sight : {size_t(0), size_t(1) << 20}) {
        eng::platform::PixelCache cache(1 << 20, first_sight);
        for (int frame = -1; frame < 3; ++frame, cache.next_frame())
        for (const SDL_Rect& clip : clips) {
            SCOPED_TRACE(::testing::Message() << "clip " << clip.x << ", " << clip.y << ", " << clip.w << " x " << clip.h
                                              << ", frame " << frame << ", first-sight block " << first_sight);
            std::vector<uint32_t> got = screen;
            SDL_Surface* g = SDL_CreateRGBSurfaceWithFormatFrom(got.data(), W, H, 32, W * 4, SDL_PIXELFORMAT_ARGB8888);
            ASSERT_TRUE(g) << SDL_GetError();
            const eng::platform::Keep keep = frame < 0 ? eng::platform::Keep{} : eng::platform::Keep{&cache, 1, 1};
            ASSERT_TRUE(eng::platform::draw_scaled(tex.data(), c.tw * 4, draw, g, clip.x, clip.y, clip.x + clip.w,
                                                   clip.y + clip.h, keep));
            SDL_FreeSurface(g);
            int wrong = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const size_t i = size_t(y * W + x);
                    const bool in = x >= clip.x && x < clip.x + clip.w && y >= clip.y && y < clip.y + clip.h;
                    const uint32_t expect = in ? want[i] : screen[i];
                    if (got[i] != expect && wrong++ < 3)
                        ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << got[i] << ", want " << expect;
                }
            EXPECT_EQ(wrong, 0);
        }
        }
    }
}

// The renderer's choice of rectangles (fractions of pixels, the crop to what
// a picture shows, mirrored pictures left to SDL): a scene of scaled
// pictures drawn through it looks the same with our path and with SDL's.
std::vector<uint8_t> draw_scene(bool own, eng::Size screen) {
    eng::platform::use_own_scaled_copies(own);
    std::string err;
    auto renderer = eng::platform::SdlRenderer::create_headless(screen, err);
    EXPECT_TRUE(renderer) << err;
    std::vector<uint8_t> px;
    if (!renderer) return px;
    {
        test::Harness h(screen);
        h.director().set_renderer(renderer.get());
        eng::Scene* scene = h.run_scene(eng::Scene::create());
        std::mt19937 rng(5);
        auto picture = [&](int w, int h, bool opaque, int border) {
            // A clear border around the picture, as trimmed art keeps a little.
            std::vector<uint32_t> argb = random_pixels(size_t(w) * size_t(h), rng, opaque);
            std::vector<uint8_t> rgba(argb.size() * 4);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    uint32_t v = argb[size_t(y * w + x)];
                    if (x < border || y < border || x >= w - border || y >= h - border) v &= 0x00ffffffu;
                    uint8_t* p = &rgba[size_t(y * w + x) * 4];
                    p[0] = uint8_t(v >> 16), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v), p[3] = uint8_t(v >> 24);
                }
            return renderer->create_texture(w, h, rgba.data());
        };
        struct Shown {
            int w, h, border;
            bool opaque;
            float x, y, sx, sy;
            uint8_t opacity;
            eng::Color3 colour;
            bool flip;
        };
        const Shown shown[] = {
            {60, 80, 0, true, 80, 100, 2, 2, 255, {255, 255, 255}, false},      // a background's part, copied
            {21, 17, 3, false, 50.5f, 40.25f, 2, 2, 255, {255, 255, 255}, false},  // at fractions of a pixel
            {13, 9, 0, false, 120, 30, 3, 3, 255, {255, 255, 255}, false},
            {17, 12, 2, false, 140.7f, 90.3f, 1.7f, 2.3f, 255, {255, 255, 255}, false},
            {15, 15, 1, false, 30, 150, 2, 2, 140, {255, 255, 255}, false},      // fading
            {15, 15, 1, false, 100, 160, 2, 2, 255, {250, 120, 60}, false},     // tinted
            {15, 15, 1, false, 60, 170, 2, 2, 255, {255, 255, 255}, true},      // mirrored
            {30, 20, 2, false, 5.3f, 8.6f, 2, 2, 255, {255, 255, 255}, false},  // off the top left corner
            {30, 20, 2, false, 175, 195, 2, 2, 255, {255, 255, 255}, false},    // off the bottom right
            {8, 8, 0, false, 150, 150, 0.5f, 0.5f, 255, {255, 255, 255}, false},  // shrunk
        };
        int z = 0;
        for (const Shown& s : shown) {
            auto sp = std::make_unique<eng::Sprite>();
            sp->set_texture(picture(s.w, s.h, s.opaque, s.border), {float(s.w), float(s.h)});
            sp->set_position(s.x, s.y);
            sp->set_scale(s.sx, s.sy);
            sp->set_opacity(s.opacity);
            sp->set_color(s.colour);
            sp->set_flipped_x(s.flip);
            scene->add_child(std::move(sp), z++);
        }
        h.frames(1);
        int w = 0, hh = 0;
        EXPECT_TRUE(renderer->read_pixels(nullptr, px, w, hh));
    }
    renderer.reset();
    eng::platform::use_own_scaled_copies(true);
    return px;
}

// What the cache keeps belongs to one picture as it is: a picture drawn
// after another under the same id, a picture changed since (a new version),
// or many pictures over a small budget, are each drawn as afresh; and a
// picture dropped leaves nothing behind.
TEST(ScaledBlend, KeptStretchesFollowThePicture) {
    constexpr int W = 40, H = 32;
    std::mt19937 rng(31);
    const std::vector<uint32_t> screen = random_pixels(size_t(W) * H, rng, true);
    auto draw = [&](const std::vector<uint32_t>& tex, int tw, int dw, eng::platform::Keep keep) {
        ScaledDraw d;
        d.sw = tw, d.sh = 6, d.dx = 3, d.dy = 2, d.dw = dw, d.dh = 9;
        std::vector<uint32_t> got = screen;
        SDL_Surface* g = SDL_CreateRGBSurfaceWithFormatFrom(got.data(), W, H, 32, W * 4, SDL_PIXELFORMAT_ARGB8888);
        EXPECT_TRUE(g && eng::platform::draw_scaled(tex.data(), tw * 4, d, g, 0, 0, W, H, keep));
        SDL_FreeSurface(g);
        return got;
    };
    const std::vector<uint32_t> a = random_pixels(8 * 6, rng, false), b = random_pixels(8 * 6, rng, false);
    struct Step {
        const char* what;
        const std::vector<uint32_t>& tex;
        uint64_t id, version;
        int dw;
    };
    const Step steps[] = {
        {"a picture, first seen", a, 1, 1, 20}, {"kept", a, 1, 1, 20}, {"from the kept stretch", a, 1, 1, 20},
        {"its next version", b, 1, 2, 20},      {"kept", b, 1, 2, 20}, {"from the kept stretch", b, 1, 2, 20},
        {"another picture", a, 2, 1, 20},       {"kept", a, 2, 1, 20}, {"at another size", a, 2, 1, 31},
        {"kept", a, 2, 1, 31},                  {"the size before", a, 2, 1, 20},
    };
    // The small one keeps three at most, not the wide one; the last keeps
    // what is drawn whole at first sight too.
    const struct {
        size_t budget, first_sight;
    } caches[] = {{size_t(1) << 20, 0}, {3000, 0}, {size_t(1) << 20, size_t(1) << 16}};
    for (const auto [budget, first_sight] : caches) {
        eng::platform::PixelCache cache(budget, first_sight);
        for (const Step& st : steps) {
            SCOPED_TRACE(::testing::Message() << st.what << ", budget " << budget << "+" << first_sight);
            EXPECT_EQ(draw(st.tex, 8, st.dw, {&cache, st.id, st.version}), draw(st.tex, 8, st.dw, {}));
            EXPECT_LE(cache.bytes(), budget + first_sight);
            cache.next_frame();
        }
        // A picture dropped takes all it kept along.
        cache.drop(2);
        cache.drop(1);
        EXPECT_EQ(cache.bytes(), 0u) << "budget " << budget;
    }
}

// The cache's block is filled round and round: whatever it hands back for a
// key is what was made for that key, never another's pixels over it, and it
// never keeps more than its budget. Random sizes and keys, over many rounds.
TEST(ScaledBlend, KeptPixelsAreEachKeysOwnAsTheBlockFillsRound) {
    std::mt19937 rng(43);
    const struct {
        size_t budget, first_sight;  // bytes of the main block and of the one for keys kept at first sight
    } caches[] = {{4000, 0}, {size_t(1) << 16, 0}, {4000, 2000}, {size_t(1) << 16, size_t(1) << 14}};
    for (const auto [budget, first_sight] : caches) {
        eng::platform::PixelCache cache(budget, first_sight);
        const size_t most = budget / 16;  // pixels: a quarter of the budget's bytes
        int hits = 0;
        for (int step = 0; step < 20000; ++step) {
            eng::platform::PixelCache::Key key{};
            key[1] = int64_t(rng() % 3);  // the picture
            key[2] = int64_t(rng() % 40);
            const size_t n = 1 + size_t(key[2] * 7919 % int64_t(most));
            bool want = false;
            if (const uint32_t* px = cache.find(key, n, want, rng() % 2 == 0)) {
                ++hits;
                for (size_t i = 0; i < n; ++i)
                    if (px[i] != uint32_t(key[1] * 1000 + key[2]) * 65536u + uint32_t(i)) {
                        ADD_FAILURE() << "budget " << budget << "+" << first_sight << ", step " << step << ": key " << key[1] << "/" << key[2]
                                      << " pixel " << i << " is another's";
                        return;
                    }
            } else if (want) {
                uint32_t* made = cache.make(key, n);
                ASSERT_NE(made, nullptr);
                for (size_t i = 0; i < n; ++i) made[i] = uint32_t(key[1] * 1000 + key[2]) * 65536u + uint32_t(i);
            }
            ASSERT_LE(cache.bytes(), budget + first_sight);
            if (step % 7 == 0) cache.next_frame();
            if (step % 5000 == 4999) cache.drop(int64_t(rng() % 3));
        }
        EXPECT_GT(hits, 1000) << "budget " << budget << "+" << first_sight << ": the cache kept nearly nothing";
    }
}

TEST(ScaledBlend, ScenesOfScaledPicturesLookAsSdlDrawsThem) {
    const eng::Size screen{200, 210};
    const std::vector<uint8_t> sdl = draw_scene(false, screen), own = draw_scene(true, screen);
    ASSERT_EQ(sdl.size(), size_t(200 * 210 * 4));
    ASSERT_EQ(own.size(), sdl.size());
    long differ = 0;
    for (size_t i = 0; i < sdl.size(); i += 4)
        differ += sdl[i] != own[i] || sdl[i + 1] != own[i + 1] || sdl[i + 2] != own[i + 2] || sdl[i + 3] != own[i + 3];
    EXPECT_EQ(differ, 0) << "of " << sdl.size() / 4 << " pixels";
}

}  // namespace

namespace {

// A scratch-off cover on a tablet's screen: a canvas of the screen's size,
// an opaque cover and a button drawn into it at twice their size, over
// pictures moving under it (hidden where it is opaque), punched by an eraser
// and covered again; a see-through canvas beside it, and a picture moving
// over both, sliding out from under an opaque card. Played with our paths redrawing only what changed, and with
// SDL's drawing every frame whole: every frame the same.
std::vector<std::vector<uint8_t>> play_cover(bool own) {
    eng::platform::use_own_scaled_copies(own);
    const eng::Size screen{96, 80};
    constexpr int kFrames = 12;
    std::string err;
    auto renderer = eng::platform::SdlRenderer::create_headless(screen, err);
    EXPECT_TRUE(renderer) << err;
    std::vector<std::vector<uint8_t>> frames;
    if (!renderer) return frames;
    renderer->set_redraw_changes_only(own);
    {
        test::Harness h(screen);
        h.director().set_renderer(renderer.get());
        eng::Scene* scene = h.run_scene(eng::Scene::create());
        std::mt19937 rng(11);
        auto picture = [&](int w, int hh, bool opaque) {
            std::vector<uint32_t> argb = random_pixels(size_t(w) * size_t(hh), rng, opaque);
            std::vector<uint8_t> rgba(argb.size() * 4);
            for (size_t i = 0; i < argb.size(); ++i) {
                const uint32_t v = argb[i];
                rgba[i * 4] = uint8_t(v >> 16), rgba[i * 4 + 1] = uint8_t(v >> 8), rgba[i * 4 + 2] = uint8_t(v);
                rgba[i * 4 + 3] = uint8_t(v >> 24);
            }
            return renderer->create_texture(w, hh, rgba.data());
        };
        auto sprite = [&](eng::Node* parent, int w, int hh, bool opaque, float x, float y, int z) {
            auto sp = std::make_unique<eng::Sprite>();
            sp->set_texture(picture(w, hh, opaque), {float(w), float(hh)});
            sp->set_position(x, y);
            sp->set_scale(2);
            return parent->add_child(std::move(sp), z);
        };
        sprite(scene, 48, 40, true, 48, 40, 0);  // the background
        eng::Sprite* under = sprite(scene, 6, 5, false, 20, 30, 2);  // over the cover on the screen: seen through holes
        eng::Sprite* cover = sprite(scene, 48, 40, true, 48, 40, 1);
        eng::Sprite* button = sprite(scene, 7, 7, false, 16, 64, 1);
        auto eraser_node = std::make_unique<eng::Sprite>();
        eraser_node->set_texture(picture(4, 4, true), {4, 4});
        eraser_node->set_blend(eng::BlendFunc::erase());
        eraser_node->set_position(-100, -100);
        eng::Sprite* eraser = scene->add_child(std::move(eraser_node), -1);
        auto cover_node = eng::RenderTexture::create(96, 80);
        cover_node->set_position(48, 40);
        cover_node->sprite()->set_blend({eng::gl::ONE, eng::gl::ONE_MINUS_SRC_ALPHA});
        eng::RenderTexture* canvas = scene->add_child(std::move(cover_node), 3);
        auto see_node = eng::RenderTexture::create(30, 24);
        see_node->set_position(70, 20);
        eng::RenderTexture* see = scene->add_child(std::move(see_node), 4);
        eng::Sprite* over = sprite(scene, 5, 5, false, 60, 60, 5);
        sprite(scene, 16, 12, true, 44.5f, 60.25f, 6);  // an opaque card the one over both slides out from under
        auto cover_up = [&] {
            canvas->clear({0, 0, 0, 255});
            canvas->begin();
            canvas->draw_node(cover);
            canvas->draw_node(button);
            canvas->end();
        };
        cover_up();
        see->clear({0, 0, 0, 0});
        see->begin();
        see->draw_node(under);
        see->end();
        for (int f = 0; f < kFrames; ++f) {
            under->set_position(20 + 3 * float(f), 30 + float(f % 4));
            over->set_position(48 + 1.5f * float(f), 60);
            if (f == 3 || f == 4) {  // punched twice, a frame apart
                eraser->set_position(26 + 4 * float(f), 33);  // where the picture under it passes
                canvas->begin();
                canvas->draw_node(eraser);
                canvas->end();
                eraser->set_position(-100, -100);
            }
            if (f == 7) cover_up();
            h.frames(1);
            std::vector<uint8_t> px;
            int w = 0, hh = 0;
            EXPECT_TRUE(renderer->read_pixels(nullptr, px, w, hh));
            frames.push_back(std::move(px));
        }
    }
    renderer.reset();
    eng::platform::use_own_scaled_copies(true);
    return frames;
}

TEST(ScaledBlend, ScratchOffCoversLookAsSdlDrawsThemEveryFrame) {
    const auto sdl = play_cover(false), own = play_cover(true);
    ASSERT_EQ(sdl.size(), own.size());
    ASSERT_FALSE(sdl.empty());
    for (size_t f = 0; f < sdl.size(); ++f) {
        SCOPED_TRACE(::testing::Message() << "frame " << f);
        ASSERT_EQ(sdl[f].size(), own[f].size());
        long differ = 0;
        for (size_t i = 0; i < sdl[f].size(); i += 4)
            differ += sdl[f][i] != own[f][i] || sdl[f][i + 1] != own[f][i + 1] || sdl[f][i + 2] != own[f][i + 2] ||
                      sdl[f][i + 3] != own[f][i + 3];
        EXPECT_EQ(differ, 0) << "of " << sdl[f].size() / 4 << " pixels";
    }
}

}  // namespace
