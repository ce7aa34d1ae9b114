#pragma once
// Switches between the screens, without a transition: the running scene is
// replaced (and released) before the next frame.

namespace selkora {
void open_main_menu();
void open_level_select();
// Levels 1 to kLevelCount; anything else does nothing.
void open_level(int n);
}  // namespace selkora
