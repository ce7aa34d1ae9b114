/*
 * Defines the globals shared by the screens; reset_globals repeats their first values, so change
 * both places together.
 */
#include "game/shell/globals.h"

#include "game/shell/settings.h"

int MUSIC = 1;
int Level = 0;
int Current_Level_Int = 0;
int Default_Level = 0;
int Current_Level = 1;
bool is_next = false;

namespace selkora {
void reset_globals() {
    MUSIC = 1;
    Level = 0;
    Current_Level_Int = 0;
    Default_Level = 0;
    Current_Level = 1;
    is_next = false;
    reset_settings();
}
}  // namespace selkora
