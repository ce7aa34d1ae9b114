// Redrawing only what changed must give, every frame, the picture a full
// redraw gives: the same scene is played twice on the software renderer,
// once each way, and every frame's pixels are compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/director.h"
#include "engine/core/render_texture.h"
#include "engine/core/scene.h"
#include "engine/platform/sdl/sdl_renderer.h"
#include "harness.h"

using namespace eng;
using eng::platform::SdlRenderer;

namespace {

const Size kScreen{320, 400};
constexpr int kFrames = 16;

struct Played {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<double> redrawn;  // share of the screen each frame redrew
};

std::shared_ptr<Texture> texture(SdlRenderer& r, int w, int h, const std::function<Color4(int, int)>& fill) {
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Color4 c = fill(x, y);
            uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    return r.create_texture(w, h, px.data());
}

Sprite* sprite(Node* parent, std::shared_ptr<Texture> t, int z) {
    auto s = std::make_unique<Sprite>();
    const Size size{float(t->width), float(t->height)};
    s->set_texture(std::move(t), size);
    return parent->add_child(std::move(s), z);
}

// Many quads of one picture in one draw, as a particle system draws them:
// upright ones at fractions of a pixel and sizes not the picture's (the
// scaled path), and turned ones. Spread over the screen, so that a box
// redrawn reaches only a few of them.
class Flock : public Node {
public:
    struct Bit {
        Vec2 at;
        float size, turn;
        Color4 colour;
    };
    Flock(std::shared_ptr<Texture> t, int n) : tex_(std::move(t)), bits_(size_t(n)) {}
    std::vector<Bit>& bits() { return bits_; }
    void draw(Renderer& r, const Affine&) override {
        v_.clear();
        idx_.clear();
        for (const Bit& b : bits_) {
            const float h = b.size / 2, rad = b.turn * 3.14159265f / 180, cs = std::cos(rad), sn = std::sin(rad);
            const int first = int(v_.size());
            const float corners[4][4] = {{-h, h, 0, 0}, {h, h, 1, 0}, {h, -h, 1, 1}, {-h, -h, 0, 1}};
            for (const auto& c : corners)
                v_.push_back({{b.at.x + c[0] * cs - c[1] * sn, b.at.y + c[0] * sn + c[1] * cs}, b.colour, {c[2], c[3]}});
            idx_.insert(idx_.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
        }
        r.draw_triangles(tex_.get(), v_.data(), int(v_.size()), idx_.data(), int(idx_.size()), BlendFunc::alpha_straight());
    }

private:
    std::shared_ptr<Texture> tex_;
    std::vector<Bit> bits_;
    std::vector<Vertex> v_;
    std::vector<int> idx_;
};

// Every kind of draw the game makes, changing frame by frame: a picture
// sliding by whole pixels over an opaque background, scaled ones at fractions
// of a pixel (SDL's scaled blit), one moving and one still over the slider, a big turned one (the scratch canvas),
// small turned tinted ones (particles), one fading, one that comes and goes,
// and a canvas drawn into now and then.
struct Case {
    const char* name;
    uint8_t background_alpha;  // below 255 the frame's clear shows through it
    int sparkles;              // small pictures scattered over the screen, each moving
    float turn = 7;            // degrees the big turned picture turns a frame
    bool cover = false;        // an opaque picture with holes over the moving ones
    bool flocks = false;       // two draws of many quads each, a few of them changing
};

Played play(const Case& c, bool changes_only) {
    std::string err;
    auto renderer = SdlRenderer::create_headless(kScreen, err);
    EXPECT_TRUE(renderer) << err;
    Played out;
    if (!renderer) return out;
    renderer->set_redraw_changes_only(changes_only);
    {
        test::Harness h(kScreen);
        h.director().set_renderer(renderer.get());
        Scene* scene = h.run_scene(Scene::create());
        SdlRenderer& r = *renderer;
        const uint8_t a = c.background_alpha;
        Sprite* bg = sprite(scene, texture(r, 320, 400, [a](int x, int y) {
                                return Color4{uint8_t(x), uint8_t(y), uint8_t(255 - x), a};
                            }), 0);
        bg->set_position(160, 200);
        auto stripes = [](int x, int y) {
            return Color4{uint8_t(x * 9), 200, uint8_t(y * 13), uint8_t((x + y) % 3 ? 160 : 255)};
        };
        Sprite* slider = sprite(scene, texture(r, 24, 18, stripes), 1);
        Sprite* scaled = sprite(scene, texture(r, 20, 20, stripes), 2);
        scaled->set_scale(1.7f);
        // Still, but cut by the boxes that the slider redraws under it.
        Sprite* scaled_still = sprite(scene, texture(r, 20, 20, stripes), 2);
        scaled_still->set_scale(1.6f);
        scaled_still->set_position(55.3f, 62.7f);
        Sprite* big = sprite(scene, texture(r, 90, 70, stripes), 3);
        std::vector<Sprite*> bits;
        for (int k = 0; k < 12; ++k) {
            Sprite* b = sprite(scene, texture(r, 12, 6, [](int x, int) {
                                   return Color4{255, 255, 255, uint8_t(x < 2 ? 120 : 255)};
                               }), 4);
            b->set_color({uint8_t(60 + k * 15), uint8_t(200 - k * 10), 90});
            bits.push_back(b);
        }
        Sprite* mover = nullptr;
        if (c.cover) {
            // Moving under the cover into its hole, a pixel a frame.
            mover = sprite(scene, texture(r, 6, 6, stripes), 4);
            // Opaque but for a clear hole, a see-through band and a clear
            // edge a texel wide: what moves under those shows.
            Sprite* cover = sprite(scene, texture(r, 120, 100, [](int x, int y) {
                                       const bool hole = x >= 50 && x < 70 && y >= 40 && y < 60;
                                       const uint8_t alpha = hole || x == 119 ? 0 : y >= 80 && y < 84 ? 128 : 255;
                                       return Color4{uint8_t(x * 2), uint8_t(y * 2), 90, alpha};
                                   }), 4);
            cover->set_position(110, 170);
        }
        Sprite* fader = sprite(scene, texture(r, 30, 30, stripes), 5);
        // Still, drawn last, so that a draw that comes or goes is not the last one.
        Sprite* badge = sprite(scene, texture(r, 10, 10, stripes), 9);
        badge->set_position(300, 15);
        fader->set_position(130, 40);
        auto canvas_node = RenderTexture::create(40, 40);
        canvas_node->set_position(40, 160);
        RenderTexture* canvas = scene->add_child(std::move(canvas_node), 6);
        canvas->clear({0, 0, 255, 200});
        Sprite* guest = nullptr;
        // Spread out, so they make more boxes than a frame redraws.
        std::vector<Sprite*> sparkles;
        for (int k = 0; k < c.sparkles; ++k)
            sparkles.push_back(sprite(scene, texture(r, 5, 5, [k](int x, int y) {
                                          return Color4{255, uint8_t(40 * x), uint8_t(k * 7), uint8_t(x + y == 4 ? 255 : 90)};
                                      }), 8));

        std::vector<Flock*> flocks;
        if (c.flocks)
            for (int k = 0; k < 2; ++k) {
                auto flock = std::make_unique<Flock>(texture(r, 16, 16, [k](int x, int y) {
                    return Color4{uint8_t(200 + k * 40), uint8_t(x * 15), uint8_t(y * 15), uint8_t((x * y) % 7 ? 200 : 255)};
                }), 30);
                flocks.push_back(scene->add_child(std::move(flock), 8));
            }

        for (int f = 0; f < kFrames; ++f) {
            // Every fifth bit changes (moves, grows, turns, fades) in frames
            // 1 to 11, the rest stay where they are.
            const int now = std::clamp(f, 0, 11);
            for (size_t n = 0; n < flocks.size(); ++n)
                for (size_t k = 0; k < flocks[n]->bits().size(); ++k) {
                    const int t = k % 5 == n ? now : 0;
                    const float x = float((k * 71 + n * 29) % 290 + 15), y = float((k * 43 + n * 61) % 370 + 15);
                    flocks[n]->bits()[k] = {{x + 0.37f * float(t), y - 0.61f * float(t)},
                                            9.5f + float(k % 4) * 3.3f + 0.4f * float(t),
                                            k % 3 == 0 ? 11.0f * float(k + t) : 0.0f,
                                            {255, uint8_t(120 + 9 * k), 90, uint8_t(255 - 7 * t)}};
                }
            slider->set_position(30 + 3 * f, 60);
            scaled->set_position(100.3f - 1.37f * f, 120.6f + 0.5f * f);
            big->set_position(80, 100);
            big->set_rotation(c.turn * float(f));
            for (size_t k = 0; k < bits.size(); ++k) {
                bits[k]->set_position(20 + 11 * float(k), 180 - 2.5f * f - float(k));
                bits[k]->set_rotation(23.0f * f + 31.0f * float(k));
            }
            fader->set_opacity(uint8_t(f < 8 ? 255 : 255 - 20 * (f - 7)));
            const int still = std::min(f, 11);
            for (size_t k = 0; k < sparkles.size(); ++k)
                sparkles[k]->set_position(float((k * 53) % 300 + 10 + still % 3), float((k * 37) % 380 + 10 + still));
            if (f == 5) {
                guest = sprite(scene, texture(r, 16, 16, stripes), 7);
                guest->set_position(250, 330);  // away from everything else that changes
            }
            if (mover) mover->set_position(float(88 + std::min(f, 11)), 170);
            if (f == 10 && guest) guest->remove_from_parent();
            if (f % 4 == 3 && f < 12) {
                canvas->begin();
                canvas->clear({uint8_t(40 * f % 255), 120, 60, 255});
                canvas->end();
            }
            // Frames 12 on change nothing at all.
            if (f >= 12) {
                slider->set_position(30 + 3 * 11, 60);
                scaled->set_position(100.3f - 1.37f * 11, 120.6f + 0.5f * 11);
                big->set_rotation(c.turn * 11);
                for (size_t k = 0; k < bits.size(); ++k) {
                    bits[k]->set_position(20 + 11 * float(k), 180 - 2.5f * 11 - float(k));
                    bits[k]->set_rotation(23.0f * 11 + 31.0f * float(k));
                }
                fader->set_opacity(255 - 20 * 4);
            }
            h.frames(1);  // stepped and drawn
            out.redrawn.push_back(renderer->last_redrawn_share());
            std::vector<uint8_t> px;
            int w = 0, hh = 0;
            EXPECT_TRUE(renderer->read_pixels(nullptr, px, w, hh));
            out.frames.push_back(std::move(px));
        }
    }
    renderer.reset();
    return out;
}

TEST(Redraw, OnlyWhatChangedGivesEveryFrameTheFullRedrawsPicture) {
    const Case cases[] = {
        {"over an opaque background", 255, 0},
        {"over a see-through background: the clear shows", 200, 0},
        {"more scattered changes than boxes", 255, 70},
        // Its corners cross a whole pixel only now and then: the frames
        // between draw it the same.
        {"a big picture turned by a hair", 255, 0, 0.15f},
        {"under an opaque picture", 255, 70, 7, true},
        {"draws of many quads, a few of them changing", 255, 0, 7, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Played full = play(c, false), changes = play(c, true);
        ASSERT_EQ(full.frames.size(), size_t(kFrames));
        ASSERT_EQ(changes.frames.size(), size_t(kFrames));
        bool redrew_less = false;
        for (int f = 0; f < kFrames; ++f) {
            SCOPED_TRACE(::testing::Message() << "frame " << f);
            const auto &a = full.frames[size_t(f)], &b = changes.frames[size_t(f)];
            ASSERT_EQ(a.size(), b.size());
            long differ = 0;
            for (size_t i = 0; i < a.size(); i += 4)
                differ += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2] || a[i + 3] != b[i + 3];
            EXPECT_EQ(differ, 0) << "of " << a.size() / 4 << " pixels; this frame redrew "
                                 << changes.redrawn[size_t(f)] * 100 << " % of the screen";
            EXPECT_EQ(full.redrawn[size_t(f)], 1.0);
            redrew_less = redrew_less || changes.redrawn[size_t(f)] < 1;
        }
        // Not a full redraw in disguise: frames that changed in part redrew a
        // part, and frames that changed nothing redrew nothing.
        EXPECT_TRUE(redrew_less);
        EXPECT_EQ(changes.redrawn[kFrames - 1], 0.0);
    }
}

}  // namespace
