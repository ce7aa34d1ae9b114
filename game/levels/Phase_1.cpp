/*
 * Runs five tools in a fixed order, described by the table that init gives to set_tools. A touch
 * picks up the tool of the current step, carry moves it with the finger, and either dropped plays
 * its effect or released puts it back. The effects run on timers, and their last callback calls
 * step_to for the next tool. Where dropped sets Tool_step to 0, no tool can be picked up until
 * then. Tool 2 also waits for five taps on the drops before the level goes on.
 */
#include "game/levels/Phase_1.h"

#include "engine/core/log.h"
#include "engine/core/particles.h"
#include "game/levels/level_kit.h"
#include "game/shell/globals.h"
#include "game/shell/progress.h"

using namespace eng::act;
using selkora::hit;


bool Phase_1::init() {
    if (!eng::Layer::init()) return false;
    step_to(1);
    Drag_1 = Drag_2 = Drag_3 = Drag_4 = Drag_5 = false;
    read_frame();

    Background = add_sprite_centred("Phase1_bg.png");
    Chair = add_sprite("Phase1_chair.png", 384, 512);
    Mother = add_sprite("Phase1_char.png", 384, 512);
    Close_eye = add_sprite("Phase1_close_eye.png", 384, 512);
    Close_eye->run_action(repeat_forever(blink(3.0f, 1)));
    Lips = add_sprite("Phase1_lips_1.png", 384, 512);
    Hair = add_sprite("Phase1_derty_hair_1.png", 384, 512);
    Table = add_sprite("Phase1_table.png", 384, 512);
    Tool_1 = add_sprite("Phase1_Tool_1.png", 162, 118);
    Use_Tool_1 = add_sprite("use_ipod_1.png", 1000, 100);
    Tool_2 = add_sprite("Phase1_Tool_2.png", 290, 102);
    Tool_3 = add_sprite("Phase1_Tool_3.png", 404, 161);
    // The juice is a sprite apart from its glass, so whatever moves Tool_3 must move Juice too.
    Juice = add_sprite("juice.png", 399, 131, 2);
    Tool_4 = add_sprite("Phase1_Tool_4.png", 510, 99);
    Tool_5 = add_sprite("Phase1_Tool_5.png", 630, 105);
    Use_Tool_5 = add_sprite("use_mobile.png", 20000, 100);
    add_markers({1395, 381, 0.5, 0}, {1300, 381, 0.5, 0});
    Hand_hint = add_hint_hand();
    Arrow = add_sprite("arrow.png", 10000, 1000);
    Bubbles = add_particles_centred("Bubbles.plist");
    Tool5_overlay = add_sprite("Use_Tool_5_1.png", 630, 125);
    // The overlay stays faint, at 100 of 255, until _Go_t5 opens the phone's step.
    Tool5_overlay->set_opacity(100);
    controls.setup(*this, selkora::ControlsStyle::still_full_mute().logging_toggle(), nullptr);
    controls.make_all();
    controls.apply_sound_state();

    // Step, tool, carried, drag; tray, target and hint points; finger marker offset (y only).
    set_tools({
        {1, Tool_1, Use_Tool_1, &Drag_1, {162, 118}, {395, 381}, {395, 300}, {0, 40}},
        {2, Tool_2, Tool_2, &Drag_2, {290, 102}, {337, 370}, {340, 300}, {0, 30}},
        {3, Tool_3, Tool_3, &Drag_3, {404, 161}, {383, 561}, {386, 553}, {0, 80}},
        {4, Tool_4, Tool_4, &Drag_4, {510, 99}, {394, 737}, {386, 714}, {0, 30}},
        {5, Tool_5, Use_Tool_5, &Drag_5, {630, 105}, {317, 606}, {304, 595}, {0, 30}},
    });
    return true;
}

