/*
 * Runs a washing level of eight steps with five tools: tool 1 serves steps 1 and 2, tool 2 serves
 * steps 3 to 5, and the other three serve one step each. `Tool_step` is the shared state that says
 * which step is open; most drops set it to 0 while their animation plays, and a timed callback
 * opens the next step. The towel of step 6 differs, as it has no drop and instead wipes whatever
 * it overlaps until five flags are set. Each tool's finish plays a sound and a burst, and the last
 * one completes the level.
 */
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
// Where tool 2 works on each of the three dirt spots of steps 3 to 5.
constexpr eng::Vec2 kFoamWork[3] = {{428, 450}, {299, 450}, {333, 361}};
}  // namespace

bool Phase_4::init() {
    if (!eng::Layer::init()) return false;
    step_to(1);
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
    // The shampoo foams wait off screen at scale 0; `dropped` places each one and lets it grow.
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
    // These foams already lie over their dirt spots and are invisible through scale 0 alone, so a
    // drop has just to grow them.
    Foam_1 = add_sprite("fin_shop.png", 425, 443);
    Foam_2 = add_sprite("fin_shop.png", 306, 450);
    Foam_3 = add_sprite("fin_shop.png", 332, 361);
    for (eng::Sprite* f : {Foam_1, Foam_2, Foam_3}) f->set_scale(0, 0);
    Tool_3 = add_sprite("Phase4_Tools_3.png", 359, 78);
    Towel = add_sprite("use_towel.png", 10000, 1000);
    Towel->set_visible(false);
    Tool_4 = add_sprite("Phase4_Tools_4.png", 521, 74);
    Tool_5 = add_sprite("Phase4_Tools_5.png", 678, 93);
    add_markers({10000, 10000, 0.2, 10}, {10000, 10000, 1, 0});
    Red_drops = add_sprite("red_drops.png", 383, 368);
    Stick = add_sprite("use_mainqin.png", 1000, 1000);
    Stick->set_visible(false);
    Bubbles = add_particles_centred("Bubbles.plist");
    // Several hands are needed because a step can start its own hint while the one before is being
    // stopped; `help_hand` tells which hand belongs to which step.
    for (eng::Sprite** h : {&Hand_hint_1, &Hand_hint_2, &Hand_hint_3, &Hand_hint_4, &Hand_hint_5})
        *h = add_hint_hand();
    controls.setup(*this, selkora::ControlsStyle::pulsing(), [this] { _Tap_Sound(); });
    controls.make_all();
    controls.apply_sound_state();

    // Step, tool, carried, drag; tray and target points; finger marker offset. The
    // towel (step 6) has no target: the wipe test decides.
    set_tools({
        {1, Tool_1, Tool_1, &Drag_1, {97, 144}, {296, 706}, {}, {10, 70}},
        {2, Tool_1, Tool_1, &Drag_2, {97, 144}, {457, 702}, {}, {10, 70}},
        {3, Tool_2, Tool_2, &Drag_3, {214, 97}, {425, 443}, {}, {-10, 30}},
        {4, Tool_2, Tool_2, &Drag_4, {214, 97}, {308, 445}, {}, {-10, 30}},
        {5, Tool_2, Tool_2, &Drag_5, {214, 97}, {326, 360}, {}, {-10, 30}},
        {6, Tool_3, Towel, &Drag_6, {359, 78}, {10000, 10000}, {}, {0, 0}},
        {7, Tool_4, Tool_4, &Drag_7, {521, 74}, {377, 732}, {}, {0, 30}},
        {8, Tool_5, Stick, &Drag_8, {678, 93}, {383, 368}, {}, {0, 30}},
    });
    return true;
}


// The `selkora::` prefix is required: without it the name would find this member, which takes no
// arguments.
eng::ActionPtr Phase_4::tool_pulse() const { return selkora::tool_pulse(sx, sy, 1.3, 1.0f, 1.0f); }

// Builds eleven steps of 0.5 s, 5.5 s in all. The first holds the scale at 0, i = 3 reaches 0.3 of
// full size and i = 10 reaches all of it. Dividing by 10.0 matters, since integer division would
// give 0 for each i below 10.
eng::ActionPtr Phase_4::growth() const {
    std::vector<eng::ActionPtr> steps;
    for (int i = 0; i <= 10; ++i) steps.push_back(scale_to(0.5f, times(i / 10.0, sx), times(i / 10.0, sy)));
    return sequence(std::move(steps));
}

