/*
 * Plays the birth scene as a chain of steps, where Tool_step decides which panel a touch may pick
 * up. A picked-up panel runs through carry and dropped, and placed then shows its effect on the
 * baby and schedules the callback that opens the next step. Tool 3 needs an extra tap before it
 * goes on, and at step 5 a touch anywhere starts the towel. From there on the scene runs by
 * itself, each _use_tuwal callback scheduling the next, until _Main_level reports the level as
 * complete.
 */
#include "game/levels/Baby_birth.h"

#include "engine/core/log.h"
#include "engine/core/particles.h"
#include "game/levels/Phase_3.h"
#include "game/levels/level_kit.h"
#include "game/shell/globals.h"
#include "game/shell/progress.h"
#include "game/shell/sound.h"

using namespace eng::act;
using selkora::hit;


bool Baby_birth::init() {
    if (!eng::Layer::init()) return false;
    step_to(1);
    read_frame();

    // The level 3 room, as it was, dimmed.
    eng::Sprite** tools = Level3_tools;
    Phase_3::add_room(*this, {&Background, &Chair, &Mother, &Tray, {&tools[0], &tools[1], &tools[2], &tools[3]}},
                      [this] { Cap = add_sprite("Phase3_cap.png", 384, 512); });
    // This has to come after the room sprites exist and before the dimmer and the baby are added,
    // since the canvas takes its place in the layer here and they are meant to draw over it.
    bake_room();
    Bubbles = add_particles_centred("Bubbles.plist");
    Dimmer = add_sprite_centred("black_layer.png");

    // The slide-ins start about 1000 design units to the right and share the same delay and
    // duration, so the hand, towel and baby parts arrive as one picture. A new part needs the same
    // timing to stay in place on the baby.
    Doctor_hand = slide_in("Doctor_Hand_2.png", 1384, 512, 384, 512);
    Towel_1 = slide_in("Use_towel1.png", 1384, 512, 384, 512);
    Baby = slide_in("Baby_char.png", 1384, 512, 384, 512);
    Baby_eyes = slide_in("Baby_close_eye.png", 1384, 512, 384, 512);
    Baby_eyes->run_action(repeat_forever(blink(3.0f, 2)));
    Tear_1 = slide_in("Left_eye_drops1.png", 1344, 534, 344, 534);
    tear_loop(Tear_1, 1.0f);
    Tear_2 = slide_in("Left_eye_drops2.png", 1327, 515, 330, 530);
    tear_loop(Tear_2, 0.8f);
    Tear_3 = slide_in("Right_eye_drops_1.png", 1472, 531, 472, 531);
    tear_loop(Tear_3, 0.9f);
    Tear_4 = slide_in("Right_eye_drops_2.png", 1473, 512, 473, 512);
    tear_loop(Tear_4, 0.8f);
    Baby_mouth = slide_in("Baby_moutha.png", 1384, 512, 384, 512);
    Qidai = slide_in("Qidai_1.png", 1392, 252, 392, 252, 2);
    Pinch = slide_in("Baby_pinchi.png", 1484, 271, 484, 271);

    Panel_tray = add_sprite("Phase3_tray.png", 384, 512);
    Panel_1 = add_sprite("Baby_Panel_UseTool_1.png", 187, 96);
    // The Pukar sprites wait at x = 1000 until placed moves them onto the baby.
    Pukar_1 = add_sprite("_Pukar_2.png", 1000, 100, 1);
    // As a child sprite the part travels with Pukar_1, so later code only has to move it within
    // its parent.
    Pukar_1_part = add_part(Pukar_1, "_Pukar_1.png", 68, 18, 3);
    Panel_2 = add_sprite("Baby_Panel_Tool_2.png", 287, 93);
    Pukar_2 = add_sprite("Pikar_2.2.png", 1000, 100, 3);
    Pukar_2_part = add_part(Pukar_2, "Pukar_2.1.png", 66, 35, 0);
    Panel_3 = add_sprite("Baby_Panel_Tool_3.png", 404, 91);
    Pukar_3 = add_sprite("Pukar_3.1.png", 1000, 100, 3);
    Pukar_3_part = add_part(Pukar_3, "Pukar_3.2.png", 59, 30, 0);
    Panel_4 = add_sprite("Baby_Panel_Tool_4.png", 510, 82);
    Panel_5 = add_sprite("Baby_Panel_Tool_5.png", 618, 90);
    add_markers({1000, 1000, 0.5, 0}, {1000, 1000, 1, 0});
    Towel_2_1 = add_sprite("Use_towel_2.1.png", 1384, 512);
    Towel_2_2 = add_sprite("Use_towel_2.2.png", 1384, 512);
    Towel_3 = add_sprite("Use_towel_3.png", 1384, 512);
    Baby_face = add_sprite("Baby_face.png", 1384, 512);
    Wrapped_towel = add_sprite("Towel_.png", 1384, 512);
    Hand_hint = add_hint_hand();

    // No sound button here: the state at build holds for the whole scene.
    auto& audio = eng::Director::get().audio();
    if (MUSIC == 1) {
        audio.set_effects_volume(1.0f);
        selkora::start_music();
    } else {
        audio.set_effects_volume(0.0f);
    }

    // Step, panel (carried itself), drag; tray, target and hint points; finger marker offset.
    set_tools({
        {1, Panel_1, nullptr, &Drag_1, {187, 96}, {398, 356}, {398, 310}, {10, 60}},
        {2, Panel_2, nullptr, &Drag_2, {287, 93}, {394, 206}, {395, 180}, {10, 60}},
        {3, Panel_3, nullptr, &Drag_3, {404, 91}, {391, 326}, {392, 304}, {10, 60}},
        {4, Panel_4, nullptr, &Drag_4, {510, 82}, {411, 361}, {404, 361}, {10, 20}},
    });
    return true;
}

