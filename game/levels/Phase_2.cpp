/*
 * Runs a care level in which five tools are dragged from a tray to a target, one after the other.
 * A touch goes through `touch_began` to `pick_up`; the overrides `carry`, `dropped` and `released`
 * then add what is special to each tool. A drop starts a short animation and a chain of timed
 * callbacks, and for tools 1 to 4 that chain ends in `next_tool`, which moves the step on. Tool 4
 * also waits for five taps on the drops. Two popups are pushed over the level on the way, and the
 * chain of tool 5 completes it.
 */
#include "game/levels/Phase_2.h"

#include "engine/core/log.h"
#include "engine/core/particles.h"
#include "game/levels/level_kit.h"
#include "game/popups/Baby_Popup.h"
#include "game/popups/Injection_popup.h"
#include "game/shell/progress.h"

using namespace eng::act;
using selkora::hit;

namespace {
// What `_tool1_comp` .. `_tool4_comp` open next: the log line, the next tool's new image, its hint point.
struct NextTool {
    const char* log;
    const char* image;
    eng::Vec2 hint;
};
// Indexed by the number of the tool just finished, so slot 0 is an empty filler and row n
// describes tool n + 1: row 1 holds the image and hint point of tool 2.
constexpr NextTool kNext[5] = {
    {},
    {"Tool 1 Done", "Phase2_Use_Tool2.png", {460, 360}},
    {"Tool 2 Done", "Phase2_Use_Tool3.png", {223, 370}},
    {"Tool 3  Done", "Phase2_Use_Tool4.png", {456, 416}},
    {"Tool 4 Done", "Phase2_Use_Tool5.png", {420, 320}},
};
}  // namespace

bool Phase_2::init() {
    if (!eng::Layer::init()) return false;
    step_to(1);
    read_frame();

    Background = add_sprite("Phase2_bg.png", 384, 512);
    Chair = add_sprite("Phase2_chair.png", 384, 512);
    Character = add_sprite("Phase2_char.png", 384, 512);
    Close_eye = add_sprite("Phase2_close_eye.png", 384, 512);
    Close_eye->run_action(repeat_forever(blink(3.0f, 1)));
    Tray = add_sprite("Phase2_tray.png", 384, 512);
    Tool_1 = add_sprite("Phase2_Tool1.png", 171, 57);
    Use_Tool_1 = add_sprite("best_checkup_use.png", 10000, 100, 5);
    Tool_2 = add_sprite("Phase2_Tool2.png", 291, 51);
    Use_Tool_2 = add_sprite("stethoscope_use.png", 10000, 100, 5);
    Tool_3 = add_sprite("Phase2_Tool3.png", 382, 92);
    Use_Tool_3 = add_sprite("Phase2_Use_Tool3.png", 100, 100, 5);
    Tool_4 = add_sprite("Phase2_Tool4.png", 470, 89);
    Use_Tool_4 = add_sprite("box_sonography_1.png", 470, 89, 5);
    Tool_5 = add_sprite("Phase2_Tool5.png", 589, 51);
    Use_Tool_5 = add_sprite("Use_tool5.png", 100, 100, 5);
    // Carried pictures stay hidden until `carry` swaps them in for the tray sprite. `use_tool`
    // reads the members, so this loop has to come after all five are created.
    for (int n = 1; n <= kTools; ++n) use_tool(n)->set_visible(false);
    add_markers({10000, 100, 0.5, 0}, {10000, 100, 0.5, 10});
    Bubbles = add_particles("Bubbles.plist", 384, 512);
    Hand_hint = add_hint_hand();
    controls.setup(*this, selkora::ControlsStyle::still_full_mute(), [this] { _Tap_Sound1(); });
    controls.make_all();
    controls.apply_sound_state();

    // Step, tool, carried, drag; tray and target points; finger marker and carried picture offsets.
    set_tools({
        {1, Tool_1, Use_Tool_1, &Drag_1, {171, 57}, {423, 483}, {}, {0, 0}, {300, -330}},
        {2, Tool_2, Use_Tool_2, &Drag_2, {291, 51}, {459, 376}, {}, {0, 0}, {80, -250}},
        {3, Tool_3, Use_Tool_3, &Drag_3, {382, 92}, {236, 409}, {}, {10, 60}, {0, 0}},
        {4, Tool_4, Use_Tool_4, &Drag_4, {470, 89}, {463, 405}, {}, {0, 0}, {0, 0}},
        {5, Tool_5, Use_Tool_5, &Drag_5, {589, 51}, {422, 373}, {}, {-50, 50}, {30, -550}},
    });
    return true;
}

// Slot 0 is null so that tool numbers index the table directly; `n` must lie in 1 to 5.
eng::Sprite* Phase_2::use_tool(int n) const {
    eng::Sprite* t[] = {nullptr, Use_Tool_1, Use_Tool_2, Use_Tool_3, Use_Tool_4, Use_Tool_5};
    return t[n];
}

