#pragma once
// What every screen of the game shares: the 768 x 1024 design space mapped
// onto the visible size, sprite making in build order, touch registration on
// entering, the hit and drop tests, the press squash, the button pulse and
// the sound functions.
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/action.h"
#include "engine/core/director.h"
#include "engine/core/scene.h"
#include "engine/core/touch.h"

namespace eng {
class ParticleSystem;
}

namespace selkora {

constexpr float kDesignW = 768;
constexpr float kDesignH = 1024;

class GameLayer : public eng::Layer {
public:
    // The scene record every screen carries.
    float W = 0, H = 0, sx = 0, sy = 0;
    std::shared_ptr<eng::TouchListener> listener;

    void on_enter() override;

    // Told of every touch the screen takes, before touch_began.
    virtual void touch_arriving(const eng::Touch&) {}
    virtual bool touch_began(const eng::Touch&) { return true; }
    virtual void touch_moved(const eng::Touch&) {}
    virtual void touch_ended(const eng::Touch&) {}
    // The window took the touch away (focus lost, a call, the background):
    // the touch ends without its action. A screen clears what the touch set.
    virtual void touch_cancelled(const eng::Touch&) {}

    // A button pressed by this touch. Several fingers on one button in one
    // frame press it once. A screen that has just arrived ignores touches on
    // its buttons for kArrivalGuard (see below); its tools and other tap
    // targets answer at once.
    bool press(const eng::Node* button, const eng::Touch& t);
    // The same for a button that changes the screen. Of the screen changes
    // pressed in one frame the first touch's wins; the others are not
    // pressed at all (no tap sound, no second scene built, no second request
    // to the host).
    bool press_to_leave(const eng::Node* button, const eng::Touch& t);

    // A screen arrives guarded when a button press opened it, or when a
    // popup above it closes (its back button): the second tap of a child's
    // double tap on that button comes 0.1 to 0.5 s after the first, where the
    // arriving screen may have a button of its own (level 2's home button
    // lies under the popups' back button, level 6's toy panel button under
    // badge 6). A deliberate press needs the child to see the new screen
    // first and comes later. Only buttons are guarded: they act on the
    // touch's beginning, where a tool only acts on a drag, so a tool touched
    // during the guard is picked up and follows the finger as always.
    static constexpr double kArrivalGuard = 0.5;
    // Whether a touch beginning now finds the buttons guarded.
    bool buttons_guarded() const;

    // Screen point of design point (x, y): the two quotients first, then the products.
    eng::Vec2 dp(float x, float y) const;
    // Screen length of a design offset (x, y): a move or a reach, not a place.
    // At the design size it is (x, y) itself.
    eng::Vec2 dv(eng::Vec2 d) const { return {d.x * sx, d.y * sy}; }

    // Reads the visible size and the two scale factors (the build step's third step).
    void read_frame();

    // A sprite scaled (sx, sy) at design point (x, y), added at z.
    eng::Sprite* add_sprite(const std::string& image, float x, float y, int z = 0);
    // Scaled (f * sx, f * sy); the product is taken in double precision.
    eng::Sprite* add_sprite_scaled(const std::string& image, float x, float y, double fx, double fy,
                                   int z = 0);
    // A particle effect at design point (x, y), not scaled.
    eng::ParticleSystem* add_particles(const std::string& file, float x, float y, int z = 0);
    // The same at the screen centre (W/2, H/2), where backgrounds and full-screen layers go.
    eng::Sprite* add_sprite_centred(const std::string& image, int z = 0);
    eng::ParticleSystem* add_particles_centred(const std::string& file, int z = 0);

protected:
    // A one-shot callback by name; a pending one keeps its time. Callers name
    // their own member with SELKORA_AFTER, which spells the name once.
    template <class T>
    void after(const char* name, double delay, void (T::*fn)()) {
        T* self = static_cast<T*>(this);
        schedule_once(name, delay, [self, fn] { (self->*fn)(); });
    }

    // (f * s) in double precision, stored as float.
    static float times(double f, float s) { return float(f * double(s)); }

private:
    bool entered_ = false;
    // When the screen arrived guarded; never, until it has.
    double arrived_at_ = -std::numeric_limits<double>::infinity();
    // The buttons pressed in the frame `pressed_frame_`.
    uint64_t pressed_frame_ = 0;
    std::vector<const eng::Node*> pressed_;
};

// A callback and the timer name it runs under, both from the member's name.
template <class T>
struct NamedCallback {
    const char* name;
    void (T::*fn)();
};
#define SELKORA_CALLBACK(Class, member) (::selkora::NamedCallback<Class>{#member, &Class::member})
// after() for a member of the calling screen, named by that member.
#define SELKORA_AFTER(delay, member) \
    after(#member, (delay), &std::remove_pointer_t<decltype(this)>::member)

// The hit test: the node's bounding box contains the touch (visibility and
// opacity don't matter). A box with no area (a sprite scaled to 0) contains nothing.
bool hit(const eng::Node* n, const eng::Touch& t);
// The drop test: the two boxes overlap; a box with no area overlaps nothing.
bool overlap(const eng::Node* a, const eng::Node* b);

// Layer factory: a new layer, built; nothing when the build fails.
template <class T>
std::unique_ptr<T> create_layer() {
    auto l = std::make_unique<T>();
    if (!l->init()) return nullptr;
    return l;
}

// Scene factory: an empty scene holding one layer of T.
template <class T>
std::unique_ptr<eng::Scene> create_scene() {
    auto s = eng::Scene::create();
    if (auto l = create_layer<T>()) s->add_child(std::move(l));
    return s;
}

// Press squash: six 0.1 s steps that squeeze a pressed sprite and let it go.
eng::ActionPtr press_squash(float sx, float sy);
// Button pulse, for ever: to 0.9 of the mean scale in 1 s and back in 1 s.
eng::ActionPtr button_pulse(float sx, float sy);
// Pulse for ever: to (f sx, f sy) in `up` s, back to (sx, sy) in `down` s.
eng::ActionPtr pulse(float sx, float sy, double f, float up, float down);

// Plays one effect once (pitch 1, pan 0, gain 1) when the sound is on.
void play_sound(const char* file);

}  // namespace selkora
