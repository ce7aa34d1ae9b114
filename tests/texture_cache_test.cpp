// Pictures cut to their visible part: a cut picture with its trim.tsv row
// draws the same pixels as the whole one under every transform and keeps the
// full size for boxes; scenes that go take their pictures along; pictures
// decoded ahead on workers are not decoded again on the caller's thread.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/director.h"
#include "engine/core/scene.h"
#include "engine/platform/sdl/sdl_renderer.h"
#include "harness.h"

using namespace eng;
using eng::platform::SdlRenderer;
namespace fs = std::filesystem;

namespace {

// A 40x30 picture, transparent but for a lopsided patch (so a mirror or a
// turn shows), and the same patch cut out with one transparent pixel around.
constexpr int kW = 40, kH = 30;
constexpr int kPatchX = 6, kPatchY = 4, kPatchW = 20, kPatchH = 12;

void save(const fs::path& file, int w, int h, int dx, int dy) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_TRUE(s);
    SDL_FillRect(s, nullptr, 0);
    auto* p = static_cast<uint8_t*>(s->pixels);
    for (int y = kPatchY; y < kPatchY + kPatchH; ++y)
        for (int x = kPatchX; x < kPatchX + kPatchW; ++x) {
            uint8_t* q = p + (y - dy) * s->pitch + (x - dx) * 4;
            q[0] = uint8_t(x * 12);
            q[1] = uint8_t(y * 20);
            q[2] = x < kPatchX + 4 ? 255 : 40;
            q[3] = y == kPatchY ? 128 : 255;
        }
    ASSERT_EQ(IMG_SavePNG(s, file.c_str()), 0);
    SDL_FreeSurface(s);
}

struct Folder {
    fs::path dir = fs::temp_directory_path() / ("selkora_trim_" + std::to_string(getpid()));
    // sized: the rows give the stored pictures' own sizes too (as the asset build writes them).
    explicit Folder(bool sized = false) {
        fs::create_directories(dir);
        save(dir / "whole.png", kW, kH, 0, 0);
        const int left = kPatchX - 1, top = kPatchY - 1;
        save(dir / "cut.png", kPatchW + 2, kPatchH + 2, left, top);
        for (const char* n : {"a.png", "b.png", "c.png", "other.png"}) save(dir / n, kW, kH, 0, 0);
        std::ofstream t(dir / "trim.tsv");
        auto whole = [&] { return sized ? "\t40\t30\n" : "\n"; };
        t << "# name\tgroup\tw\th\tleft\ttop\n"
          << "cut.png\tlevel\t" << kW << "\t" << kH << "\t" << left << "\t" << top;
        if (sized) t << "\t" << kPatchW + 2 << "\t" << kPatchH + 2;
        t << "\n"
          << "a.png\tlevel\t40\t30\t0\t0" << whole()
          << "b.png\tlevel\t40\t30\t0\t0" << whole()
          << "c.png\tlevel\t40\t30\t0\t0" << whole()
          << "other.png\tmenu\t40\t30\t0\t0" << whole()
          << "bad.png\tlevel\t40\n"                // too few columns
          << "far.png\tlevel\t40\t30\t45\t0\n";    // starts outside its size
        if (sized) t << "gone.png\tlevel\t40\t30\t0\t0\t40\t30\n";  // its file is missing
    }
    ~Folder() { fs::remove_all(dir); }
};

struct Stage {
    Folder files;
    std::unique_ptr<SdlRenderer> renderer;
    test::Harness h{{120, 120}};
    Scene* scene = nullptr;
    explicit Stage(bool sized = false) : files(sized) {
        std::string err;
        renderer = SdlRenderer::create_headless({120, 120}, err);
        EXPECT_TRUE(renderer) << err;
        h.director().set_renderer(renderer.get());
        h.director().textures().set_root(files.dir.string());
        scene = h.run_scene(Scene::create());
    }
    ~Stage() {
        h.director().textures().clear();
        h.director().set_renderer(nullptr);
    }
    std::vector<uint8_t> screen() {
        std::vector<uint8_t> px;
        int w = 0, h2 = 0;
        EXPECT_TRUE(renderer->read_pixels(nullptr, px, w, h2));
        return px;
    }
};