bool Phase_2::touch_began(const eng::Touch& t) {
    controls.touch_began(t);
    for (int n = 1; n <= 4; ++n)
        if (pick_up(n, t)) picked(n);
    // `Drops` is null until tool 4 is dropped, and that same drop sets `Drops_on`, so testing the
    // flag first keeps `hit` from getting a null sprite.
    if (Drops_on == 1 && hit(Drops, t)) {
        // Taps 2 and 4 change the picture, tap 5 finishes the tool, and taps 1 and 3 are just
        // counted. The count runs on past 5, where no branch matches, so `_tool4_comp` is
        // scheduled once.
        Drops_taps += 1;
        if (Drops_taps == 2) {
            Drops->set_image("Phase2_Drops_3.png");
        } else if (Drops_taps == 4) {
            Drops->set_image("Phase2_Drops_4.png");
        } else if (Drops_taps == 5) {
            selkora::stop_hint(Hand_hint);
            SELKORA_AFTER(0.1, _tool4_comp);
        }
    }
    if (pick_up(5, t)) picked(5);
    return true;
}

// Tools 2, 4 and 5 lose the pulse that `next_tool` gave them. Tool 1 has no such pulse; its hand
// hint starts with the touch instead.
void Phase_2::picked(int n) {
    _Tap_Sound1();
    switch (n) {
    case 1: hint(Tool_1->position(), dp(427, 455), 2); break;
    case 3: break;  // tool 3 keeps pulsing
    default: tool(n)->stop_all_actions(); break;
    }
}

// Tray sprite and carried picture are separate sprites that take turns being visible. `released`
// undoes the swap after a miss; after a drop the timed callbacks of tools 1, 2 and 4 do it.
void Phase_2::carry(int n, const eng::Touch& t) {
    tool(n)->set_visible(false);
    use_tool(n)->set_visible(true);
    CareLevel::carry(n, t);
}

void Phase_2::dropped(int n) {
    selkora::stop_hint(Hand_hint);
    switch (n) {
    case 1:
        // No row of the tool table has step 0, so no tool is due until `_tool1_comp` opens step 2,
        // about 3.1 s later: 3.0 s to `_heart` and 0.1 s more.
        Tool_step = 0;
        Heart = add_sprite("heart.png", 650, 605);
        Heart->run_action(selkora::pulse(sx, sy, 1.8, 0.5f, 1.0f));
        SELKORA_AFTER(3.0, _heart);
        break;
    case 2:
        Monitor = add_sprite("machine.png", 150, 608);
        Heartbeat_1 = add_sprite("Heartbeat_1.png", 70, 630);
        Heartbeat_1->set_scale(0);
        // The first beat arrives after 1 + 1 + 1 = 3 s and the second after 2 + 1 + 1 = 4 s, so
        // the 5.0 s timer clears the monitor a second after both are in place. Longer animations
        // need a longer timer.
        Heartbeat_1->run_action(sequence(delay(1), scale_to(1, sx, sy), move_to(1, dp(110, 630))));
        Heartbeat_2 = add_sprite("Heartbeat_2.png", 150, 630);
        Heartbeat_2->set_scale(0);
        Heartbeat_2->run_action(sequence(delay(2), scale_to(1, sx, sy), move_to(1, dp(190, 630))));
        SELKORA_AFTER(5.0, _Stethoscope);
        break;
    case 3:
        Use_Tool_3->set_visible(false);
        // Three sprites replace the carried picture so that `_done_injectio` can move
        // `Injection_2` while the other two stand still.
        Injection_3 = add_sprite("Phase3_Injection_3.png", 201, 336);
        Injection_2 = add_sprite("Phase3_Injection_2.png", 207, 350);
        Injection_1 = add_sprite("Phase3_Injection_1.png", 200, 330);
        SELKORA_AFTER(1.0, _done_injectio);
        break;
    case 4:
        Use_Tool_4->set_image("box_sonography_2.png");
        Use_Tool_4->run_action(rotate_to(1, -20));
        Use_Tool_4->set_position(dp(464, 409));
        Drops = add_sprite("Phase2_Drops_1.png", 431, 393);
        Drops->run_action(move_to(1, dp(417, 365)));
        // The turn of the box and the fall of the drops both take 1 s, so `_Drops_Down` changes
        // the pictures just as they end.
        SELKORA_AFTER(1.0, _Drops_Down);
        Drops_on = 1;
        break;
    case 5:
        Tool_5->set_position(dp(455, 327));
        SELKORA_AFTER(0.5, _baby_View);
        break;
    }
}

// A drag still going when the finger lifts missed: the tool goes back to the tray.
void Phase_2::released(int n) {
    tool(n)->set_visible(true);
    use_tool(n)->set_visible(false);
    if (n == 1) CareLevel::released(n);
}

void Phase_2::_Tap_Sound1() { selkora::play_sound("Button.mp3"); }
void Phase_2::_level_com_sound() { selkora::play_sound("Dress.mp3"); }

