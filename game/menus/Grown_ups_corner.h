#pragma once
// The grown-ups' corner, pushed over the main menu by a long press on its top
// left corner. First a gate: a sum to answer on a keypad, which a young child
// tapping at random gets right about once in a hundred tries, and a wrong
// answer closes the corner. Then the settings: tap to place, gentle help,
// music and sound effects, and a start over that asks once more.
#include <vector>

#include "game/shell/game_layer.h"

namespace eng {
class ParticleSystem;
}

class Grown_ups_corner : public selkora::GameLayer {
public:
    static std::unique_ptr<eng::Scene> create_scene() { return selkora::create_scene<Grown_ups_corner>(); }
    bool init() override;
    bool touch_began(const eng::Touch& t) override;

    void _Tap_Sound();

    // The sum asked: First + Second.
    int First = 0, Second = 0;
    // What has been typed so far (at most two digits).
    int Typed = 0, Typed_digits = 0;
    bool Open = false;        // the gate was passed: the settings show
    bool Asking_again = false;  // start over waits for its second yes
    bool Closing = false;       // asked to close: a second touch in the same frame must not close the menu too

    eng::Sprite* Background = nullptr;
    eng::Sprite* Back_button = nullptr;
    eng::Sprite* Lock = nullptr;
    eng::Sprite* Band = nullptr;
    std::vector<eng::Sprite*> Sum;        // the signs of "First + Second = ?"
    eng::Sprite* Answer = nullptr;
    eng::Sprite* Typed_shown[2] = {};
    eng::Sprite* Keys[10] = {};           // by digit
    std::vector<eng::Sprite*> Key_digits;  // the signs on the keys
    eng::Sprite* Erase_key = nullptr;
    eng::Sprite* Ok_key = nullptr;

    // The settings' rows: icon, word and switch; a press on any of them flips it.
    static constexpr int kSwitches = 4;
    struct Row {
        eng::Sprite* icon = nullptr;
        eng::Sprite* label = nullptr;
        eng::Sprite* toggle = nullptr;
    };
    Row Rows[kSwitches];
    eng::Sprite* Restart_icon = nullptr;
    eng::Sprite* Restart_label = nullptr;
    eng::Sprite* Yes_button = nullptr;
    eng::Sprite* No_button = nullptr;
    eng::ParticleSystem* Done_particles = nullptr;

    // Whether switch n (0 tap to place, 1 gentle help, 2 music, 3 effects) is on.
    static bool switched_on(int n);
    // Every gate sprite, every settings sprite.
    std::vector<eng::Sprite*> gate_sprites() const;
    std::vector<eng::Sprite*> settings_sprites() const;

private:
    void type(int digit);
    void erase();
    void answer();
    void show_typed();
    void open_settings();
    void flip(int n);
    void show_switches();
    void ask_again(bool on);
    void close();
};
