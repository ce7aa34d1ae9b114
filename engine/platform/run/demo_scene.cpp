/*
 * Builds the demo scene and the application that shows it. The helpers at the top paint small RGBA
 * pictures in memory, and sprite_of turns each into a textured sprite. DemoLayer's constructor
 * places those sprites, starts their endless actions and sets up a canvas that hides a
 * checkerboard. Touches and a timed update both go through punch, which erases a spot of the
 * canvas and asks for a refill by redraw_cover. DemoApp opens a view if there is none, then runs
 * the scene.
 */
#include "engine/platform/run/demo_scene.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/action.h"
#include "engine/core/director.h"
#include "engine/core/log.h"
#include "engine/core/particles.h"
#include "engine/core/render_texture.h"
#include "engine/core/renderer.h"
#include "engine/core/touch.h"

namespace eng::platform {
namespace {


// ------------------------------------------------------------ pictures drawn in code

struct Pixels {
    int w, h;
    // Four bytes a pixel, in r, g, b, a order, row after row. They start at zero, which is
    // transparent, so a shape need only set the pixels it covers.
    std::vector<uint8_t> rgba;
    Pixels(int w_, int h_) : w(w_), h(h_), rgba(size_t(w_) * size_t(h_) * 4, 0) {}
    // x must be in 0 to w - 1 and y in 0 to h - 1; the index is not checked here.
    void set(int x, int y, Color4 c) {
        uint8_t* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
        p[0] = c.r; p[1] = c.g; p[2] = c.b; p[3] = c.a;
    }
};

// The difference is taken as int, so a falling ramp works too: 240 to 225 at t = 0.5 is 232.5,
// rounded to 233. t must stay within 0 to 1 for the result to fit a byte.
uint8_t lerp8(uint8_t a, uint8_t b, float t) { return uint8_t(std::lround(a + (b - a) * t)); }

// Full size, so it is copied and not stretched: stretching is dear without a GPU.
Pixels gradient(int w, int h, Color4 top, Color4 bottom) {
    Pixels p(w, h);
    for (int y = 0; y < p.h; ++y) {
        // The last row gets t = 1 exactly, and a picture one row high divides by 1 instead of 0.
        float t = float(y) / float(std::max(1, p.h - 1));
        Color4 c{lerp8(top.r, bottom.r, t), lerp8(top.g, bottom.g, t), lerp8(top.b, bottom.b, t), 255};
        for (int x = 0; x < p.w; ++x) p.set(x, y, c);
    }
    return p;
}

// A white disc with a soft rim: tint and blending show on it.
Pixels disc(int size, float softness) {
    Pixels p(size, size);
    const float r = size / 2.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Distance from the centre to the middle of the pixel, in radii: 0 at the centre, 1 at
            // the rim.
            float d = std::hypot(x + 0.5f - r, y + 0.5f - r) / r;
            // softness is the share of the radius over which the rim fades and must be above 0. At
            // 0.08 the disc is solid out to 0.92 of its radius; at 1 it fades all the way from the
            // centre.
            float a = std::clamp((1.0f - d) / softness, 0.0f, 1.0f);
            p.set(x, y, {255, 255, 255, uint8_t(a * 255)});
        }
    return p;
}

Pixels framed_square(int size, Color4 fill, Color4 rim) {
    Pixels p(size, size);
    // The rim is an eighth of the side. For size 96 that is 12 pixels, and the corner mark covers
    // 12 to 35 both ways.
    const int b = size / 8;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            bool edge = x < b || y < b || x >= size - b || y >= size - b;
            // A corner mark shows which way the square is turned.
            bool mark = x >= b && x < 3 * b && y >= b && y < 3 * b;
            p.set(x, y, edge ? rim : mark ? rim : fill);
        }
    return p;
}

