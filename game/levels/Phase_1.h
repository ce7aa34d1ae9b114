/*
 * Declares the level's tools, their drag flags and the callbacks that lead from one tool to the
 * next. The overridden carry, dropped and released give each tool its own behaviour on top of the
 * shared drag handling in CareLevel. The callbacks depend on sprites and steps set up earlier, so
 * they are meant to run in the order in which the timers start them.
 */
#pragma once
// Level 1: the mother relaxes in her chair. Headphones, drops, juice, a comb
// and a phone are dragged onto her one after another.
#include "game/levels/care_level.h"

class Phase_1 : public selkora::CareLevel {
public:
    static std::unique_ptr<eng::Scene> create_scene() { return selkora::create_scene<Phase_1>(); }
    bool init() override;
    bool touch_began(const eng::Touch& t) override;

    // Sound functions.
    void TapSound();
    void _Level_comp_sound();

    // One-shot callbacks.
    void _Headphone();
    void _Go_t2();
    void _completetool();
    void _Drops_Down();
    void _Go_t3();
    void _tool2_complete();
    void _Go_t4();
    void _tool3_complete();
    void _hair_change();
    void _Go_t5();
    void _tool4_complete();
    void _telephone();
    void _LevelComplete();
    void _mainscreen();

    // The tool table in init holds the addresses of these flags, so they must live as long as the
    // level.
    bool Drag_1 = false, Drag_2 = false, Drag_3 = false, Drag_4 = false, Drag_5 = false;
    int Drops_on = 0;
    // The fifth tap ends the drops, and the count is not reset after that.
    int Drops_taps = 0;

    eng::Sprite* Background = nullptr;
    eng::Sprite* Chair = nullptr;
    eng::Sprite* Mother = nullptr;
    eng::Sprite* Close_eye = nullptr;
    eng::Sprite* Lips = nullptr;
    eng::Sprite* Hair = nullptr;
    eng::Sprite* Table = nullptr;
    eng::Sprite* Tool_1 = nullptr;
    eng::Sprite* Use_Tool_1 = nullptr;
    eng::Sprite* Tool_2 = nullptr;
    eng::Sprite* Tool_3 = nullptr;
    eng::Sprite* Juice = nullptr;
    eng::Sprite* Tool_4 = nullptr;
    eng::Sprite* Tool_5 = nullptr;
    eng::Sprite* Use_Tool_5 = nullptr;
    eng::Sprite* Arrow = nullptr;
    eng::Sprite* Tool5_overlay = nullptr;
    // This and the sprites made during play stay null until their callback or drop creates them.
    eng::Sprite* Music_1 = nullptr;
    eng::Sprite* Music_2 = nullptr;
    eng::Sprite* Drops = nullptr;
    eng::ParticleSystem* Drops_particles = nullptr;
    eng::ParticleSystem* End_particles = nullptr;
    eng::Sprite* Mobile_text = nullptr;

private:
    void carry(int n, const eng::Touch& t) override;
    void dropped(int n) override;
    void released(int n) override;
    void tool_burst(int n);
    void drink(eng::Sprite* s);
    // "Headphone.mp3" and "Slurp_Juice.mp3" follow the same rule as the sound functions.
    static void effect(const char* file);
};
