/*
 * Shows the level select, with badges opened according to the global Level, and turns a touch on
 * an open badge into a change of scene. The layout first puts every badge but the first in its
 * locked state, then show_progress opens more of them and sends the fish on its way. A badge's
 * opacity doubles as its lock, so the touch handler needs no other record of which levels are
 * open.
 */
#include "game/menus/Level_screen.h"

#include <string>

#include "engine/core/log.h"
#include "engine/core/particles.h"
#include "game/shell/bridge.h"
#include "game/shell/globals.h"
#include "game/shell/navigation.h"

using namespace eng::act;

namespace {
// For level 3 the open badge is Level_No_3.png and the locked one Level_No_H_3.png.
std::string open_image(int n) { return "Level_No_" + std::to_string(n) + ".png"; }
std::string locked_image(int n) { return "Level_No_H_" + std::to_string(n) + ".png"; }
}  // namespace

bool Level_screen::init() {
    if (!eng::Layer::init()) return false;
    selkora::show_fullscreen_ad_am();
    read_frame();

    Background = add_sprite_centred("Levelscreen_bg.png");
    Home_particles = add_particles_centred("HomeScreen.plist");
    const auto& all = selkora::levels();
    for (int i = 0; i < kLevels; ++i)
        Level_picture[i] = add_sprite("Levelscreen_Level_" + std::to_string(i + 1) + ".png", all[i].picture_x,
                                      all[i].picture_y);
    for (int i = 0; i < kLevels; ++i) {
        Badge[i] = add_sprite(i == 0 ? open_image(1) : locked_image(i + 1), all[i].badge_x, all[i].badge_y);
        if (i == 0) Badge[i]->run_action(selkora::pulse(sx, sy, 1.2, 1.0f, 1.0f));
        else Badge[i]->set_opacity(kLocked);
    }
    Fish = add_sprite("fish_1.png", 272, -43);
    // Both actions run together: the fish rises into view for 1 s while its two frames keep
    // alternating.
    Fish->run_action(move_to(1.0f, dp(272, 43)));
    Fish->run_action(repeat_forever(animate({"fish_2.png", "fish_1.png"}, 1.0f)));

    show_progress();
    return true;
}

void Level_screen::show_progress() {
    // Any other value (0 on a first run) keeps the build state: only level 1 open.
    if (Level < 1 || Level > kLevels - 1) return;
    // Level counts the levels behind the player. With 2, badges 1 and 2 stop pulsing and look
    // open, and Badge[2], which is level 3, pulses as the next one. The check above keeps Badge[L]
    // inside the array.
    const int L = Level;
    for (int n = 1; n <= L; ++n) {
        Badge[n - 1]->stop_all_actions();
        Badge[n - 1]->set_image(open_image(n));
    }
    Badge[L]->set_image(open_image(L + 1));
    Badge[L]->run_action(selkora::pulse(sx, sy, 1.2, 1.0f, 1.0f));
    // Starts at 2 because init never dims badge 1. This opacity is what makes a badge answer
    // touches, so the open image alone would not be enough.
    for (int n = 2; n <= L + 1; ++n) Badge[n - 1]->set_opacity(kOpen);

    switch (L) {
    case 1:
        eng::log("go to in level no 2");
        Fish->set_position(dp(272, 43));
        Fish->run_action(sequence(delay(1), move_to(1, dp(445, 117)), rotate_to(1, -90),
                                  move_to(1, dp(335, 268)), rotate_to(1, 0)));
        break;
    case 2:
        eng::log("Go to in level no 3");
        // The 1 s delay lets the rise started in init finish, so the swim sets off from (272, 43).
        Fish->run_action(sequence(delay(1), rotate_to(1, -30), move_to(1, dp(440, 327)),
                                  move_to(1, dp(565, 410)), rotate_to(1, -120), move_to(1, dp(455, 537)),
                                  rotate_to(1, 0)));
        break;
    case 3:
        eng::log("Go to in level no 4");
        Fish->set_flipped_x(true);
        Fish->run_action(sequence(delay(1), move_to(1, dp(330, 490))));
        break;
    case 4:
        eng::log("Go to Level no 5");
        eng::log("Get More then 10 Rewords......");
        Fish->run_action(repeat_forever(move_to(2, dp(246, 776))));
        break;
    case 5:
        eng::log("Go into level no 6");
        Fish->run_action(repeat_forever(sequence(rotate_to(1, 0), move_to(2, dp(460, 742)))));
        break;
    }
}

bool Level_screen::touch_began(const eng::Touch& t) {
    // Level 1 skips the opacity test, and any other badge must be at exactly kOpen, so fading a
    // badge would also lock it.
    for (int n = 1; n <= kLevels; ++n) {
        eng::Sprite* b = Badge[n - 1];
        // A locked badge is hit but ignored.
        if ((n == 1 || b->opacity() == kOpen) && press_to_leave(b, t)) open_level(n);
    }
    return true;
}

void Level_screen::open_level(int n) {
    _Tap_sound();
    Badge[n - 1]->run_action(selkora::press_squash(sx, sy));
    // The namespace is needed: a bare open_level would call this method again without end.
    selkora::open_level(n);
}

void Level_screen::touch_ended(const eng::Touch& t) {
    eng::log("Width=%f  Height=%f", t.location.x, t.location.y);
}

void Level_screen::_Tap_sound() { selkora::play_sound("Button.mp3"); }
