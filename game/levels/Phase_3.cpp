/*
 * Runs a care level with four tools, each opened by the finish of the one before it. `touch_began`
 * offers a touch to each tool, `carry`, `dropped` and `released` handle the drag, and a drop
 * schedules the callbacks that end in the next `step_to`. Tools 1 and 2 are dragged as the tray
 * sprites themselves, while 3 and 4 swap in a separate carried picture. The room is built by a
 * static helper so that another scene can show the same one, and the last tool replaces this scene
 * with the birth.
 */
#include "game/levels/Phase_3.h"

#include "engine/core/log.h"
#include "engine/core/particles.h"
#include "game/levels/Baby_birth.h"
#include "game/levels/level_kit.h"

using namespace eng::act;
using selkora::hit;

namespace {
// Where the four tools lie on the tray, in this level and behind the birth.
constexpr eng::Vec2 kTrays[Phase_3::kTools] = {{200, 87}, {316, 97}, {462, 69}, {569, 60}};
}  // namespace

bool Phase_3::init() {
    if (!eng::Layer::init()) return false;
    step_to(1);
    read_frame();

    // The members are passed by address because `add_room` creates the sprites and stores them
    // there. The eyes and hair are added in the callback, so they come after the mother and before
    // the tray in drawing order.
    add_room(*this, {&Background, &Chair, &Mother, &Tray, {&Tool_1, &Tool_2, &Tool_3, &Tool_4}}, [this] {
        Close_eye = add_sprite("Phase3_close_eye.png", 384, 512);
        Close_eye->run_action(repeat_forever(blink(3.0f, 2)));
        Hair = add_sprite("Phase3_hair.png", 384, 512);
    });
    // These two take the place of tools 3 and 4 during a drag and stay hidden until `carry` shows
    // them.
    Sonography = add_sprite("sonography_1.png", 1000, 100, 10);
    Sonography->set_visible(false);
    Oxygen_use = add_sprite("oxygen_use.png", 1000, 100, 10);
    Oxygen_use->set_visible(false);
    add_markers({10000, 1000, 0.5, 10}, {11000, 1000, 1, 10});
    Hand_hint = add_hint_hand();
    Bubbles = add_particles_centred("Bubbles.plist");
    controls.setup(*this, selkora::ControlsStyle::pulsing(), [this] { _Tap_sound(); });
    controls.make_sound();
    controls.make_home();
    controls.make_level();
    controls.apply_sound_state();

    // Step, tool, carried, drag; tray, target and hint points; finger marker and carried picture offsets.
    set_tools({
        {1, Tool_1, Tool_1, &Drag_1, kTrays[0], {422, 773}, {419, 771}, {0, 0}, {0, -30}},
        {2, Tool_2, Tool_2, &Drag_2, kTrays[1], {245, 375}, {239, 375}, {10, 70}, {0, 0}},
        {3, Tool_3, Sonography, &Drag_3, kTrays[2], {457, 372}, {473, 354}, {0, 0}, {100, -230}},
        {4, Tool_4, Oxygen_use, &Drag_4, kTrays[3], {419, 626}, {419, 622}, {0, 0}, {-120, -410}},
    });
    return true;
}

// Static, so it needs no `Phase_3` object: whatever it makes goes to `layer` and out through
// `parts`, whose pointers must all point at real variables. The order of the calls sets what
// covers what.
void Phase_3::add_room(selkora::GameLayer& layer, const Room& parts, const std::function<void()>& dress) {
    *parts.background = layer.add_sprite_centred("Phase3_bg.png");
    *parts.chair = layer.add_sprite("Phase3_chair.png", 384, 512);
    *parts.mother = layer.add_sprite("Phase3_char.png", 384, 512);
    // Has to hold a callable: calling an empty `std::function` throws.
    dress();
    *parts.tray = layer.add_sprite("Phase3_tray.png", 384, 512);
    // Files count from 1 and the arrays from 0, so i = 0 loads Phase3_Tool_1.png and places it at
    // `kTrays[0]`, (200, 87).
    for (int i = 0; i < kTools; ++i)
        *parts.tools[i] = layer.add_sprite("Phase3_Tool_" + std::to_string(i + 1) + ".png", kTrays[i].x, kTrays[i].y);
}


bool Phase_3::touch_began(const eng::Touch& t) {
    controls.touch_began(t);
    for (int n = 1; n <= kTools; ++n) {
        if (!pick_up(n, t)) continue;
        _Tap_sound();
        // Tool 1 gets its first hint here, on touch. Tools 3 and 4 need none, as `_tool2_Done` and
        // `_tool3_Done` have already started theirs.
        if (n <= 2) hint(tray_point(n), hint_point(n));
    }
    return true;
}

