/*
 * Runs a dress-up screen with four panels of items, and after it a mode for changing the
 * background. init() builds every sprite up front, with the items scaled to nothing. A touch on a
 * panel button raises that panel's flag, and _panelMethod() turns the flag into scale actions that
 * open one row and shrink the others; a touch on an item changes the picture of the sprite it
 * dresses. The next button shares a post until the stored "Tweet" flag is set, and from then on it
 * enters background mode.
 */
#include "game/dressup/Phase_6.h"

#include <cstdio>
#include <string>

#include "engine/core/log.h"
#include "game/shell/bridge.h"
#include "game/shell/globals.h"

using namespace eng::act;

namespace {
// One row of choices. xs needs at least count entries, since init() reads xs[n - 1] for items 1 to
// count.
struct Panel {
    const char* item_image;    // printf pattern, items 1..count
    const char* target_image;  // what item N puts on its target sprite
    int count;
    const float* xs;
};
constexpr float kMomDressX[6] = {90, 215, 335, 450, 570, 690};
constexpr float kRowX[5] = {110, 230, 350, 465, 585};
constexpr float kItemY = 110;
// The row's index is the panel number p used throughout: items() and the button, flag and target
// arrays in touch_began() must keep this same order, or a button would open another panel's row.
const Panel kPanelTable[Phase_6::kPanels] = {
    {"Use_Mom_dressup_%d.png", "Use_dressup_%d.png", 6, kMomDressX},
    {"Panel_Hair_%d.png", "Use_hair_%d.png", 5, kRowX},
    {"Baby_panel_dress_%d.png", "Baby_dress_Use_%d.png", 5, kRowX},
    {"Baby_panel_toy_%d.png", "Baby_Use_Toy_%d.png", 5, kRowX},
};
const char* const kShareTitle = "Selkora #Vantorio #Selkora #Selkoragame #babygame";

// The pattern must hold exactly one %d: "Use_hair_%d.png" with 3 gives "Use_hair_3.png". A result
// over 63 characters would be cut short.
std::string numbered(const char* pattern, int n) {
    char buf[64];
    std::snprintf(buf, sizeof buf, pattern, n);
    return buf;
}
}  // namespace

bool Phase_6::init() {
    if (!eng::Layer::init()) return false;
    read_frame();
    schedule_update([this](double dt_sec) { update(dt_sec); });
    Bg_index = 1;

    Share_image = add_sprite_centred("Share in Twitter.png");
    Background = add_sprite_centred("Phase6_bg.png");
    Mother = add_sprite("Phase6_Mom_char.png", 384, 512);
    controls.setup(*this, selkora::ControlsStyle::pulsing().sound_at({70, 742}), [this] { _Tap_sound(); });
    controls.make_home();
    controls.make_level();
    Mom_close_eye = add_sprite("Phase6_Mom_close_eye.png", 384, 512);
    Mom_close_eye->run_action(repeat_forever(blink(3.0f, 2)));
    Mom_dress = add_sprite("Use_dressup_1.png", 384, 512);
    Mom_hair = add_sprite("Phase6_Mom_hair.png", 384, 512);
    Baby = add_sprite("Phase6_Baby_char.png", 384, 512);
    Baby_close_eye = add_sprite("Phase6_Baby_close_eye.png", 384, 512);
    Baby_close_eye->run_action(repeat_forever(blink(3.0f, 2)));
    Baby_smile = add_sprite("Phase6_Baby_smile_lips.png", 384, 512);
    Baby_pinchi = add_sprite("Phase6_Baby_pinchi.png", 384, 512);
    Baby_dress = add_sprite("Default_baby_dress.png", 384, 512);
    Baby_toy = add_sprite("Baby_default_toy.png", 384, 512);
    Mom_dress_btn = add_sprite("mom_drees_1.png", 200, 735);
    Mom_hair_btn = add_sprite("mom_hair_2.png", 248, 852);
    Baby_dress_btn = add_sprite("baby_drees_3.png", 529, 852);
    Baby_toy_btn = add_sprite("baby_toy_4.png", 570, 735);
    // Parked far off the screen until enter_background_mode() brings it in.
    Background_btn = add_sprite("Background_Btn.png", 10000, 736);
    for (int p = 0; p < kPanels; ++p) {
        for (int n = 1; n <= kPanelTable[p].count; ++n) {
            eng::Sprite* item = add_sprite(numbered(kPanelTable[p].item_image, n), kPanelTable[p].xs[n - 1], kItemY);
            // Starts at zero size, so a panel shows nothing until open_panel() scales its items
            // up.
            item->set_scale(0, 0);
            items(p).push_back(item);
        }
    }
    controls.make_sound();
    Next_btn = add_sprite("Next_Btn.png", 680, 741);
    Lock = add_sprite_scaled("lock.png", 677, 725, 0.3, 0.3);
    controls.apply_sound_state();
    return true;
}

