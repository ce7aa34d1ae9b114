/*
 * Replaces the running scene with the main menu, the level select or a level.
 */
#include "game/shell/navigation.h"

#include "engine/core/director.h"
#include "game/menus/HelloWorld.h"
#include "game/menus/Level_screen.h"
#include "game/shell/levels.h"

namespace selkora {

void open_main_menu() { eng::Director::get().replace_scene(HelloWorld::create_scene()); }

void open_level_select() { eng::Director::get().replace_scene(Level_screen::create_scene()); }

void open_level(int n) {
    // A number without an entry gives null, and the current scene stays.
    if (const LevelEntry* l = level(n)) eng::Director::get().replace_scene(l->create());
}

}  // namespace selkora
