#include "game/levels/Phase_4.h"

#include "engine/core/log.h"
#include "engine/core/particles.h"
#include "game/levels/level_kit.h"
#include "game/shell/progress.h"

using namespace eng::act;
using selkora::hit;
using selkora::overlap;
using selkora::stop_hint;

namespace {
// Steps 3 to 5 use tool 2 on one dirt spot each.
struct FoamStep {
    eng::Vec2 target, work;
};
constexpr FoamStep kFoamSteps[3] = {{{425, 443}, {428, 450}}, {{308, 445}, {299, 450}}, {{326, 360}, {333, 361}}};
}  // namespace

bool Phase_4::init() {
    if (!eng::Layer::init()) return false;
    Tool_step = 1;
    read_frame();

    Background = add_sprite_centred("Phase4_bg.png");
    Bath = add_sprite("bath.png", 384, 512);
    Bath_particles = add_particles("Bath_tub_part.plist", 394, 301);
    Character = add_sprite("Phase4_char.png", 384, 512);
    Close_eye = add_sprite("Phase4_close_eye.png", 384, 512);
    Close_eye->run_action(repeat_forever(blink(4.0f, 3)));
    Hair = add_sprite("Phase4_hair_1.png", 384, 512);
    Mouth = add_sprite("Phase4_mouth.png", 384, 512);
    Table = add_sprite("Phase4_table.png", 384, 512);
    Tool_1 = add_sprite("Phase4_Tools_1.png", 97, 144);
    Shampoo_foam_1 = add_sprite("shampoo_fin_1.png", 1000, 100);
    Shampoo_foam_1->set_scale(0, 0);
    Shampoo_foam_2 = add_sprite("shampoo_fin_1.png", 1000, 100);
    Shampoo_foam_2->set_scale(0, 0);
    Tool_2 = add_sprite("Phase4_Tools_2.png", 214, 97);
    Pinchi = add_sprite("Phase4_pinchi.png", 463, 280);
    Pinchi->run_action(repeat_forever(sequence(rotate_to(1, -2), rotate_to(1, 2))));
    Dirt_1 = add_sprite("Dirty_1.png", 425, 443);
    Dirt_2 = add_sprite("Dirty_2.png", 303, 451);
    Dirt_3 = add_sprite("Dirty_3.png", 329, 360);
    Foam_1 = add_sprite("fin_shop.png", 425, 443);
    Foam_2 = add_sprite("fin_shop.png", 306, 450);
    Foam_3 = add_sprite("fin_shop.png", 332, 361);
    for (eng::Sprite* f : {Foam_1, Foam_2, Foam_3}) f->set_scale(0, 0);
    Tool_3 = add_sprite("Phase4_Tools_3.png", 359, 78);
    Towel = add_sprite("use_towel.png", 10000, 1000);
    Towel->set_visible(false);
    Tool_4 = add_sprite("Phase4_Tools_4.png", 521, 74);
    Tool_5 = add_sprite("Phase4_Tools_5.png", 678, 93);
    Target_mark = add_sprite_scaled("CloseNormal.png", 10000, 10000, 0.2, 0.2, 10);
    Target_mark->set_visible(false);
    Finger_mark = add_sprite("CloseNormal.png", 10000, 10000);
    Finger_mark->set_visible(false);
    Red_drops = add_sprite("red_drops.png", 383, 368);
    Stick = add_sprite("use_mainqin.png", 1000, 1000);
    Stick->set_visible(false);
    Bubbles = add_particles_centred("Bubbles.plist");
    for (eng::Sprite** h : {&Hand_hint_1, &Hand_hint_2, &Hand_hint_3, &Hand_hint_4, &Hand_hint_5})
        *h = add_sprite("hand_indication.png", 100000, 1000, 6);
    controls.setup(*this, selkora::ControlsStyle{true, false, false, {80, 760}}, [this] { _Tap_Sound(); });
    controls.make_all();
    controls.apply_sound_state();
    return true;
}

bool& Phase_4::drag(int step) {
    bool* d[] = {nullptr, &Drag_1, &Drag_2, &Drag_3, &Drag_4, &Drag_5, &Drag_6, &Drag_7, &Drag_8};
    return *d[step];
}