eng::Sprite* Baby_birth::slide_in(const char* image, float from_x, float from_y, float x, float y, int z) {
    eng::Sprite* s = add_sprite(image, from_x, from_y, z);
    s->run_action(sequence(delay(0.2f), move_to(1.0f, dp(x, y))));
    return s;
}

void Baby_birth::tear_loop(eng::Sprite* tear, float seconds) {
    // The tear grows to full size in the given time, drops to nothing in a step of zero length and
    // grows again. The callers pass 0.8 to 1.0 s, so the tears do not all fall in time with each
    // other.
    tear->run_action(repeat_forever(sequence(scale_to(seconds, sx, sy), scale_to(0, 0))));
}

eng::Sprite* Baby_birth::add_part(eng::Sprite* parent, const char* image, float x, float y, int z) {
    auto part = eng::Sprite::create(image);
    part->set_position(x, y);
    return parent->add_child(std::move(part), z);
}

// Nothing in the room moves during the scene: drawn once into a canvas, it
// costs one picture a frame instead of nine.
void Baby_birth::bake_room() {
    const eng::Size screen = eng::Director::get().visible_size();
    auto canvas = eng::RenderTexture::create(int(screen.w), int(screen.h));
    // Room stays null on this path, so code that uses it has to check first.
    if (!canvas->texture()) return;  // no renderer: the room stays as it is
    eng::Sprite* room[] = {Background, Chair, Mother, Cap, Tray,
                           Level3_tools[0], Level3_tools[1], Level3_tools[2], Level3_tools[3]};
    // The array order is the drawing order, with Background first and the tools last. The sprites
    // are hidden only after the canvas has been drawn.
    canvas->begin();
    for (eng::Sprite* s : room) canvas->draw_node(s);
    canvas->end();
    for (eng::Sprite* s : room) s->set_visible(false);
    // The room's background is opaque, so the canvas is too: copied, not blended.
    canvas->sprite()->set_blend(eng::BlendFunc::copy());
    canvas->set_position(screen.w / 2, screen.h / 2);
    Room = add_child(std::move(canvas));
}

