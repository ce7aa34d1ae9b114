#include "game/menus/Grown_ups_corner.h"

#include <string>

#include "engine/core/log.h"
#include "engine/core/particles.h"
#include "game/shell/progress.h"
#include "game/shell/settings.h"

using namespace eng::act;
using selkora::hit;

namespace {
// The keypad: 1 to 9 in three rows, then erase, 0 and OK.
constexpr float kKeyX[3] = {214, 384, 554};
constexpr float kKeyY[4] = {460, 345, 230, 115};
constexpr float kRowY[Grown_ups_corner::kSwitches] = {770, 630, 490, 350};
constexpr float kRestartY = 190;
const char* const kIcons[Grown_ups_corner::kSwitches] = {"Corner_icon_tap.png", "Corner_icon_help.png",
                                                         "Corner_icon_music.png", "Corner_icon_effects.png"};
const char* const kLabels[Grown_ups_corner::kSwitches] = {"Corner_label_tap.png", "Corner_label_help.png",
                                                          "Corner_label_music.png", "Corner_label_sound.png"};

std::string digit_image(int d) { return "Corner_digit_" + std::to_string(d) + ".png"; }

// A sum that changes from one opening to the next: the frame the gate opened
// on, mixed. A grown-up's press never lands on the same frame twice, and a
// replayed run asks the same sum every time.
unsigned mix(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return unsigned(x);
}
}  // namespace

bool Grown_ups_corner::init() {
    if (!eng::Layer::init()) return false;
    read_frame();
    const unsigned h = mix(eng::Director::get().frames() + 1);
    // 10..19 plus 2..9: a two-digit answer, as the share's gate on the web asks.
    First = 10 + int(h % 10);
    Second = 2 + int((h / 10) % 8);
    eng::log("Grown-ups' corner: %d + %d", First, Second);

    Background = add_sprite_centred("Corner_bg.png");
    Back_button = add_sprite("back_btn.png", 100, 950, 2);
    Lock = add_sprite_scaled("lock.png", 384, 880, 0.6, 0.6);
    Band = add_sprite("Corner_band.png", 384, 700);
    const std::string signs[6] = {digit_image(First / 10), digit_image(First % 10), "Corner_plus.png",
                                  digit_image(Second), "Corner_equals.png", "Corner_ask.png"};
    for (int i = 0; i < 6; ++i) Sum.push_back(add_sprite(signs[i], 384 + (float(i) - 2.5f) * 76, 704, 1));
    Answer = add_sprite("Corner_answer.png", 384, 570);
    for (int i = 0; i < 2; ++i) {
        Typed_shown[i] = add_sprite(digit_image(0), 350 + 68 * float(i), 574, 1);
        Typed_shown[i]->set_visible(false);
    }
    for (int d = 1; d <= 9; ++d) {
        Keys[d] = add_sprite("Corner_key.png", kKeyX[(d - 1) % 3], kKeyY[(d - 1) / 3]);
        Key_digits.push_back(add_sprite(digit_image(d), kKeyX[(d - 1) % 3], kKeyY[(d - 1) / 3] + 4, 1));
    }
    Erase_key = add_sprite("Corner_key_erase.png", kKeyX[0], kKeyY[3]);
    Keys[0] = add_sprite("Corner_key.png", kKeyX[1], kKeyY[3]);
    Key_digits.push_back(add_sprite(digit_image(0), kKeyX[1], kKeyY[3] + 4, 1));
    Ok_key = add_sprite("Corner_key_ok.png", kKeyX[2], kKeyY[3]);

    for (int n = 0; n < kSwitches; ++n) {
        Rows[n].icon = add_sprite(kIcons[n], 150, kRowY[n]);
        Rows[n].label = add_sprite(kLabels[n], 340, kRowY[n]);
        Rows[n].toggle = add_sprite("Corner_switch_off.png", 590, kRowY[n]);
    }
    Restart_icon = add_sprite("Corner_icon_restart.png", 150, kRestartY);
    Restart_label = add_sprite("Corner_label_start_over.png", 430, kRestartY);
    // Where the switches were, clear of every control of the settings: the
    // second tap of a double tap on start over, the tick or the cross lands
    // on nothing.
    Yes_button = add_sprite("Corner_yes.png", 250, 560, 1);
    No_button = add_sprite("Corner_no.png", 518, 560, 1);
    for (eng::Sprite* s : settings_sprites()) s->set_visible(false);
    return true;
}

std::vector<eng::Sprite*> Grown_ups_corner::gate_sprites() const {
    std::vector<eng::Sprite*> v = Sum;
    v.insert(v.end(), Key_digits.begin(), Key_digits.end());
    v.push_back(Lock);
    v.push_back(Band);
    v.push_back(Answer);
    v.push_back(Erase_key);
    v.push_back(Ok_key);
    for (eng::Sprite* k : Keys) v.push_back(k);
    return v;
}

