#pragma once
// The main menu: title words slide in, grass rocks, eyes blink, a fish swims;
// Play sends the fish off and opens the level select 5 s later.
#include "game/shell/game_layer.h"

namespace eng {
class ParticleSystem;
}

class HelloWorld : public selkora::GameLayer {
public:
    static std::unique_ptr<eng::Scene> create_scene() { return selkora::create_scene<HelloWorld>(); }
    bool init() override;
    bool touch_began(const eng::Touch& t) override;
    void touch_ended(const eng::Touch& t) override;

    void Tap_sound();
    void Play_Method();
    void Sound_Method();
    void More_Method();
    void _Level_Screen();
    // The grown-ups' corner, after a press held on the top left corner.
    void _Grown_ups_corner();
    void touch_moved(const eng::Touch& t) override;
    void touch_cancelled(const eng::Touch& t) override;

    // How long the press on the corner is held, and the corner's size in design points.
    static constexpr double kCornerHold = 2.0;
    static constexpr float kCornerSize = 120;

    eng::Sprite* Background = nullptr;
    eng::ParticleSystem* Water_particles = nullptr;
    eng::ParticleSystem* Home_particles = nullptr;
    eng::ParticleSystem* Bubbles = nullptr;
    eng::Sprite* Character = nullptr;
    eng::Sprite* Title_1 = nullptr;
    eng::Sprite* Title_2 = nullptr;
    eng::Sprite* Title_3 = nullptr;
    eng::Sprite* Close_eye_1 = nullptr;
    eng::Sprite* Close_eye_2 = nullptr;
    eng::Sprite* Middle_grass = nullptr;
    eng::Sprite* Small_grass = nullptr;
    eng::Sprite* Right_grass = nullptr;
    eng::Sprite* Play_button = nullptr;
    eng::Sprite* Sound_button = nullptr;
    eng::Sprite* More_button = nullptr;
    eng::Sprite* Fish = nullptr;
    int Play_clicked = 0;
    int Corner_touch = -1;  // the touch holding the corner, -1 for none

private:
    bool in_corner(const eng::Touch& t) const;
    void let_go_corner(const eng::Touch& t);
    // Waits, then eases in from off screen.
    void slide_in(eng::Sprite* s, float wait, float x, float y);
    void wobble(eng::Sprite* s);
    void rock(eng::Sprite* s, float seconds, float a, float b);
    void move_through(eng::Sprite* s, std::initializer_list<eng::Vec2> points);
};
