#include "game/levels/care_level.h"

#include <algorithm>
#include <cmath>
#include <climits>

#include "engine/core/log.h"
#include "game/shell/settings.h"

using namespace eng::act;

namespace selkora {

namespace {
// The holder of a tool a tap lifted: no touch carries it.
constexpr int kNoTouch = INT_MIN;
}  // namespace

void CareLevel::set_tools(std::vector<Tool> rows) {
    lay_down();
    lifted_ = 0;
    size_t steps = 1;
    for (const Tool& r : rows) steps = std::max(steps, size_t(r.step) + 1);
    tools_.assign(steps, Tool{});
    for (Tool& r : rows) {
        if (!r.carried) r.carried = r.sprite;
        tools_[size_t(r.step)] = r;
    }
    used_.assign(tools_.size(), false);
    holders_.assign(tools_.size(), 0);
}

void CareLevel::add_markers(Marker target, Marker finger) {
    Target_mark = add_sprite_scaled("CloseNormal.png", target.x, target.y, target.scale, target.scale, target.z);
    Target_mark->set_visible(false);
    Finger_mark = add_sprite_scaled("CloseNormal.png", finger.x, finger.y, finger.scale, finger.scale, finger.z);
    Finger_mark->set_visible(false);
}

eng::Sprite* CareLevel::add_hint_hand() { return add_sprite("hand_indication.png", 100000, 1000, 6); }

void CareLevel::hint(eng::Vec2 from, eng::Vec2 to, int times, eng::Sprite* hand) {
    if (!hand) hand = Hand_hint;
    // Shown again: a touch may have just hidden it with gentle help's hand.
    hand->set_opacity(255);
    start_hint(hand, from, to, times);
}

eng::ParticleSystem* CareLevel::burst(const std::string& file, float x, float y) {
    return add_particles(file, x, y, 10);
}

eng::Sprite* CareLevel::tool(int n) const { return tools_[size_t(n)].sprite; }

bool& CareLevel::drag(int n) { return *tools_[size_t(n)].drag; }

bool CareLevel::used(int n) const { return used_[size_t(n)]; }

eng::Vec2 CareLevel::tray_point(int n) const { return dp(place(n).tray.x, place(n).tray.y); }
eng::Vec2 CareLevel::hint_point(int n) const { return dp(place(n).hint.x, place(n).hint.y); }

void CareLevel::aim(int n) { Target_mark->set_position(dp(place(n).target.x, place(n).target.y)); }

void CareLevel::step_to(int n) {
    if (n < highest_step_) return;
    highest_step_ = n;
    Tool_step = n;
    // A tool lifted for a step that has closed (the towel once all is wiped) goes back.
    if (lifted_ != 0 && lifted_ != n) put_back(lifted_);
}

bool CareLevel::pick_up(int n, const eng::Touch& t) { return pick_up(n, t, nullptr); }

bool CareLevel::pick_up(int n, const eng::Touch& t, const eng::Node* also_on) {
    const Tool& p = place(n);
    if (Tool_step != n || used(n) || *p.drag) return false;
    if (settings().tap_to_place && t.id == placing_touch_) return false;
    if (!hit(p.sprite, t) && !hit(also_on, t)) return false;
    *p.drag = true;
    holders_[size_t(n)] = t.id;
    aim(n);
    return true;
}

void CareLevel::carry(int n, const eng::Touch& t) {
    place(n).carried->set_position(t.location + dv(place(n).carry));
}

bool CareLevel::on_target(int n, const eng::Touch& t) {
    return finger_on_target(Finger_mark, Target_mark, t, dv(place(n).finger));
}

void CareLevel::on_enter() {
    GameLayer::on_enter();
    if (settings().gentle_help) wait_for_help();
}

void CareLevel::wait_for_help() {
    unschedule("_gentle_help");
    SELKORA_AFTER(kHelpIdle, _gentle_help);
}

void CareLevel::touch_arriving(const eng::Touch& t) {
    if (settings().tap_to_place) place_by_tap(t);
    if (!settings().gentle_help) return;
    // The child is back: the hand goes, and the wait starts again.
    if (helping_) stop_hint(help_hand());
    helping_ = false;
    wait_for_help();
}

// A touch while a tool is lifted: on the tool's target it drops there as a
// drag would; anywhere else the tool goes back (a wiping tool is carried
// there instead, and goes back from its own tray place). Either way this
// touch picks nothing up, so a tap on the lifted tool puts it down for good.
void CareLevel::place_by_tap(const eng::Touch& t) {
    starts_.erase(std::remove_if(starts_.begin(), starts_.end(), [&](const auto& s) { return s.first == t.id; }),
                  starts_.end());
    starts_.push_back({t.id, t.location});
    placing_touch_ = -1;
    if (lifted_ == 0) return;
    const int n = lifted_;
    placing_touch_ = t.id;
    if (wipes(n)) {
        if (hit(place(n).sprite, t)) {
            put_back(n);
        } else {
            // The glow follows the tool to where it works.
            lay_down();
            wipe_at(n, t);
            glow_on(place(n).carried, 0);
        }
        return;
    }
    if (!near_target(n, t.location)) {
        put_back(n);
        return;
    }
    // Where a drag would let go: the finger marker right on the target.
    eng::Touch at = t;
    at.location = dp(place(n).target.x, place(n).target.y) - dv(place(n).finger);
    lay_down();
    lifted_ = 0;
    holders_[size_t(n)] = t.id;
    if (!drop(n, at)) {
        *place(n).drag = false;
        released(n);
    }
}

bool CareLevel::near_target(int n, eng::Vec2 at) const {
    const eng::Vec2 d{at.x / sx, at.y / sy};
    auto within = [&](eng::Vec2 p) { return std::hypot(d.x - p.x, d.y - p.y) <= kTapReach; };
    const Tool& p = place(n);
    return within(p.target) || ((p.hint.x != 0 || p.hint.y != 0) && within(p.hint));
}

// The end of a touch that picked a tool up and hardly moved: the tool stays
// lifted, glowing, until the next tap.
bool CareLevel::lift_by_tap(const eng::Touch& t) {
    auto s = std::find_if(starts_.begin(), starts_.end(), [&](const auto& v) { return v.first == t.id; });
    if (s == starts_.end()) return false;
    const eng::Vec2 start = s->second;
    starts_.erase(s);
    if (std::hypot((t.location.x - start.x) / sx, (t.location.y - start.y) / sy) > kTapSlop) return false;
    for (size_t n = 1; n < tools_.size(); ++n) {
        if (!held_by(int(n), t.id)) continue;
        // A small wiggle carried it: back on the tray first, then lifted there.
        if (t.location.x != start.x || t.location.y != start.y) released(int(n));
        holders_[n] = kNoTouch;
        lifted_ = int(n);
        const Tool& p = tools_[n];
        glow_on(p.sprite->visible() ? p.sprite : p.carried, kLift);
        return true;
    }
    return false;
}

void CareLevel::glow_on(eng::Sprite* s, float lift) {
    lifted_sprite_ = s;
    lifted_from_ = s->position();
    s->set_position(lifted_from_ + eng::Vec2{0, lift * sy});
    const eng::Size c = s->content_size();
    const float k = 1.7f * std::max(c.w, c.h) / 200.0f;
    auto glow = eng::Sprite::create("tool_glow.png");
    glow->set_position(c.w / 2, c.h / 2);
    glow->set_scale(k);
    glow->run_action(pulse(k, k, 1.15, 0.5f, 0.5f));
    Glow = s->add_child(std::move(glow), -1);
}

// The lift undone: the glow gone, the raised picture back where it was.
void CareLevel::lay_down() {
    if (Glow) Glow->remove_from_parent();
    Glow = nullptr;
    if (lifted_sprite_) lifted_sprite_->set_position(lifted_from_);
    lifted_sprite_ = nullptr;
}

void CareLevel::put_back(int n) {
    lay_down();
    lifted_ = 0;
    *place(n).drag = false;
    released(n);
}

bool CareLevel::help_path(eng::Vec2& from, eng::Vec2& to) const {
    const int n = Tool_step;
    if (n <= 0 || size_t(n) >= tools_.size() || !tools_[size_t(n)].sprite || used_[size_t(n)]) return false;
    const Tool& p = tools_[size_t(n)];
    from = (lifted_ == n ? lifted_sprite_ : *p.drag ? p.carried : p.sprite)->position();
    const eng::Vec2 point = p.hint.x != 0 || p.hint.y != 0 ? p.hint : p.target;
    to = dp(point.x, point.y);
    return true;
}

// Eased there, a rest on the target, gone, and round again, until a touch.
void CareLevel::_gentle_help() {
    eng::Vec2 from, to;
    eng::Sprite* hand = help_hand();
    if (!hand || !help_path(from, to)) {
        // Nothing to show yet: look again in a moment.
        SELKORA_AFTER(1.0, _gentle_help);
        return;
    }
    helping_ = true;
    hand->stop_all_actions();
    hand->set_opacity(255);
    hand->set_position(from);
    hand->run_action(repeat_forever(
        sequence(show(), ease_in_out(move_to(1.2f, to)), delay(1.0f), hide(), move_to(0.0f, from), delay(0.5f))));
}

// Only the touch that picked a tool up carries it: a resting hand's or a
// second finger's moves must neither take it nor drop it on its target.
void CareLevel::touch_moved(const eng::Touch& t) {
    if (settings().gentle_help) wait_for_help();
    for (size_t n = 1; n < tools_.size(); ++n) {
        if (held_by(int(n), t.id)) drop(int(n), t);
    }
}

bool CareLevel::drop(int n, const eng::Touch& t) {
    carry(n, t);
    if (!on_target(n, t)) return false;
    // Dropped: pick_up refuses a used tool, so this runs once a step.
    *place(n).drag = false;
    used_[size_t(n)] = true;
    dropped(n);
    return true;
}

void CareLevel::released(int n) { place(n).sprite->set_position(tray_point(n)); }

bool CareLevel::held_by(int n, int touch_id) const {
    const Tool& p = place(n);
    return p.drag && *p.drag && holders_[size_t(n)] == touch_id;
}

void CareLevel::release_held_by(int touch_id) {
    for (size_t n = 1; n < tools_.size(); ++n) {
        if (!held_by(int(n), touch_id)) continue;
        *tools_[n].drag = false;
        released(int(n));
    }
}

// Only the finger that picked a tool up puts it down: a second finger's tap
// ending must not drop the tool the first finger still carries.
void CareLevel::touch_ended(const eng::Touch& t) {
    if (!settings().tap_to_place || !lift_by_tap(t)) release_held_by(t.id);
    log_end(t);
}

void CareLevel::touch_cancelled(const eng::Touch& t) { release_held_by(t.id); }

void CareLevel::log_end(const eng::Touch& t) { eng::log("Width=%f  Height=%f", t.location.x, t.location.y); }

}  // namespace selkora
