/*
 * Runs five steps: 1, 3 and 4 are drags handled through CareLevel's tool table, while 2 and 5 are
 * taps handled in touch_began. A successful drag ends in dropped, which closes the step and
 * schedules a _tool*_comp callback. That callback opens the next step and swaps in and pulses the
 * next tool's picture. The last callback reports the level complete.
 */
#include "game/levels/Phase_5.h"

#include <string>

#include "engine/core/log.h"
#include "engine/core/particles.h"
#include "game/levels/level_kit.h"
#include "game/shell/progress.h"

using namespace eng::act;
using selkora::hit;
using selkora::overlap;

namespace {
// Where the toy panel and its toys sit when shown; off screen they are 1000 points to the right.
struct PanelPlace {
    float x, y;
};
// Index 0 is the panel and 1 to 4 are the toys, the same order as parts in place_panel; both must
// change together. Toy_1, for example, is shown at x 675 and waits at 675 + 1000 = 1675, where
// init builds it.
constexpr PanelPlace kPanelIn[Phase_5::kToys + 1] = {{676, 513}, {675, 782}, {681, 616}, {671, 432}, {671, 272}};
constexpr float kOffScreen = 1000;
}  // namespace

bool Phase_5::init() {
    if (!eng::Layer::init()) return false;
    step_to(1);
    read_frame();

    Background = add_sprite_centred("Phase5_bg.png");
    Level_particles = add_particles_centred("_Level 5 Bg _partical.plist", 3);
    Bed = add_sprite("bed.png", 384, 512);
    Mother = add_sprite("Phase5_char.png", 384, 512);
    Close_eye = add_sprite("Phase5_close_eye.png", 384, 512);
    Close_eye->run_action(repeat_forever(blink(3.0f, 2)));
    Smile = add_sprite("Phase5_smile_lips.png", 384, 512);
    Pinch = add_sprite("Phase5_pinchi.png", 384, 512);
    Pinch->run_action(repeat_forever(sequence(rotate_to(2, -1), rotate_to(2, 1))));
    Table = add_sprite("Phase5_table.png", 384, 512, 4);
    Tool_1 = add_sprite("Phase5_tool_1.png", 138, 95, 5);
    Tool_2 = add_sprite("Phase5_Use_tool_2.png", 268, 84, 5);
    Tool_3 = add_sprite("Phase5_Use_tool_3.png", 421, 47, 5);
    Tool_4 = add_sprite("Phase5_Use_tool_4.png", 559, 54, 5);
    Towel = add_sprite("Phase5_use_towel.png", 100, 100);
    Towel->set_visible(false);
    Tool_5 = add_sprite("Phase5_Use_tool_5.png", 668, 110, 5);
    Night = add_sprite_centred("night_level.png");
    Night->set_visible(false);
    // Both markers start far out of reach. Picking a tool up moves the target marker through aim,
    // and the drop test moves the finger marker before comparing them.
    add_markers({10000, 10000, 0.2, 10}, {10000, 10000, 1, 0});
    Toy_panel = add_sprite("panal.png", 1676, 513);
    Toy_1 = add_sprite("Toy_1.png", 1675, 782);
    Toy_shown = add_sprite("Use_toy_1.png", 1240, 367, 10);
    Toy_shown->set_visible(false);
    Toy_2 = add_sprite("Toy_2.png", 1681, 616);
    Toy_3 = add_sprite("Toy_3.png", 1671, 432);
    Toy_4 = add_sprite("Toy_4.png", 1671, 272);
    Hand_hint = add_hint_hand();
    controls.setup(*this, selkora::ControlsStyle::pulsing().tapping_after_switch(), [this] { _Tap_sound(); });
    controls.make_all();
    controls.apply_sound_state();

    // The dragged steps: step, tool, carried, drag; tray and target points; finger marker offset.
    set_tools({
        {1, Tool_1, Tool_1, &Drag_1, {138, 95}, {385, 459}, {}, {10, 70}},
        {3, Tool_3, Tool_3, &Drag_3, {421, 47}, {385, 459}, {}, {10, 30}},
        {4, Tool_4, Towel, &Drag_4, {559, 54}, {504, 162}, {}, {0, 0}},
    });
    return true;
}

