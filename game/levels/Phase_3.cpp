#include "game/levels/Phase_3.h"

#include "engine/core/log.h"
#include "engine/core/particles.h"
#include "game/levels/Baby_birth.h"
#include "game/levels/level_kit.h"

using namespace eng::act;
using selkora::hit;

namespace {
struct ToolPlace {
    eng::Vec2 tray, target, hint;
};
constexpr ToolPlace kPlaces[Phase_3::kTools + 1] = {
    {},
    {{200, 87}, {422, 773}, {419, 771}},
    {{316, 97}, {245, 375}, {239, 375}},
    {{462, 69}, {457, 372}, {473, 354}},
    {{569, 60}, {419, 626}, {419, 622}},
};
}  // namespace

bool Phase_3::init() {
    if (!eng::Layer::init()) return false;
    Tool_step = 1;
    read_frame();

    Background = add_sprite_centred("Phase3_bg.png");
    Chair = add_sprite("Phase3_chair.png", 384, 512);
    Mother = add_sprite("Phase3_char.png", 384, 512);
    Close_eye = add_sprite("Phase3_close_eye.png", 384, 512);
    Close_eye->run_action(repeat_forever(blink(3.0f, 2)));
    Hair = add_sprite("Phase3_hair.png", 384, 512);
    Tray = add_sprite("Phase3_tray.png", 384, 512);
    Tool_1 = add_sprite("Phase3_Tool_1.png", 200, 87);
    Tool_2 = add_sprite("Phase3_Tool_2.png", 316, 97);
    Tool_3 = add_sprite("Phase3_Tool_3.png", 462, 69);
    Sonography = add_sprite("sonography_1.png", 1000, 100, 10);
    Sonography->set_visible(false);
    Tool_4 = add_sprite("Phase3_Tool_4.png", 569, 60);
    Oxygen_use = add_sprite("oxygen_use.png", 1000, 100, 10);
    Oxygen_use->set_visible(false);
    Target_mark = add_sprite_scaled("CloseNormal.png", 10000, 1000, 0.5, 0.5, 10);
    Target_mark->set_visible(false);
    Finger_mark = add_sprite("CloseNormal.png", 11000, 1000, 10);
    Finger_mark->set_visible(false);
    Hand_hint = add_sprite("hand_indication.png", 100000, 1000, 6);
    Bubbles = add_particles_centred("Bubbles.plist");
    controls.setup(*this, selkora::ControlsStyle{true, false, false, {80, 760}}, [this] { _Tap_sound(); });
    controls.make_sound();
    controls.make_home();
    controls.make_level();
    controls.apply_sound_state();
    return true;
}

eng::Sprite* Phase_3::tool(int n) const {
    eng::Sprite* t[] = {nullptr, Tool_1, Tool_2, Tool_3, Tool_4};
    return t[n];
}

void Phase_3::hint(int n) {
    Hand_hint->set_opacity(255);
    selkora::start_hint(Hand_hint, dp(kPlaces[n].tray.x, kPlaces[n].tray.y), dp(kPlaces[n].hint.x, kPlaces[n].hint.y),
                        -1);
}

void Phase_3::aim(int n) { Target_mark->set_position(dp(kPlaces[n].target.x, kPlaces[n].target.y)); }

bool Phase_3::touch_began(const eng::Touch& t) {
    controls.touch_began(t);
    if (Tool_step == 1 && hit(Tool_1, t)) {
        _Tap_sound();
        Drag_1 = true;
        aim(1);
        hint(1);
    }
    if (Tool_step == 2 && hit(Tool_2, t)) {
        _Tap_sound();
        hint(2);
        Drag_2 = true;
        aim(2);
    }
    if (Tool_step == 3 && hit(Tool_3, t)) {
        _Tap_sound();
        Drag_3 = true;
        aim(3);
    }
    if (Tool_step == 4 && hit(Tool_4, t) && !Drag_4) {
        _Tap_sound();
        Drag_4 = true;
        aim(4);
    }
    return true;
}