// Returned by reference, so that init() fills the member vectors themselves. p is not checked and
// must be from 0 to kPanels - 1.
std::vector<eng::Sprite*>& Phase_6::items(int p) {
    std::vector<eng::Sprite*>* all[] = {&Mom_dress_items, &Mom_hair_items, &Baby_dress_items, &Baby_toy_items};
    return *all[p];
}

// Reads the stored flag again at each update, so the lock disappears while the screen is open,
// without a reload, once the flag becomes true.
void Phase_6::update(double) {
    is_next = eng::Director::get().store().get_bool("Tweet");
    if (is_next) {
        Lock->set_visible(false);
        eng::log("lock1 is open");
    }
    eng::log("Lock is Close");
}

// Neither stops what runs on the items: the later-started scale decides.
void Phase_6::open_panel(std::vector<eng::Sprite*>& row) {
    for (eng::Sprite* s : row) s->run_action(scale_to(1, sx, sy));
}
void Phase_6::close_panel(std::vector<eng::Sprite*>& row) {
    for (eng::Sprite* s : row) s->run_action(scale_to(1, 0, 0));
}

void Phase_6::_Mom_dress_in() { open_panel(Mom_dress_items); }
void Phase_6::_Mom_dress_out() { close_panel(Mom_dress_items); }
void Phase_6::_Mom_hair_in() { open_panel(Mom_hair_items); }
void Phase_6::_Mom_hair_out() { close_panel(Mom_hair_items); }
void Phase_6::_Baby_dress_in() { open_panel(Baby_dress_items); }
void Phase_6::_Baby_dress_out() { close_panel(Baby_dress_items); }
void Phase_6::_Baby_Toy_in() { open_panel(Baby_toy_items); }
void Phase_6::_baby_Toy_out() { close_panel(Baby_toy_items); }

// All four rows lie at the same height and nearly the same x positions, so opening one has to
// close the other three. With only Panel_touch_2 set, the hair items grow to sx, sy over one
// second while the dress, toy and baby dress items shrink to 0. The blocks are independent tests,
// not a chain: each flag that is set starts its own actions.
void Phase_6::_panelMethod() {
    if (Panel_touch_1) {
        _Tap_sound();
        _Mom_dress_in();
        _Mom_hair_out();
        _baby_Toy_out();
        _Baby_dress_out();
    }
    if (Panel_touch_2) {
        _Tap_sound();
        _Mom_hair_in();
        _Mom_dress_out();
        _baby_Toy_out();
        _Baby_dress_out();
    }
    if (Panel_touch_3) {
        _Tap_sound();
        _Baby_dress_in();
        _Mom_dress_out();
        _Mom_hair_out();
        _baby_Toy_out();
    }
    if (Panel_touch_4) {
        _Tap_sound();
        _Baby_Toy_in();
        _Mom_dress_out();
        _Mom_hair_out();
        _Baby_dress_out();
    }
}

