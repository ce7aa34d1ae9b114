/*
 * Builds a plain screen from a background, a picture of the level number and the home and level
 * buttons.
 */
#include "game/levels/Level_standin.h"

#include <string>

std::unique_ptr<eng::Scene> Level_standin::create_scene(int n) {
    auto s = eng::Scene::create();
    auto l = std::make_unique<Level_standin>();
    // This must be set before init, which builds the picture name from it: 7 gives Level_No_7.png.
    l->level = n;
    if (l->init()) s->add_child(std::move(l));
    return s;
}

bool Level_standin::init() {
    if (!eng::Layer::init()) return false;
    read_frame();
    add_sprite("Levelscreen_bg.png", 384, 512);
    add_sprite_scaled("Level_No_" + std::to_string(level) + ".png", 384, 512, 2.0, 2.0);
    controls.setup(*this, selkora::ControlsStyle{}, nullptr);
    controls.make_home();
    controls.make_level();
    return true;
}

bool Level_standin::touch_began(const eng::Touch& t) {
    controls.touch_began(t);
    return true;
}