// Valid for 1 to kToys; 0 gives nullptr, and the index is not range-checked.
eng::Sprite* Phase_5::toy(int n) const {
    eng::Sprite* t[] = {nullptr, Toy_1, Toy_2, Toy_3, Toy_4};
    return t[n];
}

void Phase_5::place_panel(bool in) {
    eng::Sprite* parts[] = {Toy_panel, Toy_1, Toy_2, Toy_3, Toy_4};
    for (int i = 0; i <= kToys; ++i)
        parts[i]->set_position(dp(kPanelIn[i].x + (in ? 0 : kOffScreen), kPanelIn[i].y));
}

void Phase_5::_Toy_in() { place_panel(true); }
void Phase_5::_Toy_out() { place_panel(false); }

// The checks are independent, so each carries its own guard: pick_up tests the open step itself,
// while the tapped tools test Tool_step here.
bool Phase_5::touch_began(const eng::Touch& t) {
    controls.touch_began(t);
    if (pick_up(1, t)) {
        _Tap_sound();
        // Loops until dropped or released stops it, and starts afresh at the next pick-up.
        hint(dp(138, 95), dp(384, 445));
    }
    // Tool_step stays 2 while the panel is in view; only _tool2_comp moves on, after a toy has
    // been picked.
    if (Tool_step == 2 && hit(Tool_2, t)) {
        _Toy_in();
        Tool_2->stop_all_actions();
        _Tap_sound();
    }
    // The toys have no step test: what keeps them from answering is their place off screen until
    // _Toy_in.
    for (int n = 1; n <= kToys; ++n) {
        if (!hit(toy(n), t)) continue;
        _Tool_sound();
        Toy_shown->set_visible(true);
        // Toy 1's picture is the one made at build (or the last toy picked).
        if (n > 1) Toy_shown->set_image("Use_toy_" + std::to_string(n) + ".png");
        Toy_shown->set_position(dp(240, 367));
        _Toy_out();
        SELKORA_AFTER(1.0, _tool2_comp);
    }
    if (pick_up(3, t)) _Tap_sound();
    // A towel put down off target is picked up again where it lies, or from the tray.
    if (pick_up(4, t, Towel->visible() ? Towel : nullptr)) {
        Toy_shown->set_visible(false);
        _Tap_sound();
    }
    if (Tool_step == 5 && hit(Tool_5, t)) {
        _Tap_sound();
        Night->set_visible(true);
        Close_eye->set_visible(true);
        Close_eye->stop_all_actions();  // the eyes stay closed
        Tool_5->stop_all_actions();
        Done_particles = add_particles_centred("Phase 5_Done.plist");
        // Closes the step at once, so another tap on Tool_5 during the five-second wait starts
        // nothing.
        Tool_step = 0;
        SELKORA_AFTER(5.0, _tool5_comp);
    }
    return true;
}

void Phase_5::carry(int n, const eng::Touch& t) {
    switch (n) {
    case 1:
    case 3:
        CareLevel::carry(n, t);
        tool(n)->set_local_z(5);
        break;
    case 4:
        // Row 4 carries Towel rather than Tool_4, so the tray picture is hidden and the towel
        // appears under the finger from the first carry.
        Tool_4->set_visible(false);
        CareLevel::carry(n, t);
        Towel->set_visible(true);
        break;
    }
}

// The towel's own box meets the target: no finger marker for it.
bool Phase_5::on_target(int n, const eng::Touch& t) {
    // Tap to place also works here: row 4's finger offset is zero, so the base puts the towel
    // right on the target point before this test.
    return n == 4 ? overlap(Towel, Target_mark) : CareLevel::on_target(n, t);
}