// Clears the dressing controls away by moving them off the screen. The sprites are not removed,
// because touch_began() goes on testing the same pointers. The background button takes the place
// the next button leaves, and Bg_mode lets touch_began() respond to it.
void Phase_6::enter_background_mode() {
    Lock->set_visible(false);
    controls.sound->set_position(dp(10000, 10000));
    Next_btn->set_position(dp(10000, 10000));
    Lock->set_position(dp(1000000, 10000));
    Background_btn->set_position(dp(680, 740));
    for (eng::Sprite* b : {Mom_dress_btn, Mom_hair_btn, Baby_dress_btn, Baby_toy_btn}) b->set_position(dp(10000, 10000));
    _Mom_dress_out();
    _Mom_hair_out();
    _Baby_dress_out();
    _baby_Toy_out();
    Bg_mode = 1;
}

bool Phase_6::touch_began(const eng::Touch& t) {
    if (press(Next_btn, t)) {
        // Read afresh here, so the choice between sharing and moving on rests on the stored value
        // at the moment of the press.
        is_next = eng::Director::get().store().get_bool("Tweet");
        if (!is_next) {
            selkora::tweet(std::string(kShareTitle) + " " + selkora::bridge_settings().store_link, kShareTitle,
                           "Share in Twitter.png");
            eng::log("Go to Tweet Share");
        } else {
            enter_background_mode();
        }
    }
    if (Bg_mode == 1 && press(Background_btn, t)) {
        Bg_index += 1;
        // Keeps the index within 1 to 4: from the initial 1, presses show pictures 2, 3, 4, then 1
        // again.
        if (Bg_index == 5) Bg_index = 1;
        Background->set_image(numbered("Use_Bg_%d.png", Bg_index));
    }
    controls.touch_began(t);
    eng::Sprite* buttons[kPanels] = {Mom_dress_btn, Mom_hair_btn, Baby_dress_btn, Baby_toy_btn};
    bool* flags[kPanels] = {&Panel_touch_1, &Panel_touch_2, &Panel_touch_3, &Panel_touch_4};
    for (int p = 0; p < kPanels; ++p) {
        // Tests every button without stopping at the first hit. The flag has to be set before
        // _panelMethod() runs, as that method takes no argument and acts on the flags alone.
        if (!press(buttons[p], t)) continue;
        *flags[p] = true;
        _Tap_sound();
        _panelMethod();
        if (p == 1) eng::log("lock is open");
    }
    eng::Sprite* targets[kPanels] = {Mom_dress, Mom_hair, Baby_dress, Baby_toy};
    for (int p = 0; p < kPanels; ++p) {
        for (size_t n = 0; n < items(p).size(); ++n) {
            if (!press(items(p)[n], t)) continue;
            // The vector counts from 0 and the pictures from 1: the third hair item has n = 2 and
            // puts "Use_hair_3.png" on Mom_hair.
            targets[p]->set_image(numbered(kPanelTable[p].target_image, int(n) + 1));
            // A choice closes its own panel; the panel button has to be pressed again for another
            // try.
            close_panel(items(p));
            _Tap_sound1();
        }
    }
    // Accepts the touch even when it hit nothing, so that its end or cancellation is delivered
    // here and clears the flags.
    return true;
}

void Phase_6::touch_ended(const eng::Touch& t) {
    eng::log("Width==%f Height== %f", t.location.x, t.location.y);
    clear_panel_touches();
}

// Left set, the next panel button would open this panel too.
void Phase_6::touch_cancelled(const eng::Touch&) { clear_panel_touches(); }

// Touches that end and touches that are cancelled both come through here, leaving no panel
// selected for the next one.
void Phase_6::clear_panel_touches() { Panel_touch_1 = Panel_touch_2 = Panel_touch_3 = Panel_touch_4 = false; }

void Phase_6::_Tap_sound() { selkora::play_sound("Button.mp3"); }
void Phase_6::_Tap_sound1() { selkora::play_sound("Dress.mp3"); }
