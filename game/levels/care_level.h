#pragma once
// The care levels' common ground: a table of tools that are dragged from the
// tray onto the mother or the baby, one step at a time. The base picks a tool
// up, carries it, tests the drop, sends it back when the finger lifts off the
// target or the touch is taken away, and lets each step succeed once. A tool
// belongs to the touch that picked it up: other fingers on the screen (a
// resting hand, a second child) neither carry it, drop it nor release it. A
// level says what its tools show while carried, what a drop does and what a
// release puts back.
#include <string>
#include <vector>

#include "game/levels/level_kit.h"
#include "game/shell/level_controls.h"
#include "game/shell/game_layer.h"

namespace eng {
class ParticleSystem;
}

namespace selkora {

class CareLevel : public GameLayer {
public:
    // The step that is open: its tool answers a touch. 0 while a step's effect runs.
    int Tool_step = 0;
    eng::Sprite* Target_mark = nullptr;
    eng::Sprite* Finger_mark = nullptr;
    eng::Sprite* Hand_hint = nullptr;
    eng::ParticleSystem* Bubbles = nullptr;
    LevelControls controls;

    // Gentle help: after this long without a touch the hand shows the open step.
    static constexpr double kHelpIdle = 8.0;
    void _gentle_help();

    void on_enter() override;
    void touch_arriving(const eng::Touch& t) override;
    void touch_moved(const eng::Touch& t) override;
    void touch_ended(const eng::Touch& t) override;
    void touch_cancelled(const eng::Touch& t) override;

    // Step n's tool on the tray, and its drag flag (the level's Drag_n).
    eng::Sprite* tool(int n) const;
    bool& drag(int n);
    // Whether step n's drop has succeeded.
    bool used(int n) const;
    // Whether step n's tool is held, and by this touch: the one that picked it
    // up. Only that touch carries it, drops it or puts it back.
    bool held_by(int n, int touch_id) const;
    // With tap to place on: the step whose tool a tap has lifted (0: none),
    // and the glow under it.
    int lifted() const { return lifted_; }
    eng::Sprite* Glow = nullptr;
    // How far from its target or hint point a tap still places the tool, in
    // design points, and how far a touch may slide and still be a tap.
    static constexpr float kTapReach = 110;
    static constexpr float kTapSlop = 24;
    static constexpr float kLift = 24;

protected:
    // One row of a level's tool table: the step it serves, its tool on the
    // tray (what a touch picks up), what follows the finger (nullptr: the tool
    // itself) and its drag flag (the level's Drag_n). Points are design
    // points; offsets are design offsets too, scaled to the screen (dv) and
    // added to the touch.
    struct Tool {
        Tool() = default;
        Tool(int step, eng::Sprite* sprite, eng::Sprite* carried, bool* drag, eng::Vec2 tray, eng::Vec2 target,
             eng::Vec2 hint = {}, eng::Vec2 finger = {}, eng::Vec2 carry = {})
            : step(step), sprite(sprite), carried(carried), drag(drag), tray(tray), target(target), hint(hint),
              finger(finger), carry(carry) {}
        int step = 0;
        eng::Sprite* sprite = nullptr;
        eng::Sprite* carried = nullptr;
        bool* drag = nullptr;
        eng::Vec2 tray, target, hint;  // hint (0, 0): none, gentle help aims at the target
        eng::Vec2 finger;              // of the finger marker
        eng::Vec2 carry;               // of the carried picture
    };
    // The level's tools, by step; steps without a row have no tool to drag.
    void set_tools(std::vector<Tool> rows);
    const Tool& place(int n) const { return tools_[size_t(n)]; }

    // The drop test's two markers, hidden: the target a tool must meet and the
    // one that follows the finger, the marker image scaled by `scale`.
    struct Marker {
        float x, y;
        double scale;
        int z;
    };
    void add_markers(Marker target, Marker finger);
    // A hint hand, out of sight until a hint moves it (Hand_hint, or level 4's five).
    eng::Sprite* add_hint_hand();
    // Shows `hand` (default Hand_hint) and runs it from `from` to `to`,
    // `times` rounds or for ever when negative (start_hint's rounds).
    void hint(eng::Vec2 from, eng::Vec2 to, int times = -1, eng::Sprite* hand = nullptr);
    // The burst that finishes a tool, over the scene at design point (x, y).
    eng::ParticleSystem* burst(const std::string& file, float x, float y);

    // Starts dragging step n's tool when step n is open, the touch is on its
    // tool, it is not held already and its drop has not happened yet.
    bool pick_up(int n, const eng::Touch& t);
    bool pick_up(int n, const eng::Touch& t, const eng::Node* also_on);
    // Moves the drop target to step n's target point.
    void aim(int n);
    eng::Vec2 tray_point(int n) const;
    eng::Vec2 hint_point(int n) const;
    // Opens step n; a step never closes back to an earlier one.
    void step_to(int n);

    // What a carried tool shows at the touch (default: its picture at touch + carry).
    virtual void carry(int n, const eng::Touch& t);
    // Whether the drop succeeds now (default: the finger marker meets the target).
    virtual bool on_target(int n, const eng::Touch& t);
    // The step's drop, once.
    virtual void dropped(int n) = 0;
    // The finger lifted off target or the touch was taken away (default: the
    // tool back at its tray point).
    virtual void released(int n);
    // The touch-end log line.
    virtual void log_end(const eng::Touch& t);
    // Whether step n's tool works where it is carried rather than on a target
    // (level 4's towel): a tap then carries the lifted tool there.
    virtual bool wipes(int) const { return false; }
    // A tap with the lifted wiping tool of step n (default: carried there).
    virtual void wipe_at(int n, const eng::Touch& t) { carry(n, t); }
    // The hand gentle help moves for the open step (default: Hand_hint).
    virtual eng::Sprite* help_hand() const { return Hand_hint; }
    // Where gentle help's hand goes from and to for the open step; false when
    // there is nothing to show now (an effect runs, or the level shows its own
    // sign). Default: from the open step's tool to its hint or target point.
    virtual bool help_path(eng::Vec2& from, eng::Vec2& to) const;

private:
    void release_held_by(int touch_id);
    bool drop(int n, const eng::Touch& t);
    // Tap to place.
    void place_by_tap(const eng::Touch& t);
    bool lift_by_tap(const eng::Touch& t);
    void put_back(int n);
    void lay_down();
    // Raises s by `lift` design points with the glow under it.
    void glow_on(eng::Sprite* s, float lift);
    bool near_target(int n, eng::Vec2 at) const;
    int lifted_ = 0;
    eng::Sprite* lifted_sprite_ = nullptr;  // what the lift raised, and from where
    eng::Vec2 lifted_from_;
    std::vector<std::pair<int, eng::Vec2>> starts_;  // where each touch down began
    int placing_touch_ = -1;  // the tap that placed or put back: it picks nothing up
    void wait_for_help();
    bool helping_ = false;  // gentle help's hand is out
    std::vector<Tool> tools_;
    std::vector<bool> used_;
    std::vector<int> holders_;  // the touch that picked each tool up
    int highest_step_ = 0;
};

}  // namespace selkora
