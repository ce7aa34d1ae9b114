#pragma once
// Globals shared by several screens, with their first values at every start.

extern int MUSIC;              // 1 sound on, 0 muted; never saved
extern int Level;              // mirror of "Get_Level"
extern int Current_Level_Int;  // mirror of "Get_Current_Level"
extern int Default_Level;      // written to "Get_Level" on the first run
extern int Current_Level;      // written to "Get_Current_Level" on the first run
extern bool is_next;           // set by the tweet request

namespace selkora {
// Puts every global back to its first value (a new run, or a test).
void reset_globals();
}  // namespace selkora