bool Phase_1::touch_began(const eng::Touch& t) {
    controls.touch_began(t);

    if (pick_up(1, t)) {
        TapSound();
        Tool_1->run_action(selkora::press_squash(sx, sy));
        hint(tool(1)->position(), hint_point(1), 2);
    }
    if (pick_up(2, t)) {
        selkora::stop_hint(Hand_hint);
        TapSound();
        Tool_2->run_action(selkora::press_squash(sx, sy));
    }
    // Drops is null until tool 2 has landed, so Drops_on has to be tested before the hit.
    if (Drops_on == 1 && hit(Drops, t)) {
        Arrow->set_opacity(0);
        // Taps 2, 4 and 5 change something, and the others are only counted. Taps after the fifth
        // match no branch, so _Go_t3 is scheduled once.
        Drops_taps += 1;
        if (Drops_taps == 2) {
            Drops->set_image("Sankh_Drops_3.png");
            TapSound();
        } else if (Drops_taps == 4) {
            Drops->set_image("Sankh_Drops_4.png");
            TapSound();
        } else if (Drops_taps == 5) {
            Drops->run_action(fade_out(1.0f));
            Drops_particles = add_particles("_Sankh.plist", 383, 308, 10);
            SELKORA_AFTER(1.0, _Go_t3);
            TapSound();
        }
    }
    if (pick_up(3, t)) {
        Tool_3->stop_all_actions();
        TapSound();
    }
    if (pick_up(4, t)) {
        // The endless pulse from _Go_t4 works on the same sprite as the squash and must end first.
        Tool_4->stop_all_actions();
        TapSound();
        Tool_4->run_action(selkora::press_squash(sx, sy));
    }
    if (pick_up(5, t)) {
        TapSound();
        Tool_5->run_action(selkora::press_squash(sx, sy));
    }
    return true;
}

// This does not call the base version, so each tool needs its own case here. Tools 1 and 5 carry a
// separate sprite, while the others move the tray sprite itself.
void Phase_1::carry(int n, const eng::Touch& t) {
    const eng::Vec2 at = t.location;
    switch (n) {
    case 1:
        Use_Tool_1->set_position(at);
        Use_Tool_1->set_visible(true);
        Use_Tool_1->set_local_z(5);
        Tool_1->set_visible(false);
        break;
    case 2:
        Tool_2->set_image("Use_sankh_1.png");
        Tool_2->set_position(at);
        Tool_2->set_local_z(5);
        Tool_2->stop_all_actions();
        break;
    case 3:
        Tool_3->set_position(at);
        // The finger position is already in screen units, so only the offset from glass to juice
        // goes through dv.
        Juice->set_position(at + dv({-4, -27}));
        Tool_3->stop_all_actions();
        Juice->stop_all_actions();
        break;
    case 4:
        Tool_4->set_image("Use_Tool_4.png");
        Tool_4->set_position(at);
        Tool_4->stop_all_actions();
        Tool_4->set_local_z(5);
        break;
    case 5:
        Tool5_overlay->set_visible(false);
        selkora::stop_hint(Hand_hint);
        Use_Tool_5->set_position(at);
        Use_Tool_5->set_local_z(5);
        break;
    }
}