void Phase_5::dropped(int n) {
    switch (n) {
    case 1:
        selkora::stop_hint(Hand_hint);
        Tool_1->set_image("milk_botuls.png");
        Tool_1->set_position(dp(385, 420));
        // The bottle is back on the tray at 4 s, one second before _tool1_comp opens step 2.
        SELKORA_AFTER(4.0, _Bottle_down);
        SELKORA_AFTER(5.0, _tool1_comp);
        // Set directly because step_to ignores any number below the highest step reached:
        // step_to(0) would return and leave step 1 open.
        Tool_step = 0;
        break;
    case 3:
        Tool_3->set_position(dp(385, 430));
        SELKORA_AFTER(1.0, _tool3_comp);
        selkora::stop_hint(Hand_hint);
        Tool_step = 0;
        break;
    case 4:
        Towel->set_position(dp(383, 610));
        SELKORA_AFTER(1.0, _tool4_comp);
        Tool_step = 0;
        break;
    }
}

void Phase_5::released(int n) {
    if (n == 1) selkora::stop_hint(Hand_hint);
    // A released towel stays where it is, until it is picked up again.
    if (n != 4) CareLevel::released(n);
}

// The tapped steps: the hand taps the tool, or the first toy once the panel is in.
bool Phase_5::help_path(eng::Vec2& from, eng::Vec2& to) const {
    // During an effect Tool_step is 0, and the base version then returns false, so no hand is
    // shown.
    if (Tool_step != 2 && Tool_step != 5) return CareLevel::help_path(from, to);
    const bool panel_in = Tool_step == 2 && Toy_panel->position().x < W;
    to = (Tool_step == 5 ? Tool_5 : panel_in ? Toy_1 : Tool_2)->position();
    // The hand starts 90 design points above what it taps: for Tool_5 at (668, 110) it moves from
    // (668, 200) down to the tool.
    from = to + eng::Vec2{0, 90 * sy};
    return true;
}

void Phase_5::log_end(const eng::Touch& t) { eng::log("Width==%f Height== %f", t.location.x, t.location.y); }

void Phase_5::_Tap_sound() { selkora::play_sound("Slide.mp3"); }
void Phase_5::_Tool_sound() { selkora::play_sound("Dress.mp3"); }

void Phase_5::_Bottle_down() {
    Tool_1->set_image("tool_1.png");
    Tool_1->set_position(dp(138, 95));
}

void Phase_5::_tool1_comp() {
    // Drops the tool from z 5 to below the table's 4, so it is drawn behind the table.
    Tool_1->set_local_z(1);
    _Tool_sound();
    step_to(2);
    Tool_2->set_image("Phase5_tool_2.png");
    // The pulse never ends by itself; touch_began stops it when Tool_2 is tapped.
    Tool_2->run_action(selkora::tool_pulse(sx, sy, 1.3, 1.0f, 1.0f));
}

void Phase_5::_tool2_comp() {
    _Tool_sound();
    step_to(3);
    // Tool_2 still answers during the second after a toy is picked and may have brought the panel
    // back. Repeating this is harmless, since place_panel sets fixed positions.
    _Toy_out();
    Tool_2->stop_all_actions();
    Tool_3->set_image("Phase5_tool_3.png");
    Tool_3->run_action(selkora::tool_pulse(sx, sy, 1.3, 1.0f, 1.0f));
    hint(dp(421, 47), dp(384, 445));
}

void Phase_5::_tool3_comp() {
    Tool_3->set_local_z(1);
    _Tool_sound();
    step_to(4);
    // Tool_3 has kept pulsing through its drag until now; released only moves it back to the tray.
    Tool_3->stop_all_actions();
    Tool_4->set_image("Phase5_tool_4.png");
    Tool_4->run_action(selkora::tool_pulse(sx, sy, 1.3, 1.0f, 1.0f));
}

void Phase_5::_tool4_comp() {
    step_to(5);
    Tool_4->stop_all_actions();
    Tool_5->set_image("Phase5_tool_5.png");
    Tool_5->run_action(selkora::tool_pulse(sx, sy, 1.3, 1.0f, 1.0f));
    _Tool_sound();
}

void Phase_5::_tool5_comp() { selkora::level_complete(5); }