std::vector<eng::Sprite*> Grown_ups_corner::settings_sprites() const {
    std::vector<eng::Sprite*> v;
    for (const Row& r : Rows) v.insert(v.end(), {r.icon, r.label, r.toggle});
    v.insert(v.end(), {Restart_icon, Restart_label, Yes_button, No_button});
    return v;
}

void Grown_ups_corner::_Tap_Sound() { selkora::play_sound("Button.mp3"); }

bool Grown_ups_corner::switched_on(int n) {
    const selkora::Settings& s = selkora::settings();
    switch (n) {
    case 0: return s.tap_to_place;
    case 1: return s.gentle_help;
    case 2: return !s.music_off;
    default: return !s.effects_off;
    }
}

// One control a touch: the hidden ones of the other half answer nothing, and
// a press always ends the handler.
bool Grown_ups_corner::touch_began(const eng::Touch& t) {
    if (Closing) return true;
    if (press_to_leave(Back_button, t)) {
        _Tap_Sound();
        close();
        return true;
    }
    if (!Open) {
        for (int d = 0; d <= 9; ++d)
            if (hit(Keys[d], t)) {
                type(d);
                return true;
            }
        if (hit(Erase_key, t)) erase();
        else if (hit(Ok_key, t)) answer();
        return true;
    }
    if (Asking_again) {
        if (hit(Yes_button, t)) {
            selkora::start_over();
            selkora::play_sound("Dress.mp3");
            Done_particles = add_particles("Tools_complete.plist", 150, kRestartY, 10);
            ask_again(false);
        } else if (hit(No_button, t)) {
            _Tap_Sound();
            ask_again(false);
        }
        return true;
    }
    for (int n = 0; n < kSwitches; ++n)
        if (hit(Rows[n].icon, t) || hit(Rows[n].label, t) || hit(Rows[n].toggle, t)) {
            flip(n);
            return true;
        }
    if (hit(Restart_icon, t) || hit(Restart_label, t)) {
        _Tap_Sound();
        ask_again(true);
    }
    return true;
}

void Grown_ups_corner::type(int digit) {
    _Tap_Sound();
    if (Typed_digits >= 2) return;
    Typed = Typed * 10 + digit;
    ++Typed_digits;
    show_typed();
}

void Grown_ups_corner::erase() {
    _Tap_Sound();
    if (Typed_digits == 0) return;
    Typed /= 10;
    --Typed_digits;
    show_typed();
}

void Grown_ups_corner::show_typed() {
    for (int i = 0; i < 2; ++i) Typed_shown[i]->set_visible(i < Typed_digits);
    if (Typed_digits >= 1) Typed_shown[0]->set_image(digit_image(Typed_digits == 1 ? Typed : Typed / 10));
    if (Typed_digits == 2) Typed_shown[1]->set_image(digit_image(Typed % 10));
    // One digit sits in the middle of the box, two side by side.
    Typed_shown[0]->set_position(dp(Typed_digits == 1 ? 384 : 350, 574));
}

// A wrong answer closes the corner: a child tapping at random gets no second
// go at the same sum.
void Grown_ups_corner::answer() {
    _Tap_Sound();
    if (Typed_digits == 2 && Typed == First + Second) {
        open_settings();
    } else {
        close();
    }
}

void Grown_ups_corner::open_settings() {
    Open = true;
    for (eng::Sprite* s : gate_sprites()) s->set_visible(false);
    for (eng::Sprite* s : Typed_shown) s->set_visible(false);
    for (eng::Sprite* s : settings_sprites()) s->set_visible(true);
    show_switches();
    ask_again(false);
    eng::log("Grown-ups' corner open");
}

void Grown_ups_corner::show_switches() {
    for (int n = 0; n < kSwitches; ++n)
        Rows[n].toggle->set_image(switched_on(n) ? "Corner_switch_on.png" : "Corner_switch_off.png");
}

void Grown_ups_corner::flip(int n) {
    const bool on = !switched_on(n);
    switch (n) {
    case 0: selkora::set_tap_to_place(on); break;
    case 1: selkora::set_gentle_help(on); break;
    case 2: selkora::set_music_off(!on); break;
    default: selkora::set_effects_off(!on); break;
    }
    // After the change, so switching the effects on is heard and off is not.
    _Tap_Sound();
    show_switches();
    Rows[n].toggle->run_action(selkora::press_squash(sx, sy));
}

void Grown_ups_corner::ask_again(bool on) {
    Asking_again = on;
    // While asking, only the tick and the cross show where the switches were.
    for (const Row& r : Rows)
        for (eng::Sprite* s : {r.icon, r.label, r.toggle}) s->set_visible(!on);
    Yes_button->set_visible(on);
    No_button->set_visible(on);
    // The start over that waits for its yes pulses.
    Restart_icon->stop_all_actions();
    Restart_icon->set_scale(sx, sy);
    if (on) Restart_icon->run_action(selkora::button_pulse(sx, sy));
}

void Grown_ups_corner::close() {
    Closing = true;
    eng::Director::get().pop_scene();
}