void Phase_4::hint(eng::Sprite* hand, eng::Sprite* tool, float x, float y) {
    hand->set_opacity(255);
    selkora::start_hint(hand, tool->position(), dp(x, y), -1);
}

eng::ActionPtr Phase_4::tool_pulse() const { return selkora::tool_pulse(sx, sy, 1.3, 1.0f, 1.0f); }

eng::ActionPtr Phase_4::growth() const {
    std::vector<eng::ActionPtr> steps;
    for (int i = 0; i <= 10; ++i) steps.push_back(scale_to(0.5f, times(i / 10.0, sx), times(i / 10.0, sy)));
    return sequence(std::move(steps));
}

void Phase_4::tool_end(float x, float y) { End_particles = add_particles("Phase4_Tool End.plist", x, y, 10); }

bool Phase_4::touch_began(const eng::Touch& t) {
    controls.touch_began(t);
    auto aim = [&](float x, float y) { Target_mark->set_position(dp(x, y)); };
    switch (Tool_step) {
    case 1:
        if (!hit(Tool_1, t)) break;
        _Tap_Sound();
        Drag_1 = true;
        aim(296, 706);
        hint(Hand_hint_1, Tool_1, 284, 696);
        break;
    case 2:
        if (!hit(Tool_1, t)) break;
        _Tap_Sound();
        Drag_2 = true;
        aim(457, 702);
        break;
    case 3:
    case 4:
    case 5:
        if (!hit(Tool_2, t)) break;
        _Tap_Sound();
        drag(Tool_step) = true;
        aim(kFoamSteps[Tool_step - 3].target.x, kFoamSteps[Tool_step - 3].target.y);
        break;
    case 6:
        if (!hit(Tool_3, t)) break;
        _Tap_Sound();
        Drag_6 = true;
        break;
    case 7:
        if (!hit(Tool_4, t)) break;
        _Tap_Sound();
        // On top of the loop `_Tool3_complete` started, which keeps running.
        hint(Hand_hint_1, Tool_4, 379, 728);
        Drag_7 = true;
        aim(377, 732);
        break;
    case 8:
        if (!hit(Tool_5, t)) break;
        _Tap_Sound();
        Drag_8 = true;
        aim(383, 368);
        break;
    }
    return true;
}