bool Baby_birth::touch_began(const eng::Touch& t) {
    if (pick_up(1, t)) {
        // Played without the sound test: a muted scene has its effects at volume 0.
        if (selkora::effects_allowed())
            eng::Director::get().audio().play_effect("new_born_baby_crying.mp3", false, 1.0f, 0.0f, 1.0f);
        _Tap_Sound();
        hint(tray_point(1), hint_point(1));
    }
    for (int n = 2; n <= kPanels; ++n)
        if (pick_up(n, t)) _Tap_Sound();
    // No hit test is made here. Towel_started lets only the first touch through, as a second one
    // would start another chain of towel callbacks.
    if (Tool_step == 5 && Towel_started == 0) {
        Towel_started = 1;
        SELKORA_AFTER(1.0, _use_tuwal1);
        eng::Director::get().audio().stop_all_effects();
    }
    // Tool3_state becomes 1 when panel 3 has landed, so the finger must touch down once more,
    // anywhere. The moves end after 0.5 + 1.0 = 1.5 s, and _tell_remove follows at 2.0 s.
    if (Tool3_state == 1 && Tool3_tapped == 0) {
        Tool3_tapped = 1;
        selkora::stop_hint(Hand_hint);
        Target_mark->set_position(dp(467, 296));
        Pukar_3_part->run_action(sequence(delay(0.5f), move_to(1.0f, {59, 27})));
        Pukar_3->run_action(sequence(delay(0.5f), move_to(1.0f, dp(420, 308))));
        SELKORA_AFTER(2.0, _tell_remove);
    }
    return true;
}

void Baby_birth::carry(int n, const eng::Touch& t) {
    CareLevel::carry(n, t);
    if (n < 4) {
        tool(n)->set_local_z(5);
        return;
    }
    // Panel 4 goes to layer 2 instead of 5, and its hint ends as soon as it is carried. For the
    // other panels the hint ends in dropped.
    Panel_4->set_local_z(2);
    selkora::stop_hint(Hand_hint);
}

// Panel 4 stays visible on the baby, while panels 1 to 3 vanish and leave their effect to placed.
void Baby_birth::dropped(int n) {
    if (n == 4) {
        Panel_4->set_position(dp(411, 360));
        Panel_4->run_action(sequence(delay(1), scale_to(1, times(0.9, sx), sy)));
        Qidai->run_action(sequence(delay(1), scale_to(1, 0, 0)));
        // Step 0 matches no tool, so touches do nothing until _Tool4_d opens step 5. That comes at
        // 1.5 s, half a second before the two scalings end at 2 s.
        Tool_step = 0;
        SELKORA_AFTER(1.5, _Tool4_d);
        return;
    }
    eng::Sprite* p = tool(n);
    p->set_local_z(1);
    selkora::stop_hint(Hand_hint);
    p->set_visible(false);
    placed(n);
}

// What a panel tool leaves on the baby when it lands.
void Baby_birth::placed(int n) {
    // Cases 1 and 2 go on by themselves after 2 s, while case 3 stops and waits for the tap
    // handled in touch_began.
    switch (n) {
    case 1:
        Qidai->set_image("Qidai_2.png");
        Pukar_1->set_position(dp(445, 354));
        // The point is in the parent's own space and so takes no dp. The part was made at y = 18
        // and rises by 3 units.
        Pukar_1_part->run_action(sequence(delay(0.5f), move_to(1.0f, {68, 21})));
        SELKORA_AFTER(2.0, _Tool1_d);
        break;
    case 2:
        Pukar_2->set_position(dp(350, 190));
        Pukar_2_part->run_action(sequence(delay(0.5f), move_to(1.0f, {66, 38})));
        SELKORA_AFTER(2.0, _Tool2_d);
        break;
    case 3:
        Pukar_3->set_position(dp(420, 310));
        Tool3_state = 1;
        // The hand comes back a moment after dropped has stopped the previous hint.
        SELKORA_AFTER(0.1, _handy_indication);
        break;
    }
}

// The towel starts at any touch: the hand taps its panel.
bool Baby_birth::help_path(eng::Vec2& from, eng::Vec2& to) const {
    if (Tool_step != 5) return CareLevel::help_path(from, to);
    // Once the towel runs there is nothing left for the player to do, so no path is offered.
    if (Towel_started) return false;
    to = Panel_5->position();
    from = to + eng::Vec2{0, 90 * sy};
    return true;
}

void Baby_birth::_Tap_Sound() { selkora::play_sound("Button.mp3"); }
void Baby_birth::_Tool_comp_sound() { selkora::play_sound("Dress.mp3"); }
void Baby_birth::_Baby_smile_sound() { selkora::play_sound("baby_laugh.mp3"); }

void Baby_birth::_Tool1_d() {
    _Tool_comp_sound();
    // Only now can panel 2 be picked up, so its new picture and the hint appear together with the
    // step.
    step_to(2);
    Panel_2->set_image("Baby_Panel_UseTool_2.png");
    hint(tray_point(2), hint_point(2));
}