TEST(TrimmedPicture, DrawsAsTheWholeOneUnderEveryTransform) {
    struct Case {
        const char* what;
        float scale_x;
        bool flip;
        Vec2 anchor;
    } cases[] = {
        {"placed by its centre", 1, false, {0.5f, 0.5f}},
        {"by a corner", 1, false, {0, 0}},
        {"mirrored", 1, true, {0.5f, 0.5f}},
        {"doubled", 2, false, {0.5f, 0.5f}},
        {"squashed and mirrored", 1.5f, true, {0.25f, 0.75f}},
    };
    // Turned pictures go through SDL's triangle filler, whose nearest texel
    // depends on the texture's size: they land in the same place, not on the
    // same texels, and are left out here.
    Stage st;
    for (const Case& c : cases) {
        std::vector<uint8_t> shots[2];
        for (int k = 0; k < 2; ++k) {
            Sprite* s = st.scene->add_child(Sprite::create(k ? "cut.png" : "whole.png"));
            // Boxes and touches keep the full size.
            EXPECT_EQ(s->content_size(), Size(kW, kH)) << c.what;
            s->set_anchor(c.anchor);
            s->set_position(60, 60);
            s->set_scale(c.scale_x, 1);
            s->set_flipped_x(c.flip);
            st.h.frames(1);
            shots[k] = st.screen();
            st.scene->remove_child(s);
        }
        size_t differ = 0;
        for (size_t i = 0; i < shots[0].size(); ++i) differ += std::abs(shots[0][i] - shots[1][i]) > 1;
        EXPECT_EQ(differ, 0u) << c.what;
    }
}

TEST(TrimmedPicture, BadRowsAreSkippedWithALine) {
    Stage st;
    EXPECT_EQ(st.h.director().textures().trim_of("bad.png"), nullptr);
    EXPECT_EQ(st.h.director().textures().trim_of("far.png"), nullptr);
    ASSERT_NE(st.h.director().textures().trim_of("cut.png"), nullptr);
    EXPECT_EQ(st.h.count_logged_containing("trim.tsv"), 2);
}

TEST(SceneSwitch, AReplacedOrPoppedSceneTakesItsPictures) {
    struct Case {
        const char* what;
        bool evicting;
        size_t after;  // pictures left in the cache
    } cases[] = {
        {"evicting", true, 1},
        {"keeping all", false, 3},
    };
    for (const Case& c : cases) {
        Stage st;
        TextureCache& tc = st.h.director().textures();
        tc.set_prefetching(false);
        st.h.director().set_evicting(c.evicting);
        st.scene->add_child(Sprite::create("a.png"));
        auto popup = Scene::create();
        popup->add_child(Sprite::create("b.png"));
        st.h.director().push_scene(std::move(popup));
        st.h.frames(1);
        st.h.director().pop_scene();
        st.h.frames(1);
        auto next = Scene::create();
        next->add_child(Sprite::create("c.png"));
        st.h.director().replace_scene(std::move(next));
        st.h.frames(1);
        EXPECT_EQ(tc.size(), c.after) << c.what;
        EXPECT_EQ(tc.loads(), 3u) << c.what;
    }
}

