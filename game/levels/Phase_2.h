#pragma once
// Level 2: the check-up. A check-up device shows her heart, a stethoscope the
// heartbeat, an injection fills the blood machine and opens the blood test,
// drops from the sonography box are tapped away, and a last tool opens the
// baby scan.
#include "game/levels/care_level.h"

class Phase_2 : public selkora::CareLevel {
public:
    static constexpr int kTools = 5;
    static std::unique_ptr<eng::Scene> create_scene() { return selkora::create_scene<Phase_2>(); }
    bool init() override;
    bool touch_began(const eng::Touch& t) override;

    void _Tap_Sound1();
    void _level_com_sound();

    void _heart();
    void _tool1_comp();
    void _Stethoscope();
    void _tool2_comp();
    void _done_injectio();
    void _First_injection();
    void _complete_injection();
    void _tool3_comp();
    void _Drops_Down();
    void _handy_indection();
    void _tool4_comp();
    void _baby_View();
    void _Level_complete();

    bool Drag_1 = false, Drag_2 = false, Drag_3 = false, Drag_4 = false, Drag_5 = false;
    int Drops_on = 0;
    int Drops_taps = 0;

    eng::Sprite* Background = nullptr;
    eng::Sprite* Chair = nullptr;
    eng::Sprite* Character = nullptr;
    eng::Sprite* Close_eye = nullptr;
    eng::Sprite* Tray = nullptr;
    eng::Sprite* Tool_1 = nullptr;
    eng::Sprite* Use_Tool_1 = nullptr;
    eng::Sprite* Tool_2 = nullptr;
    eng::Sprite* Use_Tool_2 = nullptr;
    eng::Sprite* Tool_3 = nullptr;
    eng::Sprite* Use_Tool_3 = nullptr;
    eng::Sprite* Tool_4 = nullptr;
    eng::Sprite* Use_Tool_4 = nullptr;
    eng::Sprite* Tool_5 = nullptr;
    eng::Sprite* Use_Tool_5 = nullptr;
    eng::Sprite* Heart = nullptr;
    eng::Sprite* Monitor = nullptr;
    eng::Sprite* Heartbeat_1 = nullptr;
    eng::Sprite* Heartbeat_2 = nullptr;
    eng::Sprite* Injection_1 = nullptr;
    eng::Sprite* Injection_2 = nullptr;
    eng::Sprite* Injection_3 = nullptr;
    eng::Sprite* Blood_machine = nullptr;
    eng::Sprite* Blood = nullptr;
    eng::Sprite* Drops = nullptr;

    eng::Sprite* use_tool(int n) const;

private:
    void picked(int n);
    void carry(int n, const eng::Touch& t) override;
    void dropped(int n) override;
    void released(int n) override;
    void next_tool(int n);
};