void Baby_birth::_Tool2_d() {
    _Tool_comp_sound();
    step_to(3);
    Panel_3->set_image("Baby_Panel_UseTool_3.png");
    hint(tray_point(3), hint_point(3));
}

void Baby_birth::_handy_indication() {
    Hand_hint->set_opacity(255);
    Hand_hint->set_position(dp(467, 250));
}

void Baby_birth::_tell_remove() {
    Qidai->set_image("Qidai_3.png");
    // All three are moved far off the screen at once, because the new Qidai picture takes over
    // from them.
    for (eng::Sprite* s : {Pukar_3, Pukar_2, Pukar_1}) s->set_position(dp(10000, 10000));
    SELKORA_AFTER(0.5, _Tool3_d);
    // Any value other than 1 closes the tap branch in touch_began.
    Tool3_state = 3;
}

void Baby_birth::_Tool3_d() {
    _Tool_comp_sound();
    hint(tray_point(4), hint_point(4));
    step_to(4);
    Panel_4->set_image("Baby_Panel_UseTool_4.png");
}

void Baby_birth::_Tool4_d() {
    _Tool_comp_sound();
    // From here the next touch anywhere starts the towel.
    step_to(5);
    Panel_5->set_image("Baby_Panel_UseTool_5.png");
}

// Counted from the touch, the towel callbacks run at 1, 2, 3, 4 and 5 s, _back_boy at 6 s and
// _Main_level at 8 s. A change to one delay shifts everything after it.
void Baby_birth::_use_tuwal1() {
    for (eng::Sprite* s : {Baby, Tear_1, Tear_2, Tear_3, Tear_4, Baby_eyes, Pinch, Panel_4, Panel_5, Towel_1})
        s->set_visible(false);
    // Hiding the eyes does not end their endless blink, so it is stopped as well.
    Baby_eyes->stop_all_actions();
    for (eng::Sprite* s : {Towel_2_1, Baby_face, Baby_mouth}) s->set_position(dp(384, 512));
    // The mouth must lie above the face and towel pictures that are now put in the same place.
    Baby_mouth->set_local_z(5);
    SELKORA_AFTER(1.0, _use_tuwal2);
}

void Baby_birth::_use_tuwal2() {
    Towel_2_2->set_position(dp(384, 512));
    Baby_face->set_position(dp(384, 512));
    SELKORA_AFTER(1.0, _use_tuwal3);
    Towel_1->set_visible(false);
}

void Baby_birth::_use_tuwal3() {
    Towel_3->set_position(dp(384, 512));
    Baby_face->set_position(dp(384, 512));
    SELKORA_AFTER(1.0, _use_tuwal4);
    for (eng::Sprite* s : {Towel_1, Towel_2_1, Towel_2_2}) s->set_visible(false);
}

// The picture does not change in this step, which holds the wrapped baby for one more second.
void Baby_birth::_use_tuwal4() {
    Baby_face->set_position(dp(384, 512));
    Panel_4->set_visible(false);
    Towel_1->set_visible(false);
    Towel_2_1->set_position(dp(10000, 10000));
    Towel_2_2->set_position(dp(10000, 1000));
    SELKORA_AFTER(1.0, _use_tuwal5);
}

void Baby_birth::_use_tuwal5() {
    _Baby_smile_sound();
    // The move out takes 1 s, the same as the wait for _back_boy, which can then swap pictures out
    // of sight.
    for (eng::Sprite* s : {Towel_3, Baby_face, Baby_mouth, Doctor_hand}) s->run_action(move_to(1, dp(1384, 512)));
    SELKORA_AFTER(1.0, _back_boy);
}

void Baby_birth::_back_boy() {
    eng::Director::get().audio().stop_all_effects();
    Doctor_hand->set_image("Doctor_Hand_1.png");
    // Baby_face was added before Wrapped_towel, so it is raised to stay in front of the towel.
    Baby_face->set_local_z(3);
    for (eng::Sprite* s : {Doctor_hand, Wrapped_towel, Baby_face, Baby_mouth}) s->run_action(move_to(1, dp(384, 512)));
    SELKORA_AFTER(2.0, _Main_level);
}

// The birth has no level number of its own and counts as the end of level 3, whose room it uses.
void Baby_birth::_Main_level() { selkora::level_complete(3); }
