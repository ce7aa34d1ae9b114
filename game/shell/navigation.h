#pragma once
// Switches between the screens, without a transition: the running scene is
// replaced (and released) before the next frame.
//
// The shell and the screens open each other through these, yet know no
// screen above them: what each one opens is handed over at start by the
// game's composition root (game/app), which alone includes every screen.
#include <functional>

namespace selkora {

void open_main_menu();
void open_level_select();
// Levels 1 to kLevelCount; anything else does nothing.
void open_level(int n);

struct Navigation {
    std::function<void()> main_menu;
    std::function<void()> level_select;
    std::function<void(int n)> level;
};
// Until it is given, opening a screen only logs that nothing was wired.
void set_navigation(Navigation n);

}  // namespace selkora