void Phase_4::tool_end(float x, float y) { End_particles = burst("Phase4_Tool End.plist", x, y); }

bool Phase_4::touch_began(const eng::Touch& t) {
    controls.touch_began(t);
    const int step = Tool_step;
    // Step 0 means an animation is playing, so the touch ends here until a callback opens a step.
    // The range test comes first so that `pick_up` is not asked about a step outside the table.
    if (step < 1 || step > kSteps || !pick_up(step, t)) return true;
    _Tap_Sound();
    if (step == 1) hint(Tool_1->position(), dp(284, 696), -1, Hand_hint_1);
    // Replaces the loop `_Tool3_complete` started.
    if (step == 7) hint(Tool_4->position(), dp(379, 728), -1, Hand_hint_1);
    return true;
}

void Phase_4::carry(int step, const eng::Touch& t) {
    CareLevel::carry(step, t);
    switch (step) {
    case 1:
    case 2: Tool_1->set_local_z(1); break;
    case 3:
    case 4:
    case 5:
        Tool_2->stop_all_actions();
        Tool_2->set_local_z(1);
        break;
    case 6:
        Tool_3->set_visible(false);
        Towel->set_visible(true);
        Tool_3->stop_all_actions();
        Towel->set_local_z(2);
        // The wipe is tested a second from now against the place the towel has by then, not the
        // place it has at this call.
        SELKORA_AFTER(1.0, _fin_remove);
        break;
    case 7:
        Tool_4->stop_all_actions();
        Tool_4->set_local_z(5);
        break;
    case 8:
        Stick->set_visible(true);
        Stick->set_local_z(5);
        Tool_5->stop_all_actions();
        break;
    }
}

// The towel has no drop: it wipes while it moves.
bool Phase_4::on_target(int step, const eng::Touch& t) { return step != 6 && CareLevel::on_target(step, t); }

// Starts the animation of the finished step and schedules the callback that follows it. Setting
// `Tool_step` to 0 keeps `touch_began` from picking up a tool in the meantime.
void Phase_4::dropped(int step) {
    switch (step) {
    case 1:
        stop_hint(Hand_hint_1);
        Tool_1->run_action(rotate_to(1, -90));
        Shampoo_foam_1->set_position(dp(285, 661));
        Tool_1->set_position(dp(350, 690));
        Shampoo_foam_1->run_action(growth());
        // Runs beside the tilt above, which is over after 1 s. The foam needs 5.5 s, so at 6 s it
        // is full grown, the bottle turns upright and `_Bottle_back` takes over.
        Tool_1->run_action(sequence(delay(6), rotate_to(0.1f, 0)));
        SELKORA_AFTER(6.0, _Bottle_back);
        Tool_step = 0;
        break;
    case 2:
        stop_hint(Hand_hint_2);
        Tool_1->run_action(rotate_to(0.2f, -90));
        Shampoo_foam_2->set_position(dp(460, 702));
        Tool_1->set_position(dp(530, 695));
        Shampoo_foam_2->run_action(growth());
        Tool_1->run_action(sequence(delay(6), rotate_to(0.1f, 0)));
        SELKORA_AFTER(6.0, _Bottle_back1);
        Tool_step = 0;
        break;
    case 3:
    case 4:
    case 5: {
        // Maps steps 3 to 5 to indices 0 to 2. Step 4 gives i = 1: `Hand_hint_4` stops, tool 2
        // works at (299, 450), `Foam_2` grows and `_star_back1` follows. The three tables and
        // `kFoamWork` must keep the same order.
        const int i = step - 3;
        eng::Sprite* hands[3] = {Hand_hint_3, Hand_hint_4, Hand_hint_5};
        eng::Sprite* foams[3] = {Foam_1, Foam_2, Foam_3};
        const selkora::NamedCallback<Phase_4> backs[3] = {SELKORA_CALLBACK(Phase_4, _star_back),
                                                          SELKORA_CALLBACK(Phase_4, _star_back1),
                                                          SELKORA_CALLBACK(Phase_4, _star_back2)};
        stop_hint(hands[i]);
        Tool_2->set_position(dp(kFoamWork[i].x, kFoamWork[i].y));
        Tool_2->run_action(tool_pulse());
        foams[i]->run_action(growth());
        // The callback is picked at run time, so its name and function come from the table instead
        // of being written into `SELKORA_AFTER`.
        after(backs[i].name, 5.0, backs[i].fn);
        Tool_step = 0;
        break;
    }
    case 7:
        stop_hint(Hand_hint_1);
        // The four moves take 1 + 2 + 1 + 1 = 5 s, which is the delay before `_hair_change`;
        // change one and the other must follow.
        Tool_4->run_action(sequence(move_to(1, dp(508, 618)), move_to(2, dp(449, 735)), move_to(1, dp(310, 681)),
                                    move_to(1, dp(383, 733))));
        SELKORA_AFTER(5.0, _hair_change);
        Tool_step = 0;
        break;
    case 8:
        stop_hint(Hand_hint_1);
        Stick->set_position(dp(381, 330));
        // One second of waiting and one of shrinking end just as `_Stick_back` removes the stick.
        Red_drops->run_action(sequence(delay(1), scale_to(1, 0, 0)));
        // Tool_step stays 8: the level ends through `_Stick_back`.
        SELKORA_AFTER(2.0, _Stick_back);
        break;
    }
}

