#pragma once
// The birth: over the dimmed check-up room the doctor's hand brings in the
// crying newborn. Four baby tools are dragged onto it, then a touch starts
// the towel, the baby laughs and comes back wrapped up.
#include "engine/core/render_texture.h"
#include "game/levels/care_level.h"

class Baby_birth : public selkora::CareLevel {
public:
    static constexpr int kPanels = 4;
    static std::unique_ptr<eng::Scene> create_scene() { return selkora::create_scene<Baby_birth>(); }
    bool init() override;
    bool touch_began(const eng::Touch& t) override;

    void _Tap_Sound();
    void _Tool_comp_sound();
    void _Baby_smile_sound();

    void _Tool1_d();
    void _Tool2_d();
    void _handy_indication();
    void _tell_remove();
    void _Tool3_d();
    void _Tool4_d();
    void _use_tuwal1();
    void _use_tuwal2();
    void _use_tuwal3();
    void _use_tuwal4();
    void _use_tuwal5();
    void _back_boy();
    void _Main_level();
    void bake_room();

    bool Drag_1 = false, Drag_2 = false, Drag_3 = false, Drag_4 = false;
    int Tool3_state = 0;
    int Tool3_tapped = 0;
    int Towel_started = 0;

    eng::Sprite* Background = nullptr;
    eng::Sprite* Chair = nullptr;
    eng::Sprite* Mother = nullptr;
    eng::Sprite* Cap = nullptr;
    eng::Sprite* Tray = nullptr;
    eng::Sprite* Level3_tools[4] = {};
    eng::Sprite* Dimmer = nullptr;
    eng::RenderTexture* Room = nullptr;  // the room above, drawn once
    eng::Sprite* Doctor_hand = nullptr;
    eng::Sprite* Towel_1 = nullptr;
    eng::Sprite* Baby = nullptr;
    eng::Sprite* Baby_eyes = nullptr;
    eng::Sprite* Tear_1 = nullptr;
    eng::Sprite* Tear_2 = nullptr;
    eng::Sprite* Tear_3 = nullptr;
    eng::Sprite* Tear_4 = nullptr;
    eng::Sprite* Baby_mouth = nullptr;
    eng::Sprite* Qidai = nullptr;
    eng::Sprite* Pinch = nullptr;
    eng::Sprite* Panel_tray = nullptr;
    eng::Sprite* Panel_1 = nullptr;
    eng::Sprite* Pukar_1 = nullptr;
    eng::Sprite* Pukar_1_part = nullptr;
    eng::Sprite* Panel_2 = nullptr;
    eng::Sprite* Pukar_2 = nullptr;
    eng::Sprite* Pukar_2_part = nullptr;
    eng::Sprite* Panel_3 = nullptr;
    eng::Sprite* Pukar_3 = nullptr;
    eng::Sprite* Pukar_3_part = nullptr;
    eng::Sprite* Panel_4 = nullptr;
    eng::Sprite* Panel_5 = nullptr;
    eng::Sprite* Towel_2_1 = nullptr;
    eng::Sprite* Towel_2_2 = nullptr;
    eng::Sprite* Towel_3 = nullptr;
    eng::Sprite* Baby_face = nullptr;
    eng::Sprite* Wrapped_towel = nullptr;

    eng::Sprite* panel(int n) const { return tool(n); }

private:
    bool help_path(eng::Vec2& from, eng::Vec2& to) const override;
    void carry(int n, const eng::Touch& t) override;
    void dropped(int n) override;
    // Made off screen, then after 0.2 s it moves in 1 s to design point (x, y).
    eng::Sprite* slide_in(const char* image, float from_x, float from_y, float x, float y, int z = 0);
    void tear_loop(eng::Sprite* tear, float seconds);
    // A part made inside its parent sprite, at a point of the parent's own unscaled space.
    eng::Sprite* add_part(eng::Sprite* parent, const char* image, float x, float y, int z);
    void placed(int n);
};
