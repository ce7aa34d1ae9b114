/*
 * Draws the animated main menu and answers touches on its buttons and on a held press in the top
 * left corner. The layout step places the sprites and starts their endless or one-time motions,
 * with the title words and buttons waiting off screen to slide in. Play and the corner hold both
 * work through delayed callbacks, one opening the level select and the other pushing the settings
 * gate. The finger holding the corner is kept by id, and the began, moved, ended and cancelled
 * handlers share that id to start or call off the hold.
 */
#include "game/menus/HelloWorld.h"

#include "engine/core/log.h"
#include "engine/core/particles.h"
#include "game/menus/Grown_ups_corner.h"
#include "game/shell/bridge.h"
#include "game/shell/globals.h"
#include "game/shell/navigation.h"
#include "game/shell/sound.h"

using namespace eng::act;

bool HelloWorld::init() {
    if (!eng::Layer::init()) return false;
    selkora::show_banner_ad();
    read_frame();

    Background = add_sprite_centred("Mainscreen_bg.png");
    Water_particles = add_particles_centred("WaterPartical.plist", 10);
    Home_particles = add_particles_centred("HomeScreen.plist");
    Bubbles = add_particles_centred("Bubbles.plist");
    Character = add_sprite("Mainscreen_char.png", 384, 512);
    // Starts 1000 design points right of its resting x, 474, and the waits of 0.5, 1.0 and 1.5 s
    // bring the three title words in one after another.
    Title_1 = add_sprite("Mainscreen_Quillon.png", 1474, 830);
    slide_in(Title_1, 0.5f, 474, 830);
    Title_2 = add_sprite("baby_Txt.png", 1506, 695);
    slide_in(Title_2, 1.0f, 506, 695);
    Title_3 = add_sprite("Tavrin_txt.png", 1514, 574);
    slide_in(Title_3, 1.5f, 514, 574);
    Close_eye_1 = add_sprite_scaled("Phase2_close_eye.png", 180, 434, 0.9, 0.9);
    Close_eye_1->run_action(repeat_forever(blink(3.0f, 2)));
    Close_eye_2 = add_sprite_scaled("Phase5_close_eye.png", 117, 421, 0.7, 0.7);
    Close_eye_2->run_action(repeat_forever(blink(3.5f, 2)));
    Middle_grass = add_sprite("middle_grass.png", 530, 117);
    rock(Middle_grass, 2.0f, 2, -2);
    Small_grass = add_sprite("small_grass.png", 45, 87);
    rock(Small_grass, 2.0f, -2, 2);
    Right_grass = add_sprite("right_grass.png", 639, 230);
    rock(Right_grass, 2.5f, -1, 2);
    Play_button = add_sprite("play.png", 1580, 323);
    // The pulse changes the scale and the slide changes the position, so the two can run side by
    // side on one sprite.
    Play_button->run_action(selkora::button_pulse(sx, sy));
    slide_in(Play_button, 4.0f, 580, 323);
    Sound_button = add_sprite("sound.png", 691, -68);
    wobble(Sound_button);
    slide_in(Sound_button, 2.0f, 691, 68);
    More_button = add_sprite("more.png", 1577, 180);
    wobble(More_button);
    slide_in(More_button, 2.5f, 577, 180);
    Fish = add_sprite("fish_1.png", 1577, 650);
    Fish->set_flipped_x(true);
    move_through(Fish, {{658, 758}, {558, 758}, {438, 758}, {338, 758}, {238, 758}});

    selkora::apply_sound_state(Sound_button, "sound.png", "mute.png");
    return true;
}

// The slide itself takes 1 s after the wait, so Play, with a wait of 4 s, is in place 5 s after
// the menu starts.
void HelloWorld::slide_in(eng::Sprite* s, float wait, float x, float y) {
    s->run_action(sequence(delay(wait), ease_back_out(move_to(1.0f, dp(x, y)))));
}