void Phase_4::released(int step) {
    switch (step) {
    case 1:
        CareLevel::released(step);
        stop_hint(Hand_hint_1);
        break;
    case 6:
        Tool_3->set_visible(true);
        Towel->set_visible(false);
        break;
    case 7:
        stop_hint(Hand_hint_1);
        CareLevel::released(step);
        break;
    case 8: Stick->set_visible(false); break;
    default: CareLevel::released(step); break;
    }
}

// The hand each step's own hint uses, so two hands never point at once.
eng::Sprite* Phase_4::help_hand() const {
    switch (Tool_step) {
    case 2: return Hand_hint_2;
    case 3: return Hand_hint_3;
    case 4: return Hand_hint_4;
    case 5: return Hand_hint_5;
    default: return Hand_hint_1;
    }
}

// The towel has no target: the hand goes to the first foam still there.
bool Phase_4::help_path(eng::Vec2& from, eng::Vec2& to) const {
    if (Tool_step != 6) return CareLevel::help_path(from, to);
    // The order decides which foam is shown first: if `Wiped_1` and `Wiped_2` are set and
    // `Wiped_3` is not, the hand goes to `Foam_1`.
    const std::pair<int, eng::Sprite*> foams[5] = {
        {Wiped_1, Shampoo_foam_1}, {Wiped_2, Shampoo_foam_2}, {Wiped_3, Foam_1}, {Wiped_4, Foam_2}, {Wiped_5, Foam_3}};
    for (const auto& [wiped, foam] : foams) {
        if (wiped) continue;
        // During a drag the tray sprite is hidden, so the path starts at the towel instead.
        from = (Drag_6 ? Towel : Tool_3)->position();
        to = foam->position();
        return true;
    }
    // With all five wiped there is nothing left to point at, and `to` stays unset.
    return false;
}

void Phase_4::_Tap_Sound() { selkora::play_sound("Button.mp3"); }
void Phase_4::_Tool_Done_Sound() { selkora::play_sound("Dress.mp3"); }

// Opens step 2 with the same bottle: it goes back to the tray, the first hand stops and the second
// shows the other shampoo spot.
void Phase_4::_Bottle_back() {
    tray(Tool_1, 97, 144);
    stop_hint(Hand_hint_1);
    hint(Tool_1->position(), dp(457, 696), -1, Hand_hint_2);
    step_to(2);
}

// Opens no step itself, so `Tool_step` stays 0 for one more second until `_Tool1_complete` moves
// on to tool 2.
void Phase_4::_Bottle_back1() {
    tray(Tool_1, 97, 144);
    SELKORA_AFTER(1.0, _Tool1_complete);
}

void Phase_4::_Tool1_complete() {
    _Tool_Done_Sound();
    tool_end(98, 139);
    Tool_2->set_image("Phase4_Tools_Use_2.png");
    Tool_2->run_action(tool_pulse());
    step_to(3);
    hint(Tool_2->position(), dp(422, 430), -1, Hand_hint_3);
}