void Phase_1::dropped(int n) {
    switch (n) {
    case 1:
        effect("Headphone.mp3");
        Use_Tool_1->set_image("use_ipod_2.png");
        Use_Tool_1->set_position(dp(390, 330));
        // The headphones stay for 4 s and fly back in 1 s. They hide at 5 s, just when Tool_1
        // shows again in the tray, and _Go_t2 follows at 6 s.
        Use_Tool_1->run_action(sequence(delay(4), move_to(1, tray_point(1)), hide()));
        Tool_1->run_action(sequence(delay(5), show()));
        SELKORA_AFTER(1.0, _Headphone);
        Tool_step = 0;
        SELKORA_AFTER(6.0, _Go_t2);
        break;
    case 2:
        Tool_2->set_position(dp(330, 350));
        Tool_2->run_action(rotate_to(1, 15));
        Drops = add_sprite("Sankh_Drops_1.png", 378, 318);
        Drops->run_action(move_to(1, dp(378, 298)));
        SELKORA_AFTER(1.0, _Drops_Down);
        // The drops take taps from this moment, while _Drops_Down returns the tool to the tray 1 s
        // later.
        Drops_on = 1;
        break;
    case 3:
        effect("Slurp_Juice.mp3");
        Tool_step = 0;
        Tool_3->set_position(dp(341, 490));
        Juice->set_position(dp(336, 468));
        drink(Juice);
        Lips->run_action(repeat(animate({"Phase1_lips_2.png", "Phase1_lips_1.png"}, 1.0f), 2));
        // The glass waits out the 2 s of shrinking juice and is back at 3 s, one second before
        // _Go_t4.
        Tool_3->run_action(sequence(delay(2), move_to(1, tray_point(3))));
        selkora::stop_hint(Hand_hint);
        SELKORA_AFTER(4.0, _Go_t4);
        break;
    case 4:
        Tool_step = 0;
        // Six strokes of 1 s each end at 6 s, so the 6.5 s wait lets the comb finish. Adding a
        // stroke means raising that delay too.
        Tool_4->run_action(sequence(move_to(1, dp(424, 770)), move_to(1, dp(467, 695)), move_to(1, dp(508, 615)),
                                    move_to(1, dp(420, 737)), move_to(1, dp(307, 680)), move_to(1, dp(384, 735))));
        SELKORA_AFTER(6.5, _hair_change);
        selkora::stop_hint(Hand_hint);
        break;
    case 5:
        Tool_step = 0;
        Use_Tool_5->set_position(dp(332, 584));
        SELKORA_AFTER(1.0, _telephone);
        break;
    }
}

// A drag still going when the finger lifts missed its target.
void Phase_1::released(int n) {
    // Tools 1, 3 and 5 have a second sprite to restore, which the base version is not told about.
    // Tools 2 and 4 go to the base.
    switch (n) {
    case 1:
        Use_Tool_1->set_visible(false);
        Tool_1->set_visible(true);
        break;
    case 3:
        Tool_3->set_position(tray_point(3));
        Juice->set_position(dp(399, 131));
        break;
    case 5:
        Tool5_overlay->set_visible(true);
        // This is the same far-off spot where init parks the phone.
        Use_Tool_5->set_position(dp(20000, 100));
        break;
    default: CareLevel::released(n); break;
    }
}

// The drink: all nine together; the engine's rules decide how they mix.
void Phase_1::drink(eng::Sprite* s) {
    // Here f is a share of the full scale, so 0.8 shrinks the juice to 80 percent of sx and sy.
    auto shrink = [&](double f) { return scale_to(2, times(f, sx), times(f, sy)); };
    s->run_action(spawn(shrink(0.8), move_to(1, dp(336, 465)), shrink(0.6), move_to(1, dp(336, 463)), shrink(0.4),
                        move_to(1, dp(336, 461)), shrink(0.2), move_to(1, dp(336, 459)), scale_to(2, 0)));
}

void Phase_1::TapSound() { selkora::play_sound("Button.mp3"); }
void Phase_1::_Level_comp_sound() { selkora::play_sound("Dress.mp3"); }
void Phase_1::effect(const char* file) { selkora::play_sound(file); }

void Phase_1::tool_burst(int n) {
    // End_particles keeps only the latest burst, and _LevelComplete reuses it as well.
    End_particles = burst("Tools_complete.plist", place(n).tray.x, place(n).tray.y);
    _Level_comp_sound();
}

void Phase_1::_Headphone() {
    Music_1 = add_sprite("Music_1.png", 357, 308);
    Music_1->run_action(sequence(delay(0.5f), scale_to(1, times(1.5, sx), times(1.5, sy)), fade_out(1)));
    Music_2 = add_sprite("Music_2.png", 403, 299);
    // Scale 0 keeps the second note unseen during its delay. It is gone after 1 + 1.5 + 1 = 3.5 s,
    // or 4.5 s after the drop, well before _Go_t2.
    Music_2->set_scale(0);
    Music_2->run_action(sequence(delay(1), scale_to(1.5f, times(1.5, sx), times(1.5, sy)), fade_out(1)));
}

