#pragma once
// Level 5: bedtime. A milk bottle, a toy from the toy panel, a third tool,
// a cool towel, and the lamp that brings the night.
#include "game/levels/care_level.h"

class Phase_5 : public selkora::CareLevel {
public:
    static constexpr int kToys = 4;
    static std::unique_ptr<eng::Scene> create_scene() { return selkora::create_scene<Phase_5>(); }
    bool init() override;
    bool touch_began(const eng::Touch& t) override;

    void _Tap_sound();
    void _Tool_sound();

    void _Toy_in();
    void _Toy_out();
    void _Bottle_down();
    void _tool1_comp();
    void _tool2_comp();
    void _tool3_comp();
    void _tool4_comp();
    void _tool5_comp();

    bool Drag_1 = false, Drag_3 = false, Drag_4 = false;

    eng::Sprite* Background = nullptr;
    eng::ParticleSystem* Level_particles = nullptr;
    eng::Sprite* Bed = nullptr;
    eng::Sprite* Mother = nullptr;
    eng::Sprite* Close_eye = nullptr;
    eng::Sprite* Smile = nullptr;
    eng::Sprite* Pinch = nullptr;
    eng::Sprite* Table = nullptr;
    eng::Sprite* Tool_1 = nullptr;
    eng::Sprite* Tool_2 = nullptr;
    eng::Sprite* Tool_3 = nullptr;
    eng::Sprite* Tool_4 = nullptr;
    eng::Sprite* Towel = nullptr;
    eng::Sprite* Tool_5 = nullptr;
    eng::Sprite* Night = nullptr;
    eng::Sprite* Toy_panel = nullptr;
    eng::Sprite* Toy_1 = nullptr;
    eng::Sprite* Toy_shown = nullptr;
    eng::Sprite* Toy_2 = nullptr;
    eng::Sprite* Toy_3 = nullptr;
    eng::Sprite* Toy_4 = nullptr;
    eng::ParticleSystem* Done_particles = nullptr;

    eng::Sprite* toy(int n) const;

private:
    bool help_path(eng::Vec2& from, eng::Vec2& to) const override;
    void carry(int n, const eng::Touch& t) override;
    bool on_target(int n, const eng::Touch& t) override;
    void dropped(int n) override;
    void released(int n) override;
    void log_end(const eng::Touch& t) override;
    // Puts the toy panel and its toys in view, or back off screen, at once.
    void place_panel(bool in);
};
