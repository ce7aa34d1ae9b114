// Pixels of the SDL renderers: transformed and tinted sprites, the erasing
// brush in a render texture, pictures loaded from PNG files, and render
// textures without a renderer. The window's renderer is checked where there is
// a display (for instance under xvfb-run); headless always.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/director.h"
#include "engine/platform/sdl/sdl_renderer.h"
#include "engine/core/render_texture.h"
#include "engine/core/scene.h"
#include "harness.h"

using namespace eng;
using eng::platform::SdlRenderer;

namespace {

struct Rgba {
    int r, g, b, a;
};

std::ostream& operator<<(std::ostream& o, const Rgba& c) {
    return o << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// A director drawing on each of the SDL renderers: the software one into a
// headless surface, and (where there is a display) a window's own renderer.
class Drawing : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == "window") {
            if (!std::getenv("DISPLAY") || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
                GTEST_SKIP() << "no display for a window";
            video_ = true;
        }
    }
    void start(Size size) {
        std::string err;
        if (GetParam() == "window") {
            window_ = SDL_CreateWindow("render test", 0, 0, int(size.w), int(size.h), 0);
            ASSERT_TRUE(window_) << SDL_GetError();
            renderer = SdlRenderer::create_for_window(window_, size, err);
        } else {
            renderer = SdlRenderer::create_headless(size, err);
        }
        ASSERT_TRUE(renderer) << err;
        harness = std::make_unique<test::Harness>(size);
        harness->director().set_renderer(renderer.get());
        scene = harness->run_scene(Scene::create());
    }
    void TearDown() override {
        // Scenes hold the renderer's textures: they go first.
        harness.reset();
        renderer.reset();
        if (window_) SDL_DestroyWindow(window_);
        if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // A sprite showing `w` x `h` pixels made by `fill(x, y)` (y from the top row).
    Sprite* picture(int w, int h, const std::function<Color4(int, int)>& fill, int z = 0) {
        std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Color4 c = fill(x, y);
                uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
                p[0] = c.r; p[1] = c.g; p[2] = c.b; p[3] = c.a;
            }
        auto s = std::make_unique<Sprite>();
        s->set_texture(renderer->create_texture(w, h, px.data()), {float(w), float(h)});
        return scene->add_child(std::move(s), z);
    }

