#include "game/levels/care_level.h"

#include "engine/core/log.h"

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

// Only the touch that picked a tool up carries it: a resting hand's or a
// second finger's moves must neither take it nor drop it on its target.
void CareLevel::touch_moved(const eng::Touch& t) {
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