// `n` is the tool just finished, 1 to 4, since `kNext` has no row for 5. With n = 2, step 3 opens,
// tool 3 gets its new image and a pulse, and the hand leads from it to (223, 370).
void Phase_2::next_tool(int n) {
    _level_com_sound();
    step_to(n + 1);
    eng::log("%s", kNext[n].log);
    eng::Sprite* next = tool(n + 1);
    next->set_image(kNext[n].image);
    next->run_action(selkora::tool_pulse(sx, sy));
    hint(next->position(), dp(kNext[n].hint.x, kNext[n].hint.y));
}

void Phase_2::_heart() {
    Tool_1->set_visible(true);
    Use_Tool_1->set_visible(false);
    // The heart leaves by a 1 s slide far to the right, which is still running when tool 2 opens
    // 0.1 s from now.
    Heart->run_action(move_to(1, dp(10000, 200)));
    SELKORA_AFTER(0.1, _tool1_comp);
}

void Phase_2::_tool1_comp() { next_tool(1); }

void Phase_2::_Stethoscope() {
    Tool_2->set_visible(true);
    for (eng::Sprite* s : {Use_Tool_2, Monitor, Heartbeat_1, Heartbeat_2}) s->set_visible(false);
    SELKORA_AFTER(0.1, _tool2_comp);
}

void Phase_2::_tool2_comp() { next_tool(2); }

void Phase_2::_done_injectio() {
    eng::log("Into a Move Injecetion");
    Injection_2->run_action(
        sequence(move_to(0.5f, dp(202, 337)), move_to(0.7f, dp(198, 325)), move_to(0.9f, dp(193, 306))));
    SELKORA_AFTER(2.0, _First_injection);
}

void Phase_2::_First_injection() {
    for (eng::Sprite* s : {Injection_2, Injection_3, Injection_1}) s->set_rotation(90);
    Blood_machine = add_sprite("blood_machin.png", 380, 243);
    Blood = add_sprite("blood.png", 378, 198);
    Blood->set_scale(0);
    // Changed later draws above changed earlier: Injection_1 over Injection_2.
    Injection_2->set_local_z(2);
    // The lower z keeps `Injection_3` beneath the other two, which share z 2.
    Injection_3->set_local_z(1);
    Injection_1->set_local_z(2);
    Injection_2->set_position(dp(285, 239));
    Injection_1->set_position(dp(300, 230));
    Injection_3->set_position(dp(308, 228));
    Injection_2->run_action(
        sequence(move_to(0.5f, dp(298, 230)), move_to(0.7f, dp(311, 225)), move_to(0.9f, dp(327, 220))));
    // The blood grows in the same 0.5, 0.7 and 0.9 s steps as `Injection_2` moves, so both end
    // after 2.1 s and the 3.0 s timer leaves the full picture up for another 0.9 s.
    Blood->run_action(sequence(scale_to(0.5f, times(0.3, sx), times(0.3, sy)),
                               scale_to(0.7f, times(0.6, sx), times(0.6, sy)), scale_to(0.9f, sx, sy)));
    SELKORA_AFTER(3.0, _complete_injection);
}

void Phase_2::_complete_injection() {
    for (eng::Sprite* s : {Injection_2, Injection_3, Injection_1, Blood_machine, Blood}) s->set_visible(false);
    // The level is paused under the popup: this runs 0.1 s after the popup closes.
    SELKORA_AFTER(0.1, _tool3_comp);
    eng::Director::get().push_scene(Injection_popup::create_scene());
}

void Phase_2::_tool3_comp() { next_tool(3); }

void Phase_2::_Drops_Down() {
    Drops->set_image("Phase2_Drops_2.png");
    Use_Tool_4->set_visible(false);
    Tool_4->set_image("box_sonography_1.png");
    Tool_4->set_visible(true);
    Tool_4->set_rotation(-10);
    Tool_4->set_position(dp(470, 89));
    SELKORA_AFTER(1.0, _handy_indection);
}

// There is nothing to drag here, so the hand is placed directly and pulses on the spot instead of
// going through `hint`. The fifth tap in `touch_began` stops it.
void Phase_2::_handy_indection() {
    Hand_hint->set_opacity(255);
    Hand_hint->set_position(dp(415, 290));
    Hand_hint->run_action(selkora::pulse(sx, sy, 1.2, 0.5f, 1.0f));
}

void Phase_2::_tool4_comp() { next_tool(4); }

void Phase_2::_baby_View() {
    Use_Tool_5->set_visible(false);
    Drops->set_visible(false);
    // As with the injection popup, this timer waits while the popup covers the level, so the level
    // completes after the popup has closed.
    SELKORA_AFTER(0.1, _Level_complete);
    eng::Director::get().push_scene(Baby_Popup::create_scene());
}

void Phase_2::_Level_complete() {
    _level_com_sound();
    selkora::level_complete(2);
}