void Phase_4::touch_moved(const eng::Touch& t) {
    const eng::Vec2 at = t.location;
    auto marker = [&](eng::Vec2 off) { Finger_mark->set_position(at + off); };
    if (Drag_1) {
        Tool_1->set_position(at);
        Tool_1->set_local_z(1);
        marker({10, 70});
        if (overlap(Finger_mark, Target_mark)) {
            stop_hint(Hand_hint_1);
            Tool_1->run_action(rotate_to(1, -90));
            Shampoo_foam_1->set_position(dp(285, 661));
            Tool_1->set_position(dp(350, 690));
            Drag_1 = false;
            Shampoo_foam_1->run_action(growth());
            Tool_1->run_action(sequence(delay(6), rotate_to(0.1f, 0)));
            after("_Bottle_back", 6.0, &Phase_4::_Bottle_back);
            Tool_step = 0;
        }
    }
    if (Drag_2) {
        Tool_1->set_position(at);
        Tool_1->set_local_z(1);
        marker({10, 70});
        if (overlap(Finger_mark, Target_mark)) {
            stop_hint(Hand_hint_2);
            Tool_1->run_action(rotate_to(0.2f, -90));
            Shampoo_foam_2->set_position(dp(460, 702));
            Tool_1->set_position(dp(530, 695));
            Shampoo_foam_2->run_action(growth());
            Tool_1->run_action(sequence(delay(6), rotate_to(0.1f, 0)));
            Drag_2 = false;
            after("_Bottle_back1", 6.0, &Phase_4::_Bottle_back1);
            Tool_step = 0;
        }
    }
    eng::Sprite* hands[3] = {Hand_hint_3, Hand_hint_4, Hand_hint_5};
    eng::Sprite* foams[3] = {Foam_1, Foam_2, Foam_3};
    void (Phase_4::*backs[3])() = {&Phase_4::_star_back, &Phase_4::_star_back1, &Phase_4::_star_back2};
    const char* back_names[3] = {"_star_back", "_star_back1", "_star_back2"};
    for (int i = 0; i < 3; ++i) {
        if (!drag(3 + i)) continue;
        Tool_2->set_position(at);
        Tool_2->stop_all_actions();
        Tool_2->set_local_z(1);
        marker({-10, 30});
        if (overlap(Finger_mark, Target_mark)) {
            stop_hint(hands[i]);
            Tool_2->set_position(dp(kFoamSteps[i].work.x, kFoamSteps[i].work.y));
            Tool_2->run_action(tool_pulse());
            foams[i]->run_action(growth());
            drag(3 + i) = false;
            after(back_names[i], 5.0, backs[i]);
            Tool_step = 0;
        }
    }
    if (Drag_6) {
        Tool_3->set_visible(false);
        Towel->set_visible(true);
        Towel->set_position(at);
        Tool_3->stop_all_actions();
        Towel->set_local_z(2);
        after("_fin_remove", 1.0, &Phase_4::_fin_remove);
    }
    if (Drag_7) {
        marker({0, 30});
        Tool_4->set_position(at);
        Tool_4->stop_all_actions();
        Tool_4->set_local_z(5);
        if (overlap(Finger_mark, Target_mark)) {
            stop_hint(Hand_hint_1);
            Drag_7 = false;
            Tool_4->run_action(sequence(move_to(1, dp(508, 618)), move_to(2, dp(449, 735)), move_to(1, dp(310, 681)),
                                        move_to(1, dp(383, 733))));
            after("_hair_change", 5.0, &Phase_4::_hair_change);
            Tool_step = 0;
        }
    }
    if (Drag_8) {
        marker({0, 30});
        Stick->set_visible(true);
        Stick->set_local_z(5);
        Stick->set_position(at);
        Tool_5->stop_all_actions();
        if (overlap(Finger_mark, Target_mark)) {
            stop_hint(Hand_hint_1);
            Drag_8 = false;
            Stick->set_position(dp(381, 330));
            Red_drops->run_action(sequence(delay(1), scale_to(1, 0, 0)));
            // Tool_step stays 8: the level ends through `_Stick_back`.
            after("_Stick_back", 2.0, &Phase_4::_Stick_back);
        }
    }
}

void Phase_4::touch_ended(const eng::Touch& t) {
    if (Drag_1) {
        tray(Tool_1, 97, 144);
        Drag_1 = false;
        stop_hint(Hand_hint_1);
    }
    if (Drag_2) {
        tray(Tool_1, 97, 144);
        Drag_2 = false;
    }
    for (int step = 3; step <= 5; ++step) {
        if (!drag(step)) continue;
        drag(step) = false;
        tray(Tool_2, 214, 97);
    }
    if (Drag_6) {
        Tool_3->set_visible(true);
        Towel->set_visible(false);
        Drag_6 = false;
    }
    if (Drag_7) {
        stop_hint(Hand_hint_1);
        Drag_7 = false;
        tray(Tool_4, 521, 74);
    }
    if (Drag_8) {
        Drag_8 = false;
        Stick->set_visible(false);
    }
    eng::log("Width=%f  Height=%f", t.location.x, t.location.y);
}

void Phase_4::_Tap_Sound() { selkora::play_sound("Button.mp3"); }
void Phase_4::_Tool_Done_Sound() { selkora::play_sound("Dress.mp3"); }

void Phase_4::_Bottle_back() {
    tray(Tool_1, 97, 144);
    stop_hint(Hand_hint_1);
    hint(Hand_hint_2, Tool_1, 457, 696);
    Tool_step = 2;
}

void Phase_4::_Bottle_back1() {
    tray(Tool_1, 97, 144);
    after("_Tool1_complete", 1.0, &Phase_4::_Tool1_complete);
}