void Phase_1::_Go_t2() {
    Use_Tool_1->set_local_z(1);
    // The burst plays a sound, so it waits 0.1 s. Started right here, it would be cut off by the
    // stop_all_effects below.
    SELKORA_AFTER(0.1, _completetool);
    eng::Director::get().audio().stop_all_effects();
    step_to(2);
    Tool_2->set_image("Use_sankh_1.png");
    Tool_2->run_action(selkora::tool_pulse(sx, sy));
    hint(tool(2)->position(), hint_point(2));
}

void Phase_1::_completetool() { tool_burst(1); }

void Phase_1::_Drops_Down() {
    Tool_step = 0;
    Drops->set_image("Sankh_Drops_2.png");
    Tool_2->set_rotation(-10);
    Tool_2->set_position(tray_point(2));
    // After 1 s the arrow flies in from its parking place and moves about near the drops to invite
    // taps. The first tap makes it transparent.
    Arrow->run_action(sequence(delay(1), move_to(1, dp(333, 311)), move_to(1, dp(432, 303)),
                               scale_to(1, times(0.9, sx), times(0.9, sy)), move_to(1, dp(370, 296)),
                               scale_to(1, sx, sy)));
}

// This runs 1 s after the fifth tap, when the fade of the drops has ended.
void Phase_1::_Go_t3() {
    step_to(3);
    Tool_2->set_local_z(1);
    hint(tool(3)->position(), hint_point(3));
    // From here the glass draws in front of the juice, which init had put on layer 2.
    Tool_3->set_local_z(2);
    Juice->set_local_z(1);
    Tool_3->set_image("use_glass.png");
    Juice->set_image("juice_use.png");
    SELKORA_AFTER(0.1, _tool2_complete);
}

void Phase_1::_tool2_complete() { tool_burst(2); }

void Phase_1::_Go_t4() {
    // This ends the drinking sound before the burst adds its own 0.1 s later.
    eng::Director::get().audio().stop_all_effects();
    step_to(4);
    SELKORA_AFTER(0.1, _tool3_complete);
    hint(tool(4)->position(), hint_point(4));
    Tool_4->set_image("use_cambo.png");
    Tool_4->run_action(selkora::tool_pulse(sx, sy));
}

void Phase_1::_tool3_complete() { tool_burst(3); }

void Phase_1::_hair_change() {
    Tool_4->set_local_z(1);
    Hair->set_image("Phase1_hair_2.png");
    Tool_4->set_position(tray_point(4));
    // The new hair shows first, then _Go_t5 follows after 0.1 s and the burst for tool 4 after
    // another 0.1 s.
    SELKORA_AFTER(0.1, _Go_t5);
    eng::Director::get().audio().stop_all_effects();
}

void Phase_1::_Go_t5() {
    step_to(5);
    SELKORA_AFTER(0.1, _tool4_complete);
    hint(tool(5)->position(), hint_point(5));
    Tool_5->set_image("Use_Tool_5.png");
    Tool5_overlay->set_opacity(255);
}

void Phase_1::_tool4_complete() { tool_burst(4); }

void Phase_1::_telephone() {
    Tool_5->set_image("Use_Tool_5.png");
    Use_Tool_5->set_image("Use_Tool_5_1.png");
    Use_Tool_5->set_position(dp(630, 120));
    // Both phone sprites are back at the tray while the text stays up for 3 s.
    Tool_5->set_position(tray_point(5));
    Mobile_text = add_sprite("Mobile_text.png", 384, 512);
    Use_Tool_5->set_local_z(1);
    SELKORA_AFTER(3.0, _LevelComplete);
}

void Phase_1::_LevelComplete() {
    End_particles = add_particles_centred("Level complete1.plist", 10);
    _Level_comp_sound();
    // The closing particles get 1 s on screen before the level is reported as complete.
    SELKORA_AFTER(1.0, _mainscreen);
}

void Phase_1::_mainscreen() { selkora::level_complete(1); }