void Phase_3::touch_moved(const eng::Touch& t) {
    const eng::Vec2 at = t.location;
    if (Drag_1) {
        Finger_mark->set_position(at);
        Tool_1->set_position(at + eng::Vec2{0, -30});
        Tool_1->set_local_z(5);
        if (selkora::overlap(Finger_mark, Target_mark)) {
            Tool_1->set_local_z(1);
            selkora::stop_hint(Hand_hint);
            Hair->set_image("Phase3_cap.png");
            Tool_1->set_position(100000, 10000);
            Target_mark->set_position(100000, 100000);
            Drag_1 = false;
            after("_cap_particles", 0.5, &Phase_3::_cap_particles);
            after("_tool1_Done", 0.5, &Phase_3::_tool1_Done);
        }
    }
    if (Drag_2) {
        Finger_mark->set_position(at);
        Tool_2->set_position(at);
        Tool_2->set_local_z(5);
        selkora::stop_hint(Hand_hint);
        if (selkora::finger_on_target(Finger_mark, Target_mark, t, {10, 70})) {
            Tool_2->set_local_z(1);
            Tool_2->set_visible(false);
            Injection_3 = add_sprite("Phase3_Injection_3.png", 210, 300);
            Injection_2 = add_sprite("Phase3_Injection_2.png", 205, 280);
            Injection_1 = add_sprite("Phase3_Injection_1.png", 210, 300);
            Drag_2 = false;
            after("_done_injectio", 1.0, &Phase_3::_done_injectio);
        }
    }
    if (Drag_3) {
        Finger_mark->set_position(at);
        Sonography->set_visible(true);
        Tool_3->set_visible(false);
        Sonography->set_position(at + eng::Vec2{100, -230});
        selkora::stop_hint(Hand_hint);
        Sonography->set_local_z(5);
        if (selkora::overlap(Finger_mark, Target_mark)) {
            Sonography->set_local_z(2);
            Monitor = add_sprite("machine.png", 150, 608);
            Heartbeat_1 = add_sprite("Heartbeat_1.png", 70, 630);
            Heartbeat_1->set_scale(0, 0);
            Heartbeat_1->run_action(
                repeat_forever(sequence(delay(1), scale_to(1, sx, sy), move_to(1, dp(110, 630)))));
            Heartbeat_2 = add_sprite("Heartbeat_2.png", 150, 630);
            Heartbeat_2->set_scale(0, 0);
            Heartbeat_2->run_action(sequence(delay(2), scale_to(1, sx, sy), move_to(1, dp(190, 630))));
            Drag_3 = false;
            after("_tool3_Done", 0.5, &Phase_3::_tool3_Done);
        }
    }
    if (Drag_4) {
        Finger_mark->set_position(at);
        Oxygen_use->set_visible(true);
        Tool_4->set_visible(false);
        Oxygen_use->set_local_z(5);
        Oxygen_use->set_position(at + eng::Vec2{-120, -410});
        if (selkora::overlap(Finger_mark, Target_mark)) {
            Oxygen_use->set_local_z(2);
            Drag_4 = false;
            after("_tool4_Done", 0.1, &Phase_3::_tool4_Done);
        }
    }
}

void Phase_3::touch_ended(const eng::Touch& t) {
    if (Drag_1) {
        Tool_1->set_position(dp(200, 87));
        selkora::stop_hint(Hand_hint);
        Drag_1 = false;
    }
    if (Drag_2) {
        selkora::stop_hint(Hand_hint);
        Drag_2 = false;
        Tool_2->set_position(dp(316, 97));
    }
    if (Drag_3) {
        Drag_3 = false;
        Tool_3->set_visible(true);
        Sonography->set_visible(false);
    }
    if (Drag_4) {
        Drag_4 = false;
        Tool_4->set_visible(true);
        Oxygen_use->set_visible(false);
    }
    eng::log("Width=%f  Height=%f", t.location.x, t.location.y);
}

void Phase_3::_Tap_sound() { selkora::play_sound("Button_press.mp3"); }
void Phase_3::_Level_comp_Sound() { selkora::play_sound("Dress.mp3"); }

void Phase_3::_cap_particles() { Cap_particles = add_particles("_cap_particles.plist", 419, 760, 10); }

void Phase_3::_tool1_Done() {
    _Level_comp_Sound();
    Tool_step = 2;
    Tool_2->set_image("Phase3_UseTool_2.png");
    Tool_2->run_action(selkora::tool_pulse(sx, sy));
    hint(2);
}

void Phase_3::_done_injectio() {
    Injection_2->run_action(
        sequence(move_to(0.5f, dp(204, 280)), move_to(0.8f, dp(209, 299)), move_to(1.0f, dp(218, 326))));
    after("_available", 2.0, &Phase_3::_available);
}

void Phase_3::_available() {
    for (eng::Sprite* s : {Injection_2, Injection_3, Injection_1}) s->set_visible(false);
    after("_tool2_Done", 1.0, &Phase_3::_tool2_Done);
}

void Phase_3::_tool2_Done() {
    _Level_comp_Sound();
    Tool_step = 3;
    Tool_3->set_image("Phase3_UseTool_3.png");
    hint(3);
}

void Phase_3::_tool3_Done() {
    _Level_comp_Sound();
    Tool_step = 4;
    Tool_4->set_image("Phase3_UseTool_4.png");
    hint(4);
}

void Phase_3::_tool4_Done() { eng::Director::get().replace_scene(Baby_birth::create_scene()); }