void HelloWorld::wobble(eng::Sprite* s) {
    s->run_action(repeat_forever(sequence(rotate_to(1.0f, -2), rotate_to(1.0f, 2))));
}

void HelloWorld::rock(eng::Sprite* s, float seconds, float a, float b) {
    s->run_action(repeat_forever(sequence(rotate_to(seconds, a), rotate_to(seconds, b))));
}

// One second of rest, then one second per point, whatever the distance: five points take 6 s.
void HelloWorld::move_through(eng::Sprite* s, std::initializer_list<eng::Vec2> points) {
    std::vector<eng::ActionPtr> steps;
    steps.push_back(delay(1.0f));
    for (eng::Vec2 p : points) steps.push_back(move_to(1.0f, dp(p.x, p.y)));
    s->run_action(sequence(std::move(steps)));
}

bool HelloWorld::touch_began(const eng::Touch& t) {
    // Play_clicked is never set back, so a second press can't schedule the level select again.
    if (Play_clicked == 0 && press(Play_button, t)) {
        Play_clicked = 1;
        Play_Method();
        Play_button->set_color({255, 0, 255});
    }
    if (press(Sound_button, t)) Sound_Method();
    if (press(More_button, t)) More_Method();
    // Nothing is drawn there and nothing else answers there: a child's tap
    // or a resting hand lets go well before the time is up.
    if (Corner_touch < 0 && in_corner(t)) {
        // Remembering the id makes a second finger in the corner neither restart the hold nor end
        // it.
        Corner_touch = t.id;
        SELKORA_AFTER(kCornerHold, _Grown_ups_corner);
    }
    return true;
}

// The y axis points up, so the corner is everything left of x 120 and above the design height less
// 120, edges included.
bool HelloWorld::in_corner(const eng::Touch& t) const {
    const eng::Vec2 c = dp(kCornerSize, selkora::kDesignH - kCornerSize);
    return t.location.x <= c.x && t.location.y >= c.y;
}

// Another finger's release is ignored. The string must stay the name of the method scheduled in
// touch_began, or the hold is not called off.
void HelloWorld::let_go_corner(const eng::Touch& t) {
    if (t.id != Corner_touch) return;
    Corner_touch = -1;
    unschedule("_Grown_ups_corner");
}

// Sliding out ends the hold for good: coming back without lifting does not start it again, as only
// touch_began does that.
void HelloWorld::touch_moved(const eng::Touch& t) {
    if (t.id == Corner_touch && !in_corner(t)) let_go_corner(t);
}

void HelloWorld::touch_ended(const eng::Touch& t) {
    let_go_corner(t);
    eng::log("Width=%f  Height=%f", t.location.x, t.location.y);
}

void HelloWorld::touch_cancelled(const eng::Touch& t) { let_go_corner(t); }

void HelloWorld::_Grown_ups_corner() {
    // Cleared before the push because this menu stays underneath, and a corner still marked as
    // held would refuse the next press.
    Corner_touch = -1;
    eng::Director::get().push_scene(Grown_ups_corner::create_scene());
}

void HelloWorld::Tap_sound() { selkora::play_sound("Button.mp3"); }

void HelloWorld::Play_Method() {
    Tap_sound();
    Play_button->run_action(selkora::press_squash(sx, sy));
    Fish->set_flipped_x(false);
    // A 1 s rest and four 1 s moves end just as the 5 s delay below runs out, so a change to the
    // points needs a matching delay.
    move_through(Fish, {{362, 660}, {390, 578}, {529, 487}, {572, 390}});
    SELKORA_AFTER(5.0, _Level_Screen);
}

void HelloWorld::Sound_Method() {
    selkora::toggle_sound(Sound_button, "sound.png", "mute.png", true);
    Sound_button->run_action(selkora::press_squash(sx, sy));
}

void HelloWorld::More_Method() {
    selkora::show_fullscreen_ad_cb();
    More_button->run_action(selkora::press_squash(sx, sy));
}

void HelloWorld::_Level_Screen() { selkora::open_level_select(); }