Pixels star(int size) {
    Pixels p(size, size);
    const float c = size / 2.0f, outer = c * 0.98f, inner = c * 0.42f;
    std::vector<Vec2> poly;
    for (int i = 0; i < 10; ++i) {
        // Ten corners, 36 degrees apart, alternate between the outer and inner radius. The first
        // is at 90 degrees, and since picture rows grow downwards the sine is subtracted, which
        // puts that tip at the top.
        float ang = float(kPi) / 2 + i * float(kPi) / 5;
        float rr = i % 2 ? inner : outer;
        poly.push_back({c + rr * std::cos(ang), c - rr * std::sin(ang)});
    }
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float px = x + 0.5f, py = y + 0.5f;
            bool in = false;
            // Even-odd test: each edge crossed to the right of the pixel's middle flips `in`, so
            // an odd number of crossings means inside. j trails i by one and starts at the last
            // corner, closing the outline. The first condition also drops level edges, which would
            // divide by zero below.
            for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
                if ((poly[i].y > py) != (poly[j].y > py) &&
                    px < (poly[j].x - poly[i].x) * (py - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
                    in = !in;
            }
            if (in) p.set(x, y, {255, 255, 255, 255});
        }
    return p;
}

Pixels checker(int size, int cell, Color4 a, Color4 b) {
    Pixels p(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) p.set(x, y, ((x / cell + y / cell) % 2) ? a : b);
    return p;
}

Pixels stripes(int size) {
    Pixels p(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Diagonal bands an eighth of the side wide: for size 64, x + y of 0 to 7 is on and 8
            // to 15 is off. size must be at least 8, or the inner division has a zero divisor.
            bool on = ((x + y) / (size / 8)) % 2 == 0;
            p.set(x, y, on ? Color4{250, 200, 90, 200} : Color4{0, 0, 0, 0});
        }
    return p;
}

// Without a renderer the texture stays null, but the sprite still gets the picture's size.
std::unique_ptr<Sprite> sprite_of(const Pixels& px) {
    auto s = std::make_unique<Sprite>();
    std::shared_ptr<Texture> tex;
    if (Renderer* r = Director::get().renderer()) tex = r->create_texture(px.w, px.h, px.rgba.data());
    s->set_texture(tex, {float(px.w), float(px.h)});
    return s;
}

// ------------------------------------------------------------ the scene

class DemoLayer : public Layer {
public:
    DemoLayer();
    void on_enter() override;

private:
    void redraw_cover();
    void punch(Vec2 view_point);
    Vec2 canvas_point(Vec2 view_point) const;
    bool over_canvas(Vec2 view_point) const { return canvas_->bounding_box().contains(view_point); }

    // canvas_ and ring_ only point at nodes handed over to add_child, so they are good only while
    // those nodes live.
    RenderTexture* canvas_ = nullptr;
    Sprite* ring_ = nullptr;
    std::unique_ptr<Sprite> cover_, cover_star_, brush_;  // drawn into the canvas only
    float clock_ = 0;
    // Keeps a second on_enter from adding a second listener, which would punch twice for each
    // touch.
    bool listening_ = false;
};

