/*
 * Declares the state and hooks of a level whose dragging is done by CareLevel. The base picks a
 * tool up, then calls carry, on_target and dropped as the touch moves, or released when the touch
 * ends early. The overrides below are the points where this level changes those defaults.
 */
#pragma once
// Level 4: the bath. Shampoo twice, foam on three dirt spots, a towel that
// wipes everything off, a comb along the hair and a stick for the red drops.
#include "game/levels/care_level.h"

class Phase_4 : public selkora::CareLevel {
public:
    static constexpr int kSteps = 8;
    static std::unique_ptr<eng::Scene> create_scene() { return selkora::create_scene<Phase_4>(); }
    bool init() override;
    bool touch_began(const eng::Touch& t) override;

    void _Tap_Sound();
    void _Tool_Done_Sound();

    void _Bottle_back();
    void _Bottle_back1();
    void _star_back();
    void _star_back1();
    void _star_back2();
    void _fin_remove();
    void _hair_change();
    void _Stick_back();
    void _Tool1_complete();
    void _Tool2_complete();
    void _Tool3_complete();
    void _Tool4_complete();
    void _Tool5_complete();
    void _Level_complete();

    bool Drag_1 = false, Drag_2 = false, Drag_3 = false, Drag_4 = false, Drag_5 = false, Drag_6 = false,
         Drag_7 = false, Drag_8 = false;
    // Plain counters starting at zero; the base class neither reads nor resets them.
    int Wiped_1 = 0, Wiped_2 = 0, Wiped_3 = 0, Wiped_4 = 0, Wiped_5 = 0;
    int All_wiped = 0;

    // The sprite pointers are null until assigned, and tray() dereferences its argument unchecked,
    // so a tool must exist before it is placed.
    eng::Sprite* Background = nullptr;
    eng::Sprite* Bath = nullptr;
    eng::ParticleSystem* Bath_particles = nullptr;
    eng::Sprite* Character = nullptr;
    eng::Sprite* Close_eye = nullptr;
    eng::Sprite* Hair = nullptr;
    eng::Sprite* Mouth = nullptr;
    eng::Sprite* Table = nullptr;
    eng::Sprite* Tool_1 = nullptr;
    eng::Sprite* Shampoo_foam_1 = nullptr;
    eng::Sprite* Shampoo_foam_2 = nullptr;
    eng::Sprite* Tool_2 = nullptr;
    eng::Sprite* Pinchi = nullptr;
    eng::Sprite* Dirt_1 = nullptr;
    eng::Sprite* Dirt_2 = nullptr;
    eng::Sprite* Dirt_3 = nullptr;
    eng::Sprite* Foam_1 = nullptr;
    eng::Sprite* Foam_2 = nullptr;
    eng::Sprite* Foam_3 = nullptr;
    eng::Sprite* Tool_3 = nullptr;
    eng::Sprite* Towel = nullptr;
    eng::Sprite* Tool_4 = nullptr;
    eng::Sprite* Tool_5 = nullptr;
    eng::Sprite* Red_drops = nullptr;
    eng::Sprite* Stick = nullptr;
    eng::Sprite* Hand_hint_1 = nullptr;
    eng::Sprite* Hand_hint_2 = nullptr;
    eng::Sprite* Hand_hint_3 = nullptr;
    eng::Sprite* Hand_hint_4 = nullptr;
    eng::Sprite* Hand_hint_5 = nullptr;
    eng::ParticleSystem* End_particles = nullptr;
    eng::ParticleSystem* Done_particles = nullptr;
private:
    void carry(int step, const eng::Touch& t) override;
    bool on_target(int step, const eng::Touch& t) override;
    // Runs at most once per step: the base marks the tool used before calling it, and pick_up
    // refuses a used tool.
    void dropped(int step) override;
    void released(int step) override;
    eng::Sprite* help_hand() const override;
    // With tap to place on, a tap away from the tray tool makes the base call wipe_at(6, t) and
    // keep the tool lifted, skipping the 110-point reach test used for other steps.
    bool wipes(int step) const override { return step == 6; }
    void wipe_at(int step, const eng::Touch& t) override;
    // Returning false makes gentle help try again after one second.
    bool help_path(eng::Vec2& from, eng::Vec2& to) const override;
    eng::ActionPtr tool_pulse() const;
    eng::ActionPtr growth() const;
    void tray(eng::Sprite* tool, float x, float y) { tool->set_position(dp(x, y)); }
    // The star tool back on the tray at its tray size, its pulse stopped.
    void star_back();
    void tool_end(float x, float y);
};
