#include "game/shell/navigation.h"

#include "engine/core/director.h"
#include "game/levels/Phase_1.h"
#include "game/levels/Phase_2.h"
#include "game/levels/Phase_3.h"
#include "game/levels/Phase_4.h"
#include "game/levels/Phase_5.h"
#include "game/dressup/Phase_6.h"
#include "game/menus/HelloWorld.h"
#include "game/menus/Level_screen.h"

namespace selkora {

void open_main_menu() { eng::Director::get().replace_scene(HelloWorld::create_scene()); }

void open_level_select() { eng::Director::get().replace_scene(Level_screen::create_scene()); }

void open_level(int n) {
    std::unique_ptr<eng::Scene> s;
    switch (n) {
    case 1: s = Phase_1::create_scene(); break;
    case 2: s = Phase_2::create_scene(); break;
    case 3: s = Phase_3::create_scene(); break;
    case 4: s = Phase_4::create_scene(); break;
    case 5: s = Phase_5::create_scene(); break;
    case 6: s = Phase_6::create_scene(); break;
    default: return;
    }
    eng::Director::get().replace_scene(std::move(s));
}

}  // namespace selkora