DemoLayer::DemoLayer() {
    using namespace act;
    const Size vs = content_size();
    const float W = vs.w, H = vs.h;

    // A view with no width or height still gets a picture of at least one pixel each way.
    auto bg = sprite_of(gradient(std::max(1, int(W)), std::max(1, int(H)), {120, 190, 240, 255},
                                 {250, 215, 225, 255}));
    bg->set_position(W / 2, H / 2);
    add_child(std::move(bg), -10);

    // A pulsing sun with an additive glow around it.
    auto glow = sprite_of(disc(128, 1.0f));
    glow->set_color({255, 180, 60});
    glow->set_blend(BlendFunc::additive());
    glow->set_scale(2.2f);
    glow->set_position(W * 0.78f, H * 0.85f);
    add_child(std::move(glow));
    auto sun = sprite_of(disc(128, 0.08f));
    sun->set_color({255, 220, 60});
    sun->set_position(W * 0.78f, H * 0.85f);
    sun->run_action(repeat_forever(sequence(scale_to(0.8f, 1.15f), scale_to(0.8f, 1.0f))));
    add_child(std::move(sun));

    // A square stretched and turned: any transform draws exactly.
    auto sq = sprite_of(framed_square(96, {90, 160, 255, 255}, {20, 40, 120, 255}));
    sq->set_scale(1.6f, 0.9f);
    sq->set_position(W * 0.25f, H * 0.8f);
    // The last step takes no time and puts the angle back to 0, so each round starts from the same
    // place.
    sq->run_action(repeat_forever(
        sequence(rotate_to(1.0f, 120), rotate_to(1.0f, 240), rotate_to(1.0f, 359.9f), rotate_to(0, 0))));
    add_child(std::move(sq));

    // Tinted stars on their rounds; one blinks, one fades in and out, one overshoots.
    const Color3 tints[3] = {{255, 90, 90}, {90, 220, 110}, {110, 120, 255}};
    for (int i = 0; i < 3; ++i) {
        auto s = sprite_of(star(96));
        s->set_color(tints[i]);
        // The three rows lie at 0.62, 0.55 and 0.48 of the height.
        float y = H * (0.62f - 0.07f * i);
        s->set_position(W * 0.15f, y);
        s->set_rotation(15.0f * i);
        if (i == 0) {
            s->run_action(repeat_forever(sequence(move_to(1.5f, {W * 0.85f, y}), move_to(1.5f, {W * 0.15f, y}))));
            // Separate from the move, so the two loops need not match: the move repeats every 3 s
            // and the blink every 2 s, and they line up again every 6 s.
            s->run_action(repeat_forever(sequence(delay(1.0f), blink(1.0f, 4))));
        } else if (i == 1) {
            s->set_scale(0.7f, 1.2f);
            s->run_action(repeat_forever(sequence(move_to(2.0f, {W * 0.85f, y}), move_to(2.0f, {W * 0.15f, y}))));
            s->run_action(repeat_forever(sequence(fade_out(1.0f), fade_to(1.0f, 255))));
        } else {
            s->run_action(repeat_forever(sequence(ease_back_out(move_to(1.0f, {W * 0.85f, y})), delay(0.5f),
                                                  ease_back_out(move_to(1.0f, {W * 0.15f, y})), delay(0.5f))));
        }
        add_child(std::move(s));
    }

    // A fountain of sparks, added together where they cross.
    EmitterConfig fx;
    fx.mode = EmitterConfig::Mode::Gravity;
    fx.max_particles = 120;
    fx.duration_sec = -1;
    fx.life_sec = 1.6f;
    fx.life_var = 0.3f;
    fx.angle_deg = 80;
    fx.angle_var = 20;
    fx.speed = 300;
    fx.speed_var = 60;
    fx.gravity = {0, -320};
    fx.start_color = {1.0f, 0.5f, 0.1f, 0.7f};
    fx.start_color_var = {0.0f, 0.2f, 0.2f, 0.0f};
    // Alpha runs from 0.7 down to 0, so a spark fades away over its life instead of vanishing at
    // the end.
    fx.finish_color = {0.8f, 0.1f, 0.5f, 0.0f};
    fx.start_size = 12;
    fx.start_size_var = 4;
    fx.finish_size = 4;
    fx.rotation_end = 360;
    fx.rotation_end_var = 180;
    fx.blend = BlendFunc::additive();
    auto sparks = std::make_unique<ParticleSystem>(fx);
    sparks->set_position(W * 0.12f, H * 0.40f);
    add_child(std::move(sparks), 5);

    // The render texture: a cover over a checkerboard, punched through by a brush
    // whose blending clears the canvas under it, and filled again a moment later.
    const int cw = std::max(8, int(W * 0.6f)), ch = std::max(8, int(H * 0.28f));
    const Vec2 at{W / 2, H * 0.22f};
    // Same centre and size as the canvas but a lower order (1 against 3), so it shows just where
    // the canvas has been erased.
    auto reveal = sprite_of(checker(64, 8, {255, 255, 255, 255}, {230, 60, 120, 255}));
    reveal->set_scale(cw / 64.0f, ch / 64.0f);
    reveal->set_position(at);
    add_child(std::move(reveal), 1);

    auto canvas = RenderTexture::create(cw, ch);
    canvas->set_position(at);
    canvas_ = add_child(std::move(canvas), 3);

    // The covers and the brush are never added to the layer, so this object owns them and they
    // appear only when drawn into the canvas. Their positions are canvas coordinates, hence cw / 2
    // and ch / 2 for the middle.
    cover_ = sprite_of(stripes(64));
    cover_->set_scale(cw / 64.0f, ch / 64.0f);
    cover_->set_position(cw / 2.0f, ch / 2.0f);
    cover_star_ = sprite_of(star(96));
    cover_star_->set_color({255, 240, 120});
    cover_star_->set_position(cw / 2.0f, ch / 2.0f);
    cover_star_->set_rotation(10);
    brush_ = sprite_of(disc(64, 0.2f));
    brush_->set_blend(BlendFunc::erase());
    brush_->set_scale(0.9f);
    // Needs canvas_, cover_ and cover_star_, so it comes after all three are set.
    redraw_cover();

    // A ring that follows the finger.
    auto ring = sprite_of(disc(64, 0.5f));
    ring->set_color({255, 255, 255});
    ring->set_opacity(160);
    ring->set_visible(false);
    ring_ = add_child(std::move(ring), 20);

    // The brush also wanders by itself, so the demo shows the canvas without a finger.
    schedule_update([this, cw, ch](double dt) {
        clock_ += float(dt);
        // Different rates across and up make a looping curve. It stays between 12% and 88% of the
        // width and 18% and 82% of the height, so the brush's centre never leaves the canvas.
        Vec2 p{cw / 2.0f + cw * 0.38f * std::cos(clock_ * 1.3f), ch / 2.0f + ch * 0.32f * std::sin(clock_ * 2.1f)};
        // punch wants a view point, so the canvas corner is added here and canvas_point takes it
        // off again.
        Vec2 origin = canvas_->position() - Vec2{cw / 2.0f, ch / 2.0f};
        punch(origin + p);
    });
}

