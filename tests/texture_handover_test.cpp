// Pictures made ready where they are decoded: the pixel order a renderer asks
// for and the box that shows anything, worked out off the frame; textures made
// from them draw as those made from plain RGBA; the cache hands decoded
// pictures over within a share of a frame and never makes them twice; a
// dropped screen-size texture reused for the next picture shows only that one.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/director.h"
#include "engine/core/null_renderer.h"
#include "engine/core/scene.h"
#include "engine/platform/sdl/sdl_renderer.h"
#include "harness.h"

using namespace eng;
using eng::platform::SdlRenderer;
namespace fs = std::filesystem;

namespace {

struct Texel {
    int x, y;
    uint8_t r, g, b, a;
};

Image image(int w, int h, std::initializer_list<Texel> texels, uint8_t fill_alpha = 0) {
    Image img;
    img.width = w;
    img.height = h;
    img.rgba.assign(size_t(w) * size_t(h) * 4, 0);
    for (size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = fill_alpha;
    for (const Texel& t : texels) {
        uint8_t* p = &img.rgba[(size_t(t.y) * size_t(w) + size_t(t.x)) * 4];
        p[0] = t.r;
        p[1] = t.g;
        p[2] = t.b;
        p[3] = t.a;
    }
    return img;
}

bool same_box(const VisibleBox& a, const VisibleBox& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1 && a.opaque == b.opaque;
}

TEST(PreparedImage, VisibleBoxAndOpacityInEitherOrder) {
    struct Case {
        const char* what;
        Image img;
        VisibleBox want;
    } cases[] = {
        {"all transparent", image(5, 4, {}), {0, 0, 0, 0, false}},
        {"all opaque", image(5, 4, {}, 255), {0, 0, 5, 4, true}},
        {"opaque but one texel", image(5, 4, {{2, 3, 9, 9, 9, 254}}, 255), {0, 0, 5, 4, false}},
        {"a faint patch inside", image(5, 4, {{1, 1, 0, 0, 0, 1}, {3, 2, 10, 20, 30, 200}}), {1, 1, 4, 3, false}},
        {"one texel in the last corner", image(5, 4, {{4, 3, 1, 2, 3, 255}}), {4, 3, 5, 4, false}},
        // Colour without alpha shows nothing.
        {"colour at alpha 0", image(5, 4, {{0, 0, 255, 255, 255, 0}}), {0, 0, 0, 0, false}},
    };
    for (Case& c : cases) {
        for (PixelOrder order : {PixelOrder::Rgba, PixelOrder::Argb}) {
            const bool argb = order == PixelOrder::Argb;
            Image img = c.img;
            PreparedImage p = prepare_image(std::move(img), {order, true});
            EXPECT_TRUE(p.measured) << c.what;
            EXPECT_EQ(p.order, order) << c.what;
            EXPECT_TRUE(same_box(p.visible, c.want))
                << c.what << (argb ? " (argb)" : " (rgba)") << ": " << p.visible.x0 << "," << p.visible.y0 << " - "
                << p.visible.x1 << "," << p.visible.y1 << " opaque " << p.visible.opaque;
            // Measured again from rows with padding, as a locked texture gives them.
            std::vector<uint8_t> padded(size_t(p.height) * 32, 0xee);
            for (int y = 0; y < p.height; ++y)
                std::memcpy(&padded[size_t(y) * 32], &p.pixels[size_t(y) * size_t(p.width) * 4], size_t(p.width) * 4);
            EXPECT_TRUE(same_box(measure_visible(padded.data(), p.width, p.height, 32, order), c.want)) << c.what;
        }
    }
}

TEST(PreparedImage, ArgbWordsAndTheWayBack) {
    Image img = image(2, 1, {{0, 0, 0x11, 0x22, 0x33, 0x44}, {1, 0, 0xff, 0x00, 0x80, 0xff}});
    const std::vector<uint8_t> rgba = img.rgba;
    PreparedImage p = prepare_image(std::move(img), {PixelOrder::Argb, false});
    EXPECT_FALSE(p.measured);
    ASSERT_EQ(p.pixels.size(), 8u);
    uint32_t w[2];
    std::memcpy(w, p.pixels.data(), 8);
    EXPECT_EQ(w[0], 0x44112233u);
    EXPECT_EQ(w[1], 0xffff0080u);

    // A renderer without a prepared path of its own is given the RGBA back.
    struct Plain : NullRenderer {
        std::vector<uint8_t> got;
        std::shared_ptr<Texture> create_texture(int tw, int th, const uint8_t* px) override {
            got.assign(px, px + size_t(tw) * size_t(th) * 4);
            return NullRenderer::create_texture(tw, th, px);
        }
    } plain;
    ASSERT_TRUE(plain.create_prepared_texture(p));
    EXPECT_EQ(plain.got, rgba);

    // Left as decoded when the renderer wants RGBA.
    PreparedImage q = prepare_image(image(2, 1, {{0, 0, 1, 2, 3, 4}}), {});
    EXPECT_EQ(q.order, PixelOrder::Rgba);
    EXPECT_EQ((std::vector<uint8_t>(q.pixels.begin(), q.pixels.begin() + 4)), (std::vector<uint8_t>{1, 2, 3, 4}));
    // A size that does not match its pixels gives nothing to make a texture of.
    Image bad = image(2, 1, {});
    bad.height = 3;
    PreparedImage none = prepare_image(std::move(bad), {PixelOrder::Argb, true});
    EXPECT_TRUE(none.pixels.empty());
    EXPECT_FALSE(plain.create_prepared_texture(none));
}

// The software renderer's textures from prepared pixels: the same pixels on
// the screen as from RGBA, and a reused screen-size texture or canvas keeps
// nothing of what it held before.
struct Screen {
    static constexpr int kSize = 48;
    std::unique_ptr<SdlRenderer> renderer;
    test::Harness h{{kSize, kSize}};
    Scene* scene = nullptr;
    Screen() {
        std::string err;
        renderer = SdlRenderer::create_headless({kSize, kSize}, err);
        EXPECT_TRUE(renderer) << err;
        h.director().set_renderer(renderer.get());
        scene = h.run_scene(Scene::create());
    }
    ~Screen() { h.director().set_renderer(nullptr); }
    std::vector<uint8_t> shot(const std::shared_ptr<Texture>& tex, float scale) {
        Sprite* s = scene->add_child(std::make_unique<Sprite>());
        s->set_texture(tex, {float(tex->width), float(tex->height)});
        s->set_position(kSize / 2.0f, kSize / 2.0f);
        s->set_scale(scale);
        h.frames(1);
        std::vector<uint8_t> px;
        int w = 0, hh = 0;
        EXPECT_TRUE(renderer->read_pixels(nullptr, px, w, hh));
        scene->remove_child(s);
        return px;
    }
};

Image patchy(int w, int h, uint8_t base) {
    Image img = image(w, h, {});
    for (int y = h / 4; y < h / 2; ++y)
        for (int x = w / 3; x < w - 2; ++x) {
            uint8_t* p = &img.rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = uint8_t(base + x * 5);
            p[1] = uint8_t(y * 9);
            p[2] = uint8_t(255 - base);
            p[3] = x == w / 3 ? 100 : 255;
        }
    return img;
}

TEST(PreparedTexture, DrawsAsTheRgbaOne) {
    Screen sc;
    ASSERT_TRUE(sc.renderer);
    const PixelWants wants = sc.renderer->pixel_wants();
    EXPECT_EQ(wants.order, PixelOrder::Argb);
    EXPECT_TRUE(wants.visible_box);
    for (float scale : {1.0f, 1.7f}) {
        for (bool opaque : {false, true}) {
            Image img = patchy(30, 20, 40);
            if (opaque)
                for (size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
            auto plain = sc.renderer->create_texture(img.width, img.height, img.rgba.data());
            auto prepared = sc.renderer->create_prepared_texture(prepare_image(Image(img), wants));
            ASSERT_TRUE(plain && prepared);
            EXPECT_EQ(sc.shot(prepared, scale), sc.shot(plain, scale)) << "scale " << scale << " opaque " << opaque;
        }
    }
}

TEST(PreparedTexture, AReusedScreenSizeTextureOrCanvasShowsOnlyItsNewPicture) {
    Screen sc;
    ASSERT_TRUE(sc.renderer);
    const int n = Screen::kSize;
    // Opaque red over the whole screen, then dropped.
    Image red = image(n, n, {}, 255);
    for (size_t i = 0; i < red.rgba.size(); i += 4) red.rgba[i] = 255;
    sc.shot(sc.renderer->create_prepared_texture(prepare_image(std::move(red), sc.renderer->pixel_wants())), 1);

    // The next screen-size picture, through either path, shows its patch on
    // the clear and nothing red; the expected screen is drawn from a texture
    // of another size, which is never a reused one.
    for (bool prepared : {true, false}) {
        Image img = patchy(n, n, 90);
        // Faint corners: the box that shows anything is the whole texture.
        for (int k : {0, n * n - 1}) img.rgba[size_t(k) * 4 + 3] = 30;
        auto tex = prepared ? sc.renderer->create_prepared_texture(prepare_image(Image(img), sc.renderer->pixel_wants()))
                            : sc.renderer->create_texture(n, n, img.rgba.data());
        ASSERT_TRUE(tex);
        std::vector<uint8_t> got = sc.shot(tex, 1);
        tex.reset();

        Image wider = image(n + 2, n, {});
        for (int y = 0; y < n; ++y)
            std::memcpy(&wider.rgba[size_t(y) * size_t(n + 2) * 4 + 4], &img.rgba[size_t(y) * size_t(n) * 4],
                        size_t(n) * 4);
        auto fresh = sc.renderer->create_texture(n + 2, n, wider.rgba.data());
        EXPECT_EQ(got, sc.shot(fresh, 1)) << (prepared ? "prepared" : "rgba");
    }

    // A canvas drawn red and dropped: the next one starts transparent.
    for (int round = 0; round < 2; ++round) {
        auto canvas = sc.renderer->create_target(n, n);
        ASSERT_TRUE(canvas);
        std::vector<uint8_t> px;
        int w = 0, hh = 0;
        ASSERT_TRUE(sc.renderer->read_pixels(canvas.get(), px, w, hh));
        EXPECT_EQ(px, std::vector<uint8_t>(size_t(n) * size_t(n) * 4, 0)) << "round " << round;
        Texture* was = sc.renderer->set_target(canvas.get());
        sc.renderer->clear({255, 0, 0, 255});
        sc.renderer->set_target(was);
    }
}

// The cache: what the workers decode is prepared as the renderer asks, handed
// over one at least a frame and more within the frame's share, and made once.
struct CountingRenderer : NullRenderer {
    int prepared = 0, plain = 0, files = 0;
    PreparedImage last;
    PixelWants pixel_wants() const override { return {PixelOrder::Argb, true}; }
    std::shared_ptr<Texture> create_prepared_texture(const PreparedImage& img) override {
        ++prepared;
        last.width = img.width;
        last.height = img.height;
        last.order = img.order;
        last.measured = img.measured;
        last.visible = img.visible;
        auto t = std::make_shared<Texture>();
        t->width = img.width;
        t->height = img.height;
        return t;
    }
    std::shared_ptr<Texture> create_texture(int w, int h, const uint8_t* px) override {
        ++plain;
        return NullRenderer::create_texture(w, h, px);
    }
    std::shared_ptr<Texture> load_texture(const std::string& path, std::string& error) override {
        ++files;
        return NullRenderer::load_texture(path, error);
    }
};

struct Pictures {
    fs::path dir = fs::temp_directory_path() / ("selkora_handover_" + std::to_string(getpid()));
    Pictures() {
        fs::create_directories(dir);
        std::ofstream t(dir / "trim.tsv");
        t << "# name\tgroup\tw\th\tleft\ttop\n";
        for (const char* n : {"a.png", "b.png", "c.png"}) {
            Image img = patchy(12, 8, 10);
            SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(img.rgba.data(), img.width, img.height, 32,
                                                                img.width * 4, SDL_PIXELFORMAT_RGBA32);
            EXPECT_TRUE(s);
            EXPECT_EQ(IMG_SavePNG(s, (dir / n).c_str()), 0);
            SDL_FreeSurface(s);
            t << n << "\tlevel\t12\t8\t0\t0\n";
        }
    }
    ~Pictures() { fs::remove_all(dir); }
};

void wait_decoded(TextureCache& tc, size_t n) {
    while (tc.decoded_waiting() < n) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(HandOver, DecodedPicturesBecomeTexturesOnceWithinAFramesShare) {
    Pictures files;
    CountingRenderer r;
    test::Harness h{{120, 120}};
    Director& d = h.director();
    d.set_renderer(&r);
    TextureCache& tc = d.textures();
    tc.set_root(files.dir.string());
    Scene* scene = h.run_scene(Scene::create());
    h.frames(1);

    tc.prefetch_group("level");
    wait_decoded(tc, 3);
    tc.pump(0);  // no time to spare: still one
    EXPECT_EQ(r.prepared, 1);
    EXPECT_EQ(tc.decoded_waiting(), 2u);
    // Prepared on the worker as the renderer asked: the patch's box, not opaque.
    EXPECT_EQ(r.last.order, PixelOrder::Argb);
    EXPECT_TRUE(r.last.measured);
    EXPECT_TRUE(same_box(r.last.visible, {4, 2, 10, 4, false}));

    // A frame that builds a scene makes none ahead; the next one does.
    d.replace_scene(Scene::create());
    h.frames(1);
    EXPECT_EQ(r.prepared, 1);
    h.frames(1);
    EXPECT_GE(r.prepared, 2);
    tc.pump(1e9);
    EXPECT_EQ(r.prepared, 3);
    EXPECT_EQ(tc.decoded_waiting(), 0u);

    // Asked for by the scene: nothing is decoded or made again.
    scene = d.running_scene();
    for (const char* n : {"a.png", "b.png", "c.png"}) EXPECT_FALSE(scene->add_child(Sprite::create(n))->picture().missing());
    EXPECT_EQ(r.prepared, 3);
    EXPECT_EQ(r.plain + r.files, 0);
    EXPECT_EQ(tc.loads(), 0u);
    tc.clear();
    d.set_renderer(nullptr);
}

// The first screen's pictures decode while the window opens: prepared as the
// renderer to come is expected to want them, made once it is there.
TEST(HandOver, PicturesFetchedBeforeTheRendererComeAreMadeWhenItDoes) {
    Pictures files;
    CountingRenderer r;
    test::Harness h{{120, 120}};
    Director& d = h.director();
    d.set_renderer(nullptr);
    TextureCache& tc = d.textures();
    tc.set_root(files.dir.string());
    tc.expect_renderer({PixelOrder::Argb, true});
    tc.prefetch_group("level");
    wait_decoded(tc, 3);
    d.set_renderer(&r);
    Scene* scene = h.run_scene(Scene::create());
    for (const char* n : {"a.png", "b.png", "c.png"}) EXPECT_FALSE(scene->add_child(Sprite::create(n))->picture().missing());
    EXPECT_EQ(r.prepared, 3);
    EXPECT_EQ(r.last.order, PixelOrder::Argb);
    EXPECT_TRUE(r.last.measured);
    EXPECT_EQ(r.plain + r.files, 0);
    tc.clear();
    d.set_renderer(nullptr);
}

}  // namespace