// Shared by the three timed callbacks `_star_back`, `_star_back1` and `_star_back2`, which differ
// in what they open next.
void Phase_4::star_back() {
    tray(Tool_2, 214, 97);
    Tool_2->stop_all_actions();
    // Stopped at any point of its pulse: back to the tray size.
    Tool_2->set_scale(sx, sy);
}

void Phase_4::_star_back() {
    star_back();
    hint(Tool_2->position(), dp(304, 442), -1, Hand_hint_4);
    step_to(4);
}

void Phase_4::_star_back1() {
    star_back();
    hint(Tool_2->position(), dp(327, 356), -1, Hand_hint_5);
    step_to(5);
}

// The last spot has no further hint to start; step 6 opens a second later in `_Tool2_complete`.
void Phase_4::_star_back2() {
    star_back();
    SELKORA_AFTER(1.0, _Tool2_complete);
}

void Phase_4::_Tool2_complete() {
    _Tool_Done_Sound();
    Tool_3->set_image("Phase4_Tools_Use_3.png");
    Tool_3->run_action(tool_pulse());
    step_to(6);
    tool_end(222, 100);
}

// A tap with the towel wipes where it lands; a wipe still waiting for the
// towel's last place is made there first, so quick taps on two spots wipe both.
void Phase_4::wipe_at(int step, const eng::Touch& t) {
    // Has to run before `carry`, because `_fin_remove` looks at the towel's current place and
    // `carry` is about to handle the new touch. Unscheduling first keeps the same wipe from
    // running a second time.
    if (is_scheduled("_fin_remove")) {
        unschedule("_fin_remove");
        _fin_remove();
    }
    carry(step, t);
}

// The wipe test: everything under the towel's last place shrinks away.
void Phase_4::_fin_remove() {
    auto shrink = [](eng::Sprite* s) { s->run_action(scale_to(1, 0, 0)); };
    // The tests are independent, so one wipe can clear several foams. A foam wiped earlier may
    // match again, which does no more than shrink it from 0 to 0.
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
    // `All_wiped` lets this branch run once. The flags stay set, so without it a later wipe test
    // would schedule `_Tool3_complete` again.
    if (Wiped_1 && Wiped_2 && Wiped_3 && Wiped_4 && Wiped_5 && All_wiped == 0) {
        All_wiped = 1;
        Towel->set_local_z(1);
        Towel->stop_all_actions();
        Tool_3->set_visible(false);
        SELKORA_AFTER(1.0, _Tool3_complete);
    }
}

void Phase_4::_Tool3_complete() {
    _Tool_Done_Sound();
    Tool_4->set_image("Phase4_Tools_Use_4.png");
    Tool_4->run_action(tool_pulse());
    step_to(7);
    tool_end(374, 93);
    hint(Tool_4->position(), dp(379, 728), -1, Hand_hint_1);
}

// The new hair picture appears as the tool finishes its path. `Tool_step` is still 0 and stays so
// until `_Tool4_complete` opens step 8 a second later.
void Phase_4::_hair_change() {
    Hair->set_image("Phase4_Use_hair.png");
    Tool_4->set_position(dp(510, 99));
    SELKORA_AFTER(1.0, _Tool4_complete);
    stop_hint(Hand_hint_1);
    Tool_4->set_local_z(1);
}

void Phase_4::_Tool4_complete() {
    _Tool_Done_Sound();
    Tool_5->set_image("Phase4_Tools_Use_5.png");
    Tool_5->run_action(tool_pulse());
    step_to(8);
    tool_end(515, 91);
    hint(Tool_5->position(), dp(382, 368), -1, Hand_hint_1);
}

void Phase_4::_Stick_back() {
    Stick->set_visible(false);
    Stick->set_local_z(1);
    SELKORA_AFTER(1.0, _Tool5_complete);
}

// Nothing is left to open, so the closing particles get 3 s on screen before the level is reported
// complete.
void Phase_4::_Tool5_complete() {
    _Tool_Done_Sound();
    tool_end(679, 93);
    Done_particles = add_particles_centred("Phase 5_Done.plist");
    SELKORA_AFTER(3.0, _Level_complete);
}

void Phase_4::_Level_complete() { selkora::level_complete(4); }
