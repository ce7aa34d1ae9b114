/*
 * Gives the shell its level table and the three actions that replace the running scene.
 */
#include "game/app/wiring.h"

#include <utility>

#include "engine/core/director.h"
#include "game/app/levels.h"
#include "game/menus/HelloWorld.h"
#include "game/menus/Level_screen.h"
#include "game/shell/navigation.h"

namespace selkora {

void wire_screens() {
    set_levels(&level_table());
    Navigation n;
    n.main_menu = [] { eng::Director::get().replace_scene(HelloWorld::create_scene()); };
    n.level_select = [] { eng::Director::get().replace_scene(Level_screen::create_scene()); };
    n.level = [](int number) {
        // A number without a row yields null, and the current scene then stays as it is.
        if (const LevelEntry* l = level(number)) eng::Director::get().replace_scene(l->create());
    };
    set_navigation(std::move(n));
}

}  // namespace selkora
