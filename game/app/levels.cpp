/*
 * Builds the table of levels, where a row ties a level's number to the function that creates its
 * scene and to the names and figures kept for it. The table is made on the first call and the same
 * vector is returned from then on, so pointers to it or to its rows stay good for the rest of the
 * run.
 */
#include "game/app/levels.h"

#include <iterator>

#include "game/dressup/Phase_6.h"
#include "game/levels/Phase_1.h"
#include "game/levels/Phase_2.h"
#include "game/levels/Phase_3.h"
#include "game/levels/Phase_4.h"
#include "game/levels/Phase_5.h"

namespace selkora {

const std::vector<LevelEntry>& level_table() {
    static const LevelEntry table[] = {
        {1, &Phase_1::create_scene, "Phase_1", {}, "level1", {}, {}, "Else in level SCreen", 147, 162, 310, 118},
        {2, &Phase_2::create_scene, "Phase_2", {}, "level2", {"popups"},
         // Its injection is drawn with level 3's pictures.
         {"Phase3_Injection_1.png", "Phase3_Injection_2.png", "Phase3_Injection_3.png"}, "Else Play Level 2",
         580, 188, 408, 260},
        {3, &Phase_3::create_scene, "Phase_3", {"Baby_birth"}, "level3", {"birth"},
         // Level 2's heart monitor, on again for the birth.
         {"machine.png", "Heartbeat_1.png", "Heartbeat_2.png"}, "Else in Baby Birth Complete",
         635, 543, 521, 533},
        {4, &Phase_4::create_scene, "Phase_4", {}, "level4", {}, {}, "Else In Level 4 Done", 143, 485, 276, 473},
        {5, &Phase_5::create_scene, "Phase_5", {}, "level5", {}, {}, "Else in Level 5 Done", 154, 871, 190, 773},
        {6, &Phase_6::create_scene, "Phase_6", {}, "level6", {}, {}, "", 583, 850, 524, 743},
    };
    // Checked on the array, whose size the compiler knows; a level added without raising
    // kLevelCount stops the build.
    static_assert(sizeof(table) / sizeof(table[0]) == kLevelCount, "one row per level");
    static const std::vector<LevelEntry> all(std::begin(table), std::end(table));
    return all;
}

}  // namespace selkora
