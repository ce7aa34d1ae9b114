#include "game/levels/care_level.h"

#include "engine/core/log.h"
#include "game/shell/settings.h"

using namespace eng::act;

namespace selkora {

void CareLevel::set_tools(std::vector<Tool> tools) {
    tools_ = std::move(tools);
    used_.assign(tools_.size(), false);
    holders_.assign(tools_.size(), 0);
    for (Tool& p : tools_)
        if (p.sprite && !p.carried) p.carried = p.sprite;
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
}

bool CareLevel::pick_up(int n, const eng::Touch& t) { return pick_up(n, t, nullptr); }

bool CareLevel::pick_up(int n, const eng::Touch& t, const eng::Node* also_on) {
    const Tool& p = place(n);
    if (Tool_step != n || used(n) || *p.drag) return false;
    if (!hit(p.sprite, t) && !hit(also_on, t)) return false;
    *p.drag = true;
    holders_[size_t(n)] = t.id;
    aim(n);
    return true;
}

void CareLevel::carry(int n, const eng::Touch& t) { place(n).carried->set_position(t.location + place(n).carry); }

bool CareLevel::on_target(int n, const eng::Touch& t) {
    return finger_on_target(Finger_mark, Target_mark, t, place(n).finger);
}

void CareLevel::on_enter() {
    GameLayer::on_enter();
    if (settings().gentle_help) wait_for_help();
}

void CareLevel::wait_for_help() {
    unschedule("_gentle_help");
    SELKORA_AFTER(kHelpIdle, _gentle_help);
}

void CareLevel::touch_arriving(const eng::Touch&) {
    if (!settings().gentle_help) return;
    // The child is back: the hand goes, and the wait starts again.
    if (helping_) stop_hint(help_hand());
    helping_ = false;
    wait_for_help();
}

bool CareLevel::help_path(eng::Vec2& from, eng::Vec2& to) const {
    const int n = Tool_step;
    if (n <= 0 || size_t(n) >= tools_.size() || !tools_[size_t(n)].sprite || used_[size_t(n)]) return false;
    const Tool& p = tools_[size_t(n)];
    from = (*p.drag ? p.carried : p.sprite)->position();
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
        if (!held_by(int(n), t.id)) continue;
        carry(int(n), t);
        if (!on_target(int(n), t)) continue;
        // Dropped: pick_up refuses a used tool, so this runs once a step.
        *tools_[n].drag = false;
        used_[n] = true;
        dropped(int(n));
    }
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
    release_held_by(t.id);
    log_end(t);
}

void CareLevel::touch_cancelled(const eng::Touch& t) { release_held_by(t.id); }

void CareLevel::log_end(const eng::Touch& t) { eng::log("Width=%f  Height=%f", t.location.x, t.location.y); }

}  // namespace selkora