void DemoLayer::on_enter() {
    Layer::on_enter();
    if (listening_) return;
    listening_ = true;
    auto l = TouchListener::create();
    l->swallow = true;
    // The ring shows wherever the finger lands, but holes are punched only over the canvas.
    l->on_began = [this](const Touch& t) {
        ring_->set_position(t.location);
        ring_->set_visible(true);
        if (over_canvas(t.location)) punch(t.location);
        return true;
    };
    l->on_moved = [this](const Touch& t) {
        ring_->set_position(t.location);
        if (over_canvas(t.location)) punch(t.location);
    };
    l->on_ended = [this](const Touch& t) {
        ring_->set_visible(false);
        log("demo: touch ended at %.1f %.1f", t.location.x, t.location.y);
    };
    l->on_cancelled = [this](const Touch&) { ring_->set_visible(false); };
    add_touch_listener(l);
}

// The canvas is positioned by its centre, so half its size is taken off to reach the corner. A 300
// by 100 canvas at (400, 200) has its corner at (250, 150), and the view point (260, 170) becomes
// (10, 20).
Vec2 DemoLayer::canvas_point(Vec2 p) const {
    Size s = canvas_->content_size();
    return p - (canvas_->position() - Vec2{s.w / 2, s.h / 2});
}

// The opaque clear comes first: the stripes are partly transparent, so without it old holes would
// show through them.
void DemoLayer::redraw_cover() {
    canvas_->clear({40, 30, 80, 255});
    canvas_->begin();
    canvas_->draw_node(cover_.get());
    canvas_->draw_node(cover_star_.get());
    canvas_->end();
}

// Takes view coordinates, from touches and from the update alike. Both share one brush, so it is
// placed anew before each draw.
void DemoLayer::punch(Vec2 view_point) {
    brush_->set_position(canvas_point(view_point));
    canvas_->begin();
    canvas_->draw_node(brush_.get());
    canvas_->end();
    // A pending refill keeps its time, so holes live at most this long.
    schedule_once("refill", 1.5, [this] { redraw_cover(); });
}

}  // namespace

std::unique_ptr<Scene> make_demo_scene() {
    auto scene = Scene::create();
    scene->add_child(std::make_unique<DemoLayer>());
    return scene;
}

bool DemoApp::did_finish_launching() {
    Director& d = Director::get();
    // An existing view is kept, and title_ then goes unused. The view comes before the scene
    // because building the scene reads the renderer and the layer's size.
    if (!d.view()) d.create_view(title_);
    d.set_stats_overlay(false);
    d.set_frame_interval(1.0 / 60.0);
    d.run_with_scene(make_demo_scene());
    return true;
}

void DemoApp::did_enter_background() { Director::get().stop_animation(); }

void DemoApp::will_enter_foreground() { Director::get().start_animation(); }

}  // namespace eng::platform