    // The pixel under view point (x, y) of `target` (nullptr: the screen), origin bottom left.
    Rgba pixel(float x, float y, Texture* target = nullptr) {
        std::vector<uint8_t> px;
        int w = 0, h = 0;
        EXPECT_TRUE(renderer->read_pixels(target, px, w, h));
        int col = int(x), row = h - 1 - int(y);
        if (col < 0 || row < 0 || col >= w || row >= h) return {-1, -1, -1, -1};
        const uint8_t* p = &px[(size_t(row) * size_t(w) + size_t(col)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    std::unique_ptr<SdlRenderer> renderer;
    std::unique_ptr<test::Harness> harness;
    Scene* scene = nullptr;
    SDL_Window* window_ = nullptr;
    bool video_ = false;
};

bool near(const Rgba& a, const Rgba& b, int tol) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol &&
           std::abs(a.a - b.a) <= tol;
}

// A 20 x 10 picture: left half white, right half green, opaque.
Color4 halves(int x, int) { return x < 10 ? Color4{255, 255, 255, 255} : Color4{0, 255, 0, 255}; }

TEST_P(Drawing, TransformedTintedSpriteLandsOnTheRightPixels) {
    start({200, 200});
    // Tinted (255, 128, 0): white shows as orange, green as dark green; the screen is black.
    const Rgba orange{255, 128, 0, 255}, dark_green{0, 128, 0, 255}, black{0, 0, 0, 255};
    struct Sample {
        Vec2 at;
        Rgba want;
    };
    struct Case {
        const char* name;
        float sx, sy, rotation;
        bool flip;
        uint8_t opacity;
        std::vector<Sample> samples;
    };
    const std::vector<Case> cases = {
        // 60 x 20 around (100, 100).
        {"scaled", 3, 2, 0, false, 255,
         {{{80, 100}, orange}, {{120, 100}, dark_green}, {{100, 113}, black}, {{133, 100}, black}}},
        // Turned clockwise a quarter: the left half goes up, 20 wide and 60 tall.
        {"scaled, turned 90", 3, 2, 90, false, 255,
         {{{100, 120}, orange}, {{100, 80}, dark_green}, {{113, 100}, black}, {{100, 133}, black}}},
        // Clockwise 30 degrees: the picture's x axis points to (0.87, -0.5).
        {"scaled, turned 30", 3, 2, 30, false, 255,
         {{{87, 107.5f}, orange}, {{113, 92.5f}, dark_green}, {{107.5f, 113}, black}, {{92.5f, 87}, black}}},
        {"mirrored", 3, 2, 0, true, 255, {{{80, 100}, dark_green}, {{120, 100}, orange}}},
        {"mirrored by a negative scale, turned -90", -3, 2, -90, false, 255,
         {{{100, 120}, orange}, {{100, 80}, dark_green}}},
        {"half transparent", 3, 2, 0, false, 128, {{{80, 100}, {128, 64, 0, 255}}, {{120, 100}, {0, 64, 0, 255}}}},
    };
    Sprite* s = picture(20, 10, halves);
    s->set_position(100, 100);
    s->set_color({255, 128, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s->set_scale(c.sx, c.sy);
        s->set_rotation(c.rotation);
        s->set_flipped_x(c.flip);
        s->set_opacity(c.opacity);
        harness->frames(1);
        for (const Sample& p : c.samples) {
            Rgba got = pixel(p.at.x, p.at.y);
            EXPECT_TRUE(near(got, p.want, 3)) << "at (" << p.at.x << ", " << p.at.y << "): " << got
                                              << ", want " << p.want;
        }
    }
}

TEST_P(Drawing, ChildOfAScaledParentIsPlacedInTheParentsUnscaledSpace) {
    start({200, 200});
    Sprite* parent = picture(20, 10, [](int, int) { return Color4{0, 0, 255, 255}; });
    parent->set_position(60, 60);
    parent->set_scale(2);
    auto child = std::make_unique<Sprite>();
    std::vector<uint8_t> red(4 * 4 * 4);
    for (size_t i = 0; i < red.size(); i += 4) { red[i] = 255; red[i + 3] = 255; }
    child->set_texture(renderer->create_texture(4, 4, red.data()), {4, 4});
    child->set_position(30, 5);  // beyond the parent's right edge, in its unscaled points
    parent->add_child(std::move(child));
    harness->frames(1);
    // The parent spans x 40..80; the child's centre is at 40 + 30 * 2 = 100, 8 wide.
    EXPECT_TRUE(near(pixel(100, 60), {255, 0, 0, 255}, 2)) << pixel(100, 60);
    EXPECT_TRUE(near(pixel(50, 60), {0, 0, 255, 255}, 2)) << pixel(50, 60);
    EXPECT_TRUE(near(pixel(106, 60), {0, 0, 0, 255}, 2)) << pixel(106, 60);
}

TEST_P(Drawing, AdditiveBlendingAddsToWhatIsBelow) {
    start({100, 100});
    Sprite* below = picture(100, 100, [](int, int) { return Color4{100, 0, 0, 255}; });
    below->set_position(50, 50);
    Sprite* glow = picture(10, 10, [](int, int) { return Color4{100, 100, 0, 128}; }, 1);
    glow->set_position(50, 50);
    glow->set_blend(BlendFunc::additive());
    harness->frames(1);
    // Source times its alpha, plus the destination.
    EXPECT_TRUE(near(pixel(50, 50), {150, 50, 0, 255}, 3)) << pixel(50, 50);
    EXPECT_TRUE(near(pixel(10, 10), {100, 0, 0, 255}, 1)) << pixel(10, 10);
}

// The erasing brush: the canvas under its whole quad becomes (0, 0, 0, 0), the
// picture below shows there, and nothing else changes.
TEST_P(Drawing, ErasingBrushPunchesExactlyItsQuadIntoACanvas) {
    start({100, 100});
    Sprite* under = picture(100, 100, [](int, int) { return Color4{255, 0, 0, 255}; });
    under->set_position(50, 50);
    auto canvas_node = RenderTexture::create(100, 100);
    canvas_node->set_position(50, 50);
    RenderTexture* canvas = scene->add_child(std::move(canvas_node), 3);
    canvas->clear({0, 0, 255, 255});

    // A soft disc: transparent in its corners, yet its whole quad is cleared.
    auto brush = std::make_unique<Sprite>();
    std::vector<uint8_t> disc(10 * 10 * 4, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            float dx = x - 4.5f, dy = y - 4.5f;
            disc[size_t(y * 10 + x) * 4 + 3] = dx * dx + dy * dy < 20 ? 255 : 0;
        }
    brush->set_texture(renderer->create_texture(10, 10, disc.data()), {10, 10});
    brush->set_blend(BlendFunc::erase());
    brush->set_scale(2);
    brush->set_position(40, 60);  // the quad spans x 30..50, y 50..70

    canvas->begin();
    canvas->draw_node(brush.get());
    canvas->end();
    canvas->render_now();

    std::vector<uint8_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(renderer->read_pixels(canvas->texture(), px, w, h));
    ASSERT_EQ(w, 100);
    ASSERT_EQ(h, 100);
    int wrong = 0;
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            const float y = float(h - 1 - row);
            const bool inside = col >= 30 && col < 50 && y >= 50 && y < 70;
            const uint8_t* p = &px[(size_t(row) * size_t(w) + size_t(col)) * 4];
            Rgba got{p[0], p[1], p[2], p[3]};
            Rgba want = inside ? Rgba{0, 0, 0, 0} : Rgba{0, 0, 255, 255};
            if (got.r != want.r || got.g != want.g || got.b != want.b || got.a != want.a) {
                if (++wrong <= 5) ADD_FAILURE() << "canvas point (" << col << ", " << y << "): " << got;
            }
        }
    EXPECT_EQ(wrong, 0);

    // On screen: the picture through the hole, the canvas elsewhere.
    harness->frames(1);
    EXPECT_TRUE(near(pixel(40, 60), {255, 0, 0, 255}, 0)) << pixel(40, 60);
    EXPECT_TRUE(near(pixel(31, 69), {255, 0, 0, 255}, 0)) << pixel(31, 69);
    EXPECT_TRUE(near(pixel(29, 60), {0, 0, 255, 255}, 0)) << pixel(29, 60);
    EXPECT_TRUE(near(pixel(40, 71), {0, 0, 255, 255}, 0)) << pixel(40, 71);

    // Turned, the brush still clears (drawn as triangles): its centre, not far beyond.
    brush->set_rotation(45);
    brush->set_position(70, 20);
    canvas->draw_node(brush.get());
    EXPECT_TRUE(near(pixel(70, 20, canvas->texture()), {0, 0, 0, 0}, 0));
    EXPECT_TRUE(near(pixel(70, 4, canvas->texture()), {0, 0, 255, 255}, 0));
    EXPECT_TRUE(near(pixel(70, 30, canvas->texture()), {0, 0, 0, 0}, 0));  // a corner reaches 34.1

    // Clearing fills the whole canvas again; the canvas shows the same on screen as inside.
    canvas->clear({10, 20, 30, 255});
    harness->frames(1);
    EXPECT_TRUE(near(pixel(40, 60), {10, 20, 30, 255}, 0)) << pixel(40, 60);
}

// A big turned picture, on the screen over an opaque one covering it and in
// a canvas: its halves where they belong, and what lies in its box but outside
// it left as it was. The screen's clear still shows where nothing covers it.
TEST_P(Drawing, BigTurnedPictureLeavesItsBoxCornersAndTheClearStillShows) {
    start({300, 300});
    Sprite* under = picture(300, 300, [](int, int) { return Color4{255, 0, 0, 255}; });
    under->set_position(150, 150);
    Sprite* s = picture(20, 10, halves, 1);
    s->set_position(150, 150);
    s->set_scale(10);  // 200 x 100
    s->set_rotation(10);
    const Rgba white{255, 255, 255, 255}, green{0, 255, 0, 255}, red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    struct Sample {
        Vec2 at;
        Rgba want;
    };
    // Its x axis points to (0.98, -0.17); (45, 214) and (255, 214) lie in its box, outside it.
    auto check = [&](Texture* target, Rgba around) {
        const Sample samples[] = {{{100, 159}, white}, {{200, 141}, green}, {{45, 214}, around},
                                  {{255, 214}, around}, {{45, 86}, around}, {{255, 86}, around}};
        for (const Sample& p : samples) {
            Rgba got = pixel(p.at.x, p.at.y, target);
            EXPECT_TRUE(near(got, p.want, 3)) << "at (" << p.at.x << ", " << p.at.y << "): " << got
                                              << ", want " << p.want;
        }
    };
    harness->frames(1);
    {
        SCOPED_TRACE("on the screen");
        check(nullptr, red);
    }

    auto canvas = RenderTexture::create(300, 300);
    canvas->clear({0, 0, 255, 255});
    canvas->draw_node(s);
    {
        SCOPED_TRACE("in a canvas");
        check(canvas->texture(), blue);
    }

    // An opaque picture that covers only part of the screen leaves the clear showing around it.
    under->set_visible(false);
    s->set_rotation(0);
    harness->frames(1);
    EXPECT_TRUE(near(pixel(5, 5), {0, 0, 0, 255}, 0)) << pixel(5, 5);
    under->set_visible(true);
    s->set_visible(false);
    harness->frames(1);
    EXPECT_TRUE(near(pixel(150, 150), red, 0)) << pixel(150, 150);
}

TEST_P(Drawing, SpritesDrawnIntoACanvasKeepTheirTransformAndBlending) {
    start({100, 100});
    auto canvas_node = RenderTexture::create(50, 40);
    canvas_node->set_position(25, 20);  // the canvas covers x 0..50, y 0..40 of the screen
    RenderTexture* canvas = scene->add_child(std::move(canvas_node));
    canvas->clear({0, 0, 0, 255});
    auto s = std::make_unique<Sprite>();
    std::vector<uint8_t> px(20 * 10 * 4);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            Color4 c = halves(x, y);
            uint8_t* p = &px[size_t(y * 20 + x) * 4];
            p[0] = c.r; p[1] = c.g; p[2] = c.b; p[3] = c.a;
        }
    s->set_texture(renderer->create_texture(20, 10, px.data()), {20, 10});
    s->set_position(25, 20);
    s->set_rotation(90);
    s->set_opacity(128);
    canvas->begin();
    canvas->draw_node(s.get());
    canvas->end();
    harness->frames(1);
    // The left half went up; half opacity over opaque black.
    EXPECT_TRUE(near(pixel(25, 25, canvas->texture()), {128, 128, 128, 255}, 3)) << pixel(25, 25, canvas->texture());
    EXPECT_TRUE(near(pixel(25, 15, canvas->texture()), {0, 128, 0, 255}, 3)) << pixel(25, 15, canvas->texture());
    // Right side up on screen too.
    EXPECT_TRUE(near(pixel(25, 25), {128, 128, 128, 255}, 3)) << pixel(25, 25);
    EXPECT_TRUE(near(pixel(25, 15), {0, 128, 0, 255}, 3)) << pixel(25, 15);
}

// Drawn into a cleared canvas, half-transparent white becomes half grey at half
// alpha; shown with "one, one-minus-source-alpha" that grey lands on the screen
// once. (SDL's software renderer has no such mode and blends it again: exact
// only for opaque and cleared canvas pixels, which is what the game makes.)
TEST_P(Drawing, HalfCoveredCanvasIsShownPremultiplied) {
    start({100, 100});
    auto canvas_node = RenderTexture::create(20, 20);
    canvas_node->set_position(50, 50);
    RenderTexture* canvas = scene->add_child(std::move(canvas_node));
    canvas->clear({0, 0, 0, 0});
    auto s = std::make_unique<Sprite>();
    std::vector<uint8_t> white(10 * 10 * 4, 255);
    s->set_texture(renderer->create_texture(10, 10, white.data()), {10, 10});
    s->set_position(10, 10);
    s->set_opacity(128);
    canvas->draw_node(s.get());
    EXPECT_TRUE(near(pixel(10, 10, canvas->texture()), {128, 128, 128, 128}, 2)) << pixel(10, 10, canvas->texture());
    EXPECT_TRUE(near(pixel(2, 2, canvas->texture()), {0, 0, 0, 0}, 0)) << pixel(2, 2, canvas->texture());
    harness->frames(1);
    EXPECT_TRUE(near(pixel(42, 42), {0, 0, 0, 255}, 0)) << pixel(42, 42);
    if (!renderer->software()) {
        EXPECT_TRUE(near(pixel(50, 50), {128, 128, 128, 255}, 3)) << pixel(50, 50);
    }
}

TEST_P(Drawing, PicturesComeFromPngFilesAndABrokenOneDrawsAStandIn) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("selkora_render_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // A 4 x 2 PNG: top row red, bottom row blue, the right column transparent.
    SDL_Surface* png = SDL_CreateRGBSurfaceWithFormat(0, 4, 2, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_TRUE(png);
    auto* p = static_cast<uint8_t*>(png->pixels);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* q = p + y * png->pitch + x * 4;
            q[0] = y == 0 ? 255 : 0; q[1] = 0; q[2] = y == 0 ? 0 : 255; q[3] = x == 3 ? 0 : 255;
        }
    ASSERT_EQ(IMG_SavePNG(png, (dir / "rows.png").c_str()), 0);
    SDL_FreeSurface(png);
    { std::FILE* f = std::fopen((dir / "broken.png").c_str(), "w"); std::fputs("not a png", f); std::fclose(f); }

    start({100, 100});
    harness->director().textures().set_root(dir.string());
    Sprite* rows = scene->add_child(Sprite::create("rows.png"));
    EXPECT_EQ(rows->content_size(), Size(4, 2));
    rows->set_scale(10);
    rows->set_position(30, 30);  // x 10..50, y 20..40
    Sprite* broken = scene->add_child(Sprite::create("broken.png"));
    broken->set_position(70, 70);
    harness->frames(1);

    // Stretched ten times with filtering: rows blend a little into each other.
    EXPECT_TRUE(near(pixel(20, 35), {255, 0, 0, 255}, 24)) << pixel(20, 35);
    EXPECT_TRUE(near(pixel(20, 25), {0, 0, 255, 255}, 24)) << pixel(20, 25);
    EXPECT_TRUE(near(pixel(45, 25), {0, 0, 0, 255}, 24)) << pixel(45, 25);  // transparent column
    // One error line naming the file; a magenta stand-in of the fixed size.
    EXPECT_EQ(harness->count_logged_containing("broken.png"), 1);
    EXPECT_EQ(broken->content_size(), Size(TextureCache::kStandInSize, TextureCache::kStandInSize));
    EXPECT_TRUE(near(pixel(70, 70), {255, 0, 255, 255}, 2)) << pixel(70, 70);
    fs::remove_all(dir);
}

// Half-transparent pictures drawn unscaled at whole pixels, inside the screen
// and hanging over each edge, give exactly what SDL's own blit of the same
// pixels gives (the software renderer blends those itself).
TEST_P(Drawing, UnscaledHalfTransparentPictureBlendsAsSdlsBlit) {
    const int W = 64, H = 48, w = 40, h = 30;
    start({float(W), float(H)});
    auto argb = [](const Color4& c) {
        return (uint32_t(c.a) << 24) | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
    };
    auto under = [](int x, int y) { return Color4{uint8_t(x * 4), uint8_t(y * 5), uint8_t(200 - x), 255}; };
    // Alpha 0 and 255 in runs, everything between elsewhere.
    auto over = [](int x, int y) {
        const int a = (x / 4) % 3 == 0 ? 0 : (x / 4) % 3 == 1 ? 255 : (x * 37 + y * 11) % 256;
        return Color4{uint8_t(255 - y * 8), uint8_t(x * 6), uint8_t(x * y % 256), uint8_t(a)};
    };
    picture(W, H, under)->set_position(W / 2.0f, H / 2.0f);
    Sprite* s = picture(w, h, over, 1);
    struct Case {
        const char* name;
        int left, top;  // the picture's top left pixel, rows counted down
    };
    const Case cases[] = {{"inside", 10, 8}, {"over the left and top", -7, -5}, {"over the right and bottom", 40, 30},
                          {"off the screen", 70, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s->set_position(float(c.left) + w / 2.0f, float(H - c.top) - h / 2.0f);
        harness->frames(1);
        std::vector<uint32_t> want(size_t(W) * H), pic(size_t(w) * h);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) want[size_t(y) * W + size_t(x)] = argb(under(x, y));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) pic[size_t(y) * w + size_t(x)] = argb(over(x, y));
        SDL_Surface* ps = SDL_CreateRGBSurfaceWithFormatFrom(pic.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
        SDL_Surface* ws = SDL_CreateRGBSurfaceWithFormatFrom(want.data(), W, H, 32, W * 4, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_TRUE(ps && ws) << SDL_GetError();
        SDL_SetSurfaceBlendMode(ps, SDL_BLENDMODE_BLEND);
        SDL_Rect to{c.left, c.top, w, h};
        SDL_BlitSurface(ps, nullptr, ws, &to);
        SDL_FreeSurface(ps);
        SDL_FreeSurface(ws);
        // Other renderers round their own way.
        const int tol = renderer->software() ? 0 : 3;
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint32_t e = want[size_t(y) * W + size_t(x)];
                const Rgba exp{int(e >> 16 & 255), int(e >> 8 & 255), int(e & 255), 255};
                Rgba got = pixel(float(x), float(H - 1 - y));
                got.a = 255;  // the screen's alpha is not shown
                if (!near(got, exp, tol) && wrong++ < 3)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << " from the top): " << got << ", SDL gives " << exp;
            }
        EXPECT_EQ(wrong, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Renderers, Drawing, ::testing::Values("software", "window"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

TEST(RenderTextureWithoutRenderer, KeepsItsSizeAndDoesNothing) {
    test::Harness h;
    Scene* scene = h.run_scene(Scene::create());
    RenderTexture* rt = scene->add_child(RenderTexture::create(300, 200));
    rt->set_position(400, 500);
    ASSERT_NE(rt->sprite(), nullptr);
    EXPECT_EQ(rt->sprite()->content_size(), Size(300, 200));
    EXPECT_EQ(rt->sprite()->position(), Vec2(150, 100));
    // Placed by its centre, like a sprite.
    Rect box = rt->bounding_box();
    EXPECT_FLOAT_EQ(box.min_x(), 250);
    EXPECT_FLOAT_EQ(box.min_y(), 400);
    auto node = Sprite::create("dot.png");
    rt->clear({0, 0, 0, 255});
    rt->begin();
    rt->draw_node(node.get());
    rt->end();
    rt->render_now();
    h.frames(2);
    EXPECT_EQ(rt->texture(), nullptr);
}

}  // namespace

// A window of another shape than the visible area: SDL letterboxes the area,
// and the bars beside it show the bar colour on every renderer, from the first
// frame and after the window changes shape, while the area itself shows only
// what the game drew (the clear's black, or an opaque picture over all of it).
class LetterboxedWindow : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY") || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            GTEST_SKIP() << "no display for a window";
        if (!GetParam().empty()) SDL_SetHint(SDL_HINT_RENDER_DRIVER, GetParam().c_str());
        // Never shown: a window that appears takes the focus from other tests' windows on the display.
        window_ = SDL_CreateWindow("letterbox test", 0, 0, 300, 200, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
        ASSERT_TRUE(window_) << SDL_GetError();
        std::string err;
        renderer = SdlRenderer::create_for_window(window_, {100, 200}, err);
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
        ASSERT_TRUE(renderer) << err;
        if (!GetParam().empty()) {
            ASSERT_EQ(renderer->driver_name(), GetParam());
        }
        renderer->set_bar_color(pink);
        harness = std::make_unique<test::Harness>(Size{100, 200});
        harness->director().set_renderer(renderer.get());
        scene = harness->run_scene(Scene::create());
    }
    void TearDown() override {
        harness.reset();
        renderer.reset();
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Without a GPU the game draws into a frame of its own, which is scaled
    // into the window's surface when shown: the window has another renderer.
    bool into_frame() const { return SDL_GetRenderer(window_) != renderer->sdl(); }

    // The window's pixel (x, y from its top left), bars included.
    Rgba window_pixel(int x, int y) {
        if (into_frame()) {
            SDL_Surface* ws = SDL_GetWindowSurface(window_);
            EXPECT_NE(ws, nullptr) << SDL_GetError();
            if (!ws) return {};
            if (SDL_MUSTLOCK(ws)) SDL_LockSurface(ws);
            uint32_t v = 0;
            std::memcpy(&v, static_cast<const uint8_t*>(ws->pixels) + size_t(y) * size_t(ws->pitch) + size_t(x) * 4, 4);
            if (SDL_MUSTLOCK(ws)) SDL_UnlockSurface(ws);
            Uint8 r = 0, g = 0, b = 0;
            SDL_GetRGB(v, ws->format, &r, &g, &b);
            return {r, g, b, 255};
        }
        SDL_Renderer* r = renderer->sdl();
        SDL_RenderFlush(r);
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(r, &w, &h);
        SDL_RenderSetLogicalSize(r, 0, 0);
        SDL_RenderSetViewport(r, nullptr);
        std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
        EXPECT_EQ(SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGBA32, px.data(), w * 4), 0) << SDL_GetError();
        SDL_RenderSetLogicalSize(r, 100, 200);
        const uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
        return {p[0], p[1], p[2], 255};
    }

    // One frame drawn and looked at: a GPU's before it is shown (its shown
    // buffer is gone), a frame of our own once it is in the window.
    void frame_then(const std::function<void()>& look) {
        harness->frames(1);
        if (into_frame()) {
            renderer->present();
            look();
            return;
        }
        look();
        renderer->present();
    }

    const Color4 pink{255, 227, 234, 255};
    const Rgba bar{255, 227, 234, 255}, black{0, 0, 0, 255}, green{0, 255, 0, 255};
    std::unique_ptr<SdlRenderer> renderer;
    std::unique_ptr<test::Harness> harness;
    Scene* scene = nullptr;
    SDL_Window* window_ = nullptr;
};

TEST_P(LetterboxedWindow, BarsShowTheBarColourAndTheAreaOnlyTheGame) {
    struct Look {
        int x, y;
        Rgba want;
    };
    auto check = [&](const char* when, const std::vector<Look>& looks) {
        frame_then([&] {
            for (const Look& l : looks) {
                Rgba got = window_pixel(l.x, l.y);
                EXPECT_TRUE(near(got, l.want, 2)) << when << ": at (" << l.x << ", " << l.y << ") " << got
                                                  << ", want " << l.want;
            }
        });
    };
    // 300 x 200: the 100 x 200 area stands in the middle, bars left and right.
    check("cleared only", {{5, 100, bar}, {99, 100, bar}, {100, 100, black}, {199, 100, black}, {200, 100, bar},
                           {295, 100, bar}});
    Sprite* ground = scene->add_child(std::make_unique<Sprite>());
    std::vector<uint8_t> px(100 * 200 * 4, 0);
    for (size_t i = 0; i < px.size(); i += 4) px[i + 1] = px[i + 3] = 255;
    ground->set_texture(renderer->create_texture(100, 200, px.data()), {100, 200});
    ground->set_position(50, 100);
    // An opaque picture over the whole area: the software renderer skips its clear then.
    for (int i = 0; i < 2; ++i)
        check("under a picture", {{5, 100, bar}, {100, 100, green}, {199, 100, green}, {295, 100, bar}});

    // Made tall, 150 x 500: the area is shown 150 x 300 from y 100, bars above and below.
    SDL_SetWindowSize(window_, 150, 500);
    int w = 0, h = 0;
    for (int i = 0; i < 100 && (w != 150 || h != 500); ++i) {
        SDL_PumpEvents();
        SDL_Delay(10);
        SDL_GetRendererOutputSize(SDL_GetRenderer(window_), &w, &h);
    }
    if (w != 150 || h != 500) GTEST_SKIP() << "the window stayed " << w << "x" << h;
    check("made tall", {{75, 5, bar}, {75, 98, bar}, {75, 102, green}, {75, 397, green}, {75, 402, bar},
                        {75, 495, bar}});
}

// A window of exactly the area's size shows the frame's own pixels (without
// a GPU the frame is drawn straight into the window): every frame of a
// moving picture shows, and so it does after the window is made another
// size, where SDL gives the window new pixels, and made that size again.
TEST_P(LetterboxedWindow, AWindowOfTheAreasSizeShowsEveryFrameThroughResizes) {
    auto resize = [&](int ww, int wh) {
        SDL_SetWindowSize(window_, ww, wh);
        int w = 0, h = 0;
        for (int i = 0; i < 100 && (w != ww || h != wh); ++i) {
            SDL_PumpEvents();
            SDL_Delay(10);
            SDL_GetRendererOutputSize(SDL_GetRenderer(window_), &w, &h);
        }
        return w == ww && h == wh;
    };
    if (!resize(100, 200)) GTEST_SKIP() << "the window cannot be made 100x200";
    Sprite* square = scene->add_child(std::make_unique<Sprite>());
    std::vector<uint8_t> px(20 * 20 * 4, 0);
    for (size_t i = 0; i < px.size(); i += 4) px[i + 1] = px[i + 3] = 255;
    square->set_texture(renderer->create_texture(20, 20, px.data()), {20, 20});
    // The square's centre and a point it has left, in the window's pixels
    // (the area scaled by `scale` from `top`).
    auto moves = [&](const char* when, int frames, float scale, int top) {
        for (int f = 0; f < frames; ++f) {
            const float x = 15 + float((f * 7) % 70), y = 60 + float(f % 5) * 20;
            square->set_position(x, y);
            frame_then([&] {
                auto at = [&](float px_x, float px_y) {
                    return window_pixel(int(px_x * scale), top + int((200 - px_y) * scale));
                };
                const Rgba centre = at(x, y), left = at(x - 14, y), above = at(x, y + 14);
                EXPECT_TRUE(near(centre, green, 2)) << when << ", frame " << f << ": " << centre;
                EXPECT_TRUE(near(left, black, 2)) << when << ", frame " << f << ": left of it " << left;
                EXPECT_TRUE(near(above, black, 2)) << when << ", frame " << f << ": above it " << above;
            });
        }
    };
    moves("one to one", 12, 1, 0);
    if (!resize(150, 500)) GTEST_SKIP() << "the window stayed its size";
    moves("made tall", 6, 1.5f, 100);
    if (!resize(100, 200)) GTEST_SKIP() << "the window stayed its size";
    moves("one to one again", 12, 1, 0);
}

INSTANTIATE_TEST_SUITE_P(Renderers, LetterboxedWindow, ::testing::Values("", "software"),
                         [](const ::testing::TestParamInfo<std::string>& i) {
                             return i.param.empty() ? std::string("sdls_choice") : i.param;
                         });