// Waits (without a deadline that could fail a slow machine) for the workers.
void wait_decoded(TextureCache& tc, size_t n) {
    while (tc.decoded_waiting() < n) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(Prefetch, DecodedAheadIsNotDecodedAgain) {
    Stage st;
    TextureCache& tc = st.h.director().textures();
    tc.prefetch("a.png");
    tc.prefetch("a.png");  // asked twice, decoded once
    wait_decoded(tc, 1);
    EXPECT_EQ(tc.decoded_waiting(), 1u);
    Sprite* s = st.scene->add_child(Sprite::create("a.png"));
    EXPECT_EQ(tc.loads(), 0u);
    EXPECT_EQ(s->content_size(), Size(40, 30));
    ASSERT_FALSE(s->picture().missing());

    // The first miss of a group starts the rest of it, and nothing beyond it.
    st.scene->add_child(Sprite::create("b.png"));
    wait_decoded(tc, 2);  // cut.png and c.png
    EXPECT_EQ(tc.decoded_waiting(), 2u);
    st.scene->add_child(Sprite::create("c.png"));
    EXPECT_EQ(tc.loads(), 0u);

    // A broken file still gives the stand-in and its one line.
    {
        std::ofstream broken(st.files.dir / "broken.png");
        broken << "not a png";
    }
    tc.prefetch("broken.png");
    Sprite* b = st.scene->add_child(Sprite::create("broken.png"));
    EXPECT_TRUE(b->picture().missing());
    EXPECT_EQ(st.h.count_logged_containing("broken.png"), 1);
}

// Fetched ahead for the next scene: kept through the switch to it, dropped at
// the one after unless something took it; a popup closing is no switch. With
// frames stepped, the director has made it a texture in between.
TEST(Prefetch, PicturesFetchedAheadLastOneSceneSwitch) {
    struct Case {
        const char* what;
        bool frames;  // step frames (textures are made between them) or switch only
    } cases[] = {{"decoded", false}, {"made a texture", true}};
    for (const Case& c : cases) {
        Stage st;
        Director& d = st.h.director();
        TextureCache& tc = d.textures();
        auto held = [&] { return tc.decoded_waiting() + tc.size(); };
        auto go = [&](bool push_pop) {
            if (push_pop) {
                d.push_scene(Scene::create());
                d.apply_pending();
                d.pop_scene();
            } else {
                d.replace_scene(Scene::create());
            }
            if (c.frames) st.h.frames(1);
            else d.apply_pending();
        };
        tc.prefetch("a.png");
        wait_decoded(tc, 1);
        if (c.frames) st.h.frames(1);
        EXPECT_EQ(tc.size(), c.frames ? 1u : 0u) << c.what;
        go(false);
        EXPECT_EQ(held(), 1u) << c.what << ": asked for by the scene that went, for this one";
        go(true);
        EXPECT_EQ(held(), 1u) << c.what << ": a popup came and went";
        tc.prefetch("a.png");  // wanted again, by this scene for the next
        go(false);
        EXPECT_EQ(held(), 1u) << c.what << ": asked for again";
        go(false);
        EXPECT_EQ(held(), 0u) << c.what << ": never used, dropped at the next switch";
        EXPECT_EQ(tc.loads(), 0u) << c.what;
    }
}

// A picture still decoding is handed out pending: the step goes on, sized
// and placed as the made picture will be; a live frame is not drawn until it
// is made, a screenshot's frame waits for it, and a file that never decodes
// ends as the stand-in rather than holding frames back for ever.
TEST(DeferredPicture, StepsOnAndIsDrawnOnlyOnceMade) {
    struct Case {
        const char* name;
        bool missing;
    } cases[] = {{"a.png", false}, {"cut.png", false}, {"gone.png", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same picture drawn as ever, waited for on the step.
        Picture made;
        std::vector<uint8_t> expected;
        {
            Stage plain(true);
            Sprite* s = plain.scene->add_child(Sprite::create(c.name));
            s->set_position({60, 60});
            made = s->picture();
            plain.h.director().draw();
            expected = plain.screen();
        }
        Stage st(true);
        Director& d = st.h.director();
        TextureCache& tc = d.textures();
        tc.set_deferring(true);
        tc.hold_workers(true);
        Sprite* s = st.scene->add_child(Sprite::create(c.name));
        s->set_position({60, 60});
        ASSERT_TRUE(s->picture().pending);
        EXPECT_FALSE(s->picture().missing());
        EXPECT_EQ(s->content_size().w, made.content.w);
        EXPECT_EQ(s->content_size().h, made.content.h);
        EXPECT_FALSE(d.draw_if_ready()) << "drawn with its picture still decoding";
        EXPECT_EQ(tc.pending(), 1u);
        tc.hold_workers(false);
        while (!d.draw_if_ready()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(tc.pending(), 0u);
        EXPECT_FALSE(s->picture().pending);
        EXPECT_EQ(s->picture().missing(), c.missing);
        if (!c.missing) {
            EXPECT_EQ(s->picture().src.size.w, made.src.size.w);
            EXPECT_EQ(s->picture().src.size.h, made.src.size.h);
            EXPECT_EQ(s->picture().offset.x, made.offset.x);
            EXPECT_EQ(s->picture().offset.y, made.offset.y);
        }
        EXPECT_EQ(st.screen(), expected);
        EXPECT_EQ(tc.loads(), 0u) << "decoded on the frame's thread";

        // A screenshot's frame: waits for it, the same picture.
        Stage shot(true);
        shot.h.director().textures().set_deferring(true);
        shot.h.director().textures().hold_workers(true);
        Sprite* t = shot.scene->add_child(Sprite::create(c.name));
        t->set_position({60, 60});
        ASSERT_TRUE(t->picture().pending);
        shot.h.director().textures().hold_workers(false);
        shot.h.director().draw();
        EXPECT_EQ(shot.screen(), expected);
        EXPECT_EQ(shot.h.director().textures().pending(), 0u);
    }
}

}  // namespace

