#pragma once
// Level 3: the last check-up before the birth. A cap, an injection, a
// sonography device and an oxygen tool; then the baby is born.
#include <functional>

#include "game/levels/care_level.h"

class Phase_3 : public selkora::CareLevel {
public:
    static constexpr int kTools = 4;
    static std::unique_ptr<eng::Scene> create_scene() { return selkora::create_scene<Phase_3>(); }
    bool init() override;
    bool touch_began(const eng::Touch& t) override;

    // This level's room, which the birth scene shows again: the back, the
    // chair and the mother, what `dress` puts over her, then the tray and its
    // four tools, each stored where `parts` points.
    struct Room {
        eng::Sprite **background, **chair, **mother, **tray;
        eng::Sprite** tools[kTools];
    };
    static void add_room(selkora::GameLayer& layer, const Room& parts, const std::function<void()>& dress);

    void _Tap_sound();
    void _Level_comp_Sound();

    void _cap_particles();
    void _tool1_Done();
    void _done_injectio();
    void _available();
    void _tool2_Done();
    void _tool3_Done();
    void _tool4_Done();

    bool Drag_1 = false, Drag_2 = false, Drag_3 = false, Drag_4 = false;

    eng::Sprite* Background = nullptr;
    eng::Sprite* Chair = nullptr;
    eng::Sprite* Mother = nullptr;
    eng::Sprite* Close_eye = nullptr;
    eng::Sprite* Hair = nullptr;
    eng::Sprite* Tray = nullptr;
    eng::Sprite* Tool_1 = nullptr;
    eng::Sprite* Tool_2 = nullptr;
    eng::Sprite* Tool_3 = nullptr;
    eng::Sprite* Sonography = nullptr;
    eng::Sprite* Tool_4 = nullptr;
    eng::Sprite* Oxygen_use = nullptr;
    eng::Sprite* Injection_1 = nullptr;
    eng::Sprite* Injection_2 = nullptr;
    eng::Sprite* Injection_3 = nullptr;
    eng::Sprite* Monitor = nullptr;
    eng::Sprite* Heartbeat_1 = nullptr;
    eng::Sprite* Heartbeat_2 = nullptr;
    eng::ParticleSystem* Cap_particles = nullptr;

private:
    void carry(int n, const eng::Touch& t) override;
    void dropped(int n) override;
    void released(int n) override;
};