void Phase_4::_Tool1_complete() {
    _Tool_Done_Sound();
    tool_end(98, 139);
    Tool_2->set_image("Phase4_Tools_Use_2.png");
    Tool_2->run_action(tool_pulse());
    Tool_step = 3;
    hint(Hand_hint_3, Tool_2, 422, 430);
}

void Phase_4::_star_back() {
    tray(Tool_2, 214, 97);
    Tool_2->stop_all_actions();
    hint(Hand_hint_4, Tool_2, 304, 442);
    Tool_step = 4;
}

void Phase_4::_star_back1() {
    tray(Tool_2, 214, 97);
    Tool_2->stop_all_actions();
    hint(Hand_hint_5, Tool_2, 327, 356);
    Tool_step = 5;
}

void Phase_4::_star_back2() {
    tray(Tool_2, 214, 97);
    Tool_2->stop_all_actions();
    after("_Tool2_complete", 1.0, &Phase_4::_Tool2_complete);
}

void Phase_4::_Tool2_complete() {
    _Tool_Done_Sound();
    Tool_3->set_image("Phase4_Tools_Use_3.png");
    Tool_3->run_action(tool_pulse());
    Tool_step = 6;
    tool_end(222, 100);
}

// The wipe test: everything under the towel's last place shrinks away.
void Phase_4::_fin_remove() {
    auto shrink = [](eng::Sprite* s) { s->run_action(scale_to(1, 0, 0)); };
    if (overlap(Towel, Shampoo_foam_1)) {
        shrink(Shampoo_foam_1);
        Wiped_1 = 1;
    }
    if (overlap(Towel, Shampoo_foam_2)) {
        shrink(Shampoo_foam_2);
        Wiped_2 = 1;
    }
    if (overlap(Towel, Foam_1)) {
        shrink(Foam_1);
        shrink(Dirt_1);
        Wiped_3 = 1;
    }
    if (overlap(Towel, Foam_2)) {
        shrink(Foam_2);
        Dirt_2->run_action(scale_to(1, 0, sy));  // loses its width only
        Wiped_4 = 1;
    }
    if (overlap(Towel, Foam_3)) {
        shrink(Foam_3);
        shrink(Dirt_3);
        Wiped_5 = 1;
    }
    if (Wiped_1 && Wiped_2 && Wiped_3 && Wiped_4 && Wiped_5 && All_wiped == 0) {
        All_wiped = 1;
        Towel->set_local_z(1);
        Towel->stop_all_actions();
        Tool_3->set_visible(false);
        after("_Tool3_complete", 1.0, &Phase_4::_Tool3_complete);
    }
}

void Phase_4::_Tool3_complete() {
    _Tool_Done_Sound();
    Tool_4->set_image("Phase4_Tools_Use_4.png");
    Tool_4->run_action(tool_pulse());
    Tool_step = 7;
    tool_end(374, 93);
    hint(Hand_hint_1, Tool_4, 379, 728);
}

void Phase_4::_hair_change() {
    Hair->set_image("Phase4_Use_hair.png");
    Tool_4->set_position(dp(510, 99));
    after("_Tool4_complete", 1.0, &Phase_4::_Tool4_complete);
    stop_hint(Hand_hint_1);
    Tool_4->set_local_z(1);
}

void Phase_4::_Tool4_complete() {
    _Tool_Done_Sound();
    Tool_5->set_image("Phase4_Tools_Use_5.png");
    Tool_5->run_action(tool_pulse());
    Tool_step = 8;
    tool_end(515, 91);
    hint(Hand_hint_1, Tool_5, 382, 368);
}

void Phase_4::_Stick_back() {
    Stick->set_visible(false);
    Stick->set_local_z(1);
    after("_Tool5_complete", 1.0, &Phase_4::_Tool5_complete);
}

void Phase_4::_Tool5_complete() {
    _Tool_Done_Sound();
    tool_end(679, 93);
    Done_particles = add_particles_centred("Phase 5_Done.plist");
    after("_Level_complete", 3.0, &Phase_4::_Level_complete);
}

void Phase_4::_Level_complete() { selkora::level_complete(4); }
