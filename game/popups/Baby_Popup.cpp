/*
 * Sets up the baby scan's pictures for Scan_popup, which does the rubbing.
 */
#include "game/popups/Baby_Popup.h"

bool Baby_Popup::init() {
    if (!eng::Layer::init()) return false;
    read_frame();
    Reveal_image = add_sprite("baby.png", 384, 512);
    Scan_background = add_sprite_centred("Baby_Background_image_2.png");
    Cover_image = add_sprite_centred("Baby_forground_image_1.png");
    add_scan_frame();
    add_back_button();
    // Draws Cover_image and Back_button straight away, so both must exist by now.
    add_canvas();
    add_brush();
    return true;
}

void Baby_Popup::raise_revealed() {
    // Both stay below the canvas at 3.
    Reveal_image->set_local_z(2);
    Scan_background->set_local_z(1);
}

eng::Vec2 Baby_Popup::parked_brush(eng::Vec2 t) const { return {t.x - 10 * W / 1024, t.y}; }
