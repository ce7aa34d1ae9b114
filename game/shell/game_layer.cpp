/*
 * Implements the base that screens build on. Entering registers a touch listener that forwards to
 * the virtual touch methods, and button tests then go through hit, the arrival guard and a
 * per-frame list of pressed buttons. The add functions place nodes by W, H, sx and sy, so
 * read_frame has to run before them. The free functions at the end supply hit tests, button
 * animations and effects.
 */
#include "game/shell/game_layer.h"

#include <algorithm>

#include "engine/core/particles.h"
#include "game/shell/globals.h"
#include "game/shell/sound.h"

namespace selkora {

namespace {
// Times of one frame are equal; a little slack for sums of frame intervals.
constexpr double kTimeSlack = 1e-7;
}  // namespace

void GameLayer::on_enter() {
    eng::Layer::on_enter();
    eng::Director& d = eng::Director::get();
    // Entered again (a popup above it has just closed), or opened by a press.
    if (entered_ || d.entering_by_touch()) arrived_at_ = d.time();
    entered_ = true;
    // A new listener each time: a scene uncovered by a popup registers one
    // more; the swallowing claim keeps each touch handled once.
    auto l = eng::TouchListener::create();
    l->swallow = true;
    l->on_began = [this](const eng::Touch& t) {
        // Runs even when touch_began then declines the touch.
        touch_arriving(t);
        return touch_began(t);
    };
    l->on_moved = [this](const eng::Touch& t) { touch_moved(t); };
    l->on_ended = [this](const eng::Touch& t) { touch_ended(t); };
    l->on_cancelled = [this](const eng::Touch& t) { touch_cancelled(t); };
    // Keeps a shared reference to the newest listener before the local pointer is moved away.
    listener = l;
    add_touch_listener(std::move(l));
}

// A screen that arrived at 10.0 s is guarded up to and including 10.5 s, as the slack keeps a
// difference of exactly 0.5 inside. Before any guarded arrival the start is minus infinity, the
// difference is infinite and the answer is false.
bool GameLayer::buttons_guarded() const {
    return eng::Director::get().time() - arrived_at_ < kArrivalGuard + kTimeSlack;
}

// The list holds only the current frame's buttons: the first press in a new frame empties it. A
// touch that misses or meets the guard returns before that and leaves no record.
bool GameLayer::press(const eng::Node* button, const eng::Touch& t) {
    if (!hit(button, t) || buttons_guarded()) return false;
    const uint64_t frame = eng::Director::get().frames();
    if (frame != pressed_frame_) {
        pressed_frame_ = frame;
        pressed_.clear();
    }
    if (std::find(pressed_.begin(), pressed_.end(), button) != pressed_.end()) return false;
    pressed_.push_back(button);
    return true;
}

// The pending switch is tested first, so a refused button is not entered in the pressed list.
bool GameLayer::press_to_leave(const eng::Node* button, const eng::Touch& t) {
    // A switch waiting for this frame's end was asked for by an earlier touch of the frame.
    return !eng::Director::get().switch_pending() && press(button, t);
}

// Until this runs the four values are 0, and sprites would get scale 0 at the origin. A visible
// size of 1536 x 2048 gives sx = sy = 2, and design point (80, 860) lands on (160, 1720).
void GameLayer::read_frame() {
    eng::Size v = eng::Director::get().visible_size();
    W = v.w;
    H = v.h;
    sx = W / kDesignW;
    sy = H / kDesignH;
}

eng::Vec2 GameLayer::dp(float x, float y) const {
    const float qx = W / kDesignW, qy = H / kDesignH;
    return {qx * x, qy * y};
}

// Width and height scale separately, so on a screen that is not 3:4 the picture stretches with the
// layout.
eng::Sprite* GameLayer::add_sprite(const std::string& image, float x, float y, int z) {
    auto s = eng::Sprite::create(image);
    s->set_scale(sx, sy);
    s->set_position(dp(x, y));
    return add_child(std::move(s), z);
}

eng::Sprite* GameLayer::add_sprite_scaled(const std::string& image, float x, float y, double fx, double fy,
                                          int z) {
    // Added at the plain scale first; the next line replaces that scale rather than multiplying
    // it.
    eng::Sprite* s = add_sprite(image, x, y, z);
    s->set_scale(times(fx, sx), times(fy, sy));
    return s;
}

eng::ParticleSystem* GameLayer::add_particles(const std::string& file, float x, float y, int z) {
    auto p = eng::ParticleSystem::create(file);
    p->set_position(dp(x, y));
    return add_child(std::move(p), z);
}

// (384, 512) is the middle of the design space; the position is then set straight from W and H,
// free of the rounding in dp.
eng::Sprite* GameLayer::add_sprite_centred(const std::string& image, int z) {
    eng::Sprite* s = add_sprite(image, 384, 512, z);
    s->set_position(W / 2, H / 2);
    return s;
}

eng::ParticleSystem* GameLayer::add_particles_centred(const std::string& file, int z) {
    eng::ParticleSystem* p = add_particles(file, 384, 512, z);
    p->set_position(W / 2, H / 2);
    return p;
}

namespace {
bool has_area(const eng::Rect& r) { return r.size.w > 0 && r.size.h > 0; }
}  // namespace

bool hit(const eng::Node* n, const eng::Touch& t) {
    if (!n) return false;
    const eng::Rect box = n->bounding_box();
    return has_area(box) && box.contains(t.location);
}

bool overlap(const eng::Node* a, const eng::Node* b) {
    if (!a || !b) return false;
    const eng::Rect ra = a->bounding_box(), rb = b->bounding_box();
    return has_area(ra) && has_area(rb) && ra.intersects(rb);
}

// Width and height shrink to 0.7 in turn. The fifth step repeats the fourth's target, holding the
// pose for 0.1 s, and the last restores (sx, sy), so pass the sprite's resting scale.
eng::ActionPtr press_squash(float sx, float sy) {
    const float qx = float(0.7 * double(sx)), qy = float(0.7 * double(sy));
    using namespace eng::act;
    return sequence(scale_to(0.1f, qx, sy), scale_to(0.1f, sx, qy), scale_to(0.1f, qx, sy),
                    scale_to(0.1f, sx, qy), scale_to(0.1f, sx, qy), scale_to(0.1f, sx, sy));
}

// One factor serves both axes: with sx = 1 and sy = 1.5 the mean is 1.25, and the button swings
// between 1.125 and 1.25 whatever its scale was before.
eng::ActionPtr button_pulse(float sx, float sy) {
    const float mean = (sx + sy) / 2;
    using namespace eng::act;
    return repeat_forever(sequence(scale_to(1.0f, float(0.9 * double(mean))), scale_to(1.0f, mean)));
}

// Unlike button_pulse, this keeps the two axes' own scales.
eng::ActionPtr pulse(float sx, float sy, double f, float up, float down) {
    using namespace eng::act;
    return repeat_forever(sequence(scale_to(up, float(f * double(sx)), float(f * double(sy))),
                                   scale_to(down, sx, sy)));
}

// Both switches must agree: MUSIC at 1 and the effects allowed.
void play_sound(const char* file) {
    if (MUSIC == 1 && effects_allowed()) eng::Director::get().audio().play_effect(file, false, 1.0f, 0.0f, 1.0f);
}

}  // namespace selkora
