/*
 * Declares a dress-up layer driven by touches, which holds the sprites of both characters, their
 * clothes and the buttons. Each panel has one method to bring its row in, one to take it out, and
 * one vector of item sprites. The private open_panel and close_panel are handed such a vector, so
 * the panels can share them.
 */
#pragma once
// Level 6: dressing up mother and baby. Four panel buttons open rows of
// dresses, hair styles, baby clothes and toys; sharing the game unlocks a
// background mode.
#include <vector>

#include "game/shell/level_controls.h"
#include "game/shell/game_layer.h"

class Phase_6 : public selkora::GameLayer {
public:
    // Panel numbers start at 0, so the highest one that items takes is 3.
    static constexpr int kPanels = 4;
    static std::unique_ptr<eng::Scene> create_scene() { return selkora::create_scene<Phase_6>(); }
    bool init() override;
    bool touch_began(const eng::Touch& t) override;
    void touch_ended(const eng::Touch& t) override;
    void touch_cancelled(const eng::Touch& t) override;
    void update(double dt_sec);

    void _Tap_sound();
    void _Tap_sound1();

    void _panelMethod();
    void _Mom_dress_in();
    void _Mom_dress_out();
    void _Mom_hair_in();
    void _Mom_hair_out();
    void _Baby_dress_in();
    void _Baby_dress_out();
    void _Baby_Toy_in();
    void _baby_Toy_out();

    int Bg_mode = 0;
    int Bg_index = 0;
    bool Panel_touch_1 = false, Panel_touch_2 = false, Panel_touch_3 = false, Panel_touch_4 = false;

    // The class declares no destructor, so nothing is deleted through these plain pointers, and
    // each stays null until a sprite is assigned.
    eng::Sprite* Share_image = nullptr;
    eng::Sprite* Background = nullptr;
    eng::Sprite* Mother = nullptr;
    eng::Sprite* Mom_close_eye = nullptr;
    eng::Sprite* Mom_dress = nullptr;
    eng::Sprite* Mom_hair = nullptr;
    eng::Sprite* Baby = nullptr;
    eng::Sprite* Baby_close_eye = nullptr;
    eng::Sprite* Baby_smile = nullptr;
    eng::Sprite* Baby_pinchi = nullptr;
    eng::Sprite* Baby_dress = nullptr;
    eng::Sprite* Baby_toy = nullptr;
    eng::Sprite* Mom_dress_btn = nullptr;
    eng::Sprite* Mom_hair_btn = nullptr;
    eng::Sprite* Baby_dress_btn = nullptr;
    eng::Sprite* Baby_toy_btn = nullptr;
    eng::Sprite* Background_btn = nullptr;
    // Clearing one of these lists forgets its items but does not delete the sprites.
    std::vector<eng::Sprite*> Mom_dress_items, Mom_hair_items, Baby_dress_items, Baby_toy_items;
    eng::Sprite* Next_btn = nullptr;
    eng::Sprite* Lock = nullptr;
    selkora::LevelControls controls;

    // Panel p (0 mother dress, 1 mother hair, 2 baby dress, 3 baby toy).
    std::vector<eng::Sprite*>& items(int p);

private:
    void open_panel(std::vector<eng::Sprite*>& items);
    void close_panel(std::vector<eng::Sprite*>& items);
    void enter_background_mode();
    void clear_panel_touches();
};