// The base class handles the drag first; the switch then lifts the sprite in hand to z 5, and
// `dropped` lowers it again. For tools 3 and 4 it also swaps the tray sprite for the carried
// picture.
void Phase_3::carry(int n, const eng::Touch& t) {
    CareLevel::carry(n, t);
    switch (n) {
    case 1: Tool_1->set_local_z(5); break;
    case 2:
        Tool_2->set_local_z(5);
        selkora::stop_hint(Hand_hint);
        break;
    case 3:
        Sonography->set_visible(true);
        Tool_3->set_visible(false);
        selkora::stop_hint(Hand_hint);
        Sonography->set_local_z(5);
        break;
    case 4:
        Oxygen_use->set_visible(true);
        Tool_4->set_visible(false);
        Oxygen_use->set_local_z(5);
        break;
    }
}

void Phase_3::dropped(int n) {
    switch (n) {
    case 1:
        Tool_1->set_local_z(1);
        selkora::stop_hint(Hand_hint);
        // The worn cap is the `Hair` sprite with a new image, so the dragged cap and the target
        // mark can be moved far off screen.
        Hair->set_image("Phase3_cap.png");
        Tool_1->set_position(dp(100000, 10000));
        Target_mark->set_position(dp(100000, 100000));
        SELKORA_AFTER(0.5, _cap_particles);
        SELKORA_AFTER(0.5, _tool1_Done);
        break;
    case 2:
        Tool_2->set_local_z(1);
        Tool_2->set_visible(false);
        Injection_3 = add_sprite("Phase3_Injection_3.png", 210, 300);
        Injection_2 = add_sprite("Phase3_Injection_2.png", 205, 280);
        Injection_1 = add_sprite("Phase3_Injection_1.png", 210, 300);
        // Starts a chain of 1.0 s here, 2.0 s in `_done_injectio` and 1.0 s in `_available`, so
        // step 3 opens about 4 s after the drop.
        SELKORA_AFTER(1.0, _done_injectio);
        break;
    case 3:
        Sonography->set_local_z(2);
        Monitor = add_sprite("machine.png", 150, 608);
        Heartbeat_1 = add_sprite("Heartbeat_1.png", 70, 630);
        Heartbeat_1->set_scale(0, 0);
        Heartbeat_1->run_action(repeat_forever(sequence(delay(1), scale_to(1, sx, sy), move_to(1, dp(110, 630)))));
        Heartbeat_2 = add_sprite("Heartbeat_2.png", 150, 630);
        Heartbeat_2->set_scale(0, 0);
        Heartbeat_2->run_action(sequence(delay(2), scale_to(1, sx, sy), move_to(1, dp(190, 630))));
        // Tool 4 opens after half a second while the monitor is still filling in: the second beat
        // needs 2 + 1 + 1 = 4 s to arrive.
        SELKORA_AFTER(0.5, _tool3_Done);
        break;
    case 4:
        Oxygen_use->set_local_z(2);
        SELKORA_AFTER(0.1, _tool4_Done);
        break;
    }
}

// Tools 1 and 2 were moved themselves, so the base class deals with them. For 3 and 4 the tray
// sprite was just hidden, and swapping visibility back is enough.
void Phase_3::released(int n) {
    switch (n) {
    case 1:
    case 2:
        CareLevel::released(n);
        selkora::stop_hint(Hand_hint);
        break;
    case 3:
        Tool_3->set_visible(true);
        Sonography->set_visible(false);
        break;
    case 4:
        Tool_4->set_visible(true);
        Oxygen_use->set_visible(false);
        break;
    }
}

void Phase_3::_Tap_sound() { selkora::play_sound("Button_press.mp3"); }
void Phase_3::_Level_comp_Sound() { selkora::play_sound("Dress.mp3"); }

void Phase_3::_cap_particles() { Cap_particles = add_particles("_cap_particles.plist", 419, 760, 10); }

void Phase_3::_tool1_Done() {
    _Level_comp_Sound();
    step_to(2);
    Tool_2->set_image("Phase3_UseTool_2.png");
    Tool_2->run_action(selkora::tool_pulse(sx, sy));
    hint(tray_point(2), hint_point(2));
}

void Phase_3::_done_injectio() {
    Injection_2->run_action(
        sequence(move_to(0.5f, dp(204, 280)), move_to(0.8f, dp(209, 299)), move_to(1.0f, dp(218, 326))));
    SELKORA_AFTER(2.0, _available);
}

void Phase_3::_available() {
    // All three parts must go together, since they form one picture of the injection.
    for (eng::Sprite* s : {Injection_2, Injection_3, Injection_1}) s->set_visible(false);
    SELKORA_AFTER(1.0, _tool2_Done);
}

void Phase_3::_tool2_Done() {
    _Level_comp_Sound();
    step_to(3);
    Tool_3->set_image("Phase3_UseTool_3.png");
    hint(tray_point(3), hint_point(3));
}

void Phase_3::_tool3_Done() {
    _Level_comp_Sound();
    step_to(4);
    Tool_4->set_image("Phase3_UseTool_4.png");
    hint(tray_point(4), hint_point(4));
}

// The scene is replaced, not pushed like a popup, so the birth scene does not come back to this
// level when it ends.
void Phase_3::_tool4_Done() { eng::Director::get().replace_scene(Baby_birth::create_scene()); }
