#include "game/shell/progress.h"

#include "engine/core/director.h"
#include "engine/core/log.h"
#include "game/shell/globals.h"
#include "game/shell/levels.h"
#include "game/shell/navigation.h"
#include "game/shell/web_host.h"

namespace selkora {

const std::vector<std::string>& forward_keys() {
    static const std::vector<std::string> keys = {"Start_Over_Count", "Get_Level", "Get_Current_Level"};
    return keys;
}

const char* replay_message(int n) {
    const LevelEntry* l = level(n);
    return l ? l->replay_message : "";
}

void level_complete(int n) {
    eng::Store& store = eng::Director::get().store();
    // Another copy of the game may have gone further meanwhile: the test below
    // and the level select then see its progress, and this copy saves none of its own.
    store.catch_up();
    if (Current_Level_Int == n) {
        // Both values go into the first flush together, so a kill between the two
        // flushes can't leave a torn pair (n, n) that would block the next level.
        // Each value is read back after its flush, so the globals hold what the store holds.
        Level = n;
        Current_Level_Int = n + 1;
        store.set_int("Get_Level", Level);
        store.set_int("Get_Current_Level", Current_Level_Int);
        store.flush();
        Level = store.get_int("Get_Level");
        eng::log("%d", Level);
        store.flush();
        Current_Level_Int = store.get_int("Get_Current_Level");
        eng::log("Current_Level_Int==================%d", Current_Level_Int);
        ask_to_keep_saved_progress();
    } else {
        eng::log("%s", replay_message(n));
    }
    open_level_select();
}

void start_over() {
    eng::Store& store = eng::Director::get().store();
    store.set_bool("isRunMoreThanOnce", true);
    // Progress only moves forward across copies; a new count is what lets this
    // smaller pair win over the one saved before.
    store.set_int("Start_Over_Count", store.get_int("Start_Over_Count") + 1);
    store.set_int("Get_Level", Default_Level);
    store.set_int("Get_Current_Level", Current_Level);
    store.set_bool("Tweet", false);
    store.flush();
    Level = store.get_int("Get_Level");
    Current_Level_Int = store.get_int("Get_Current_Level");
    is_next = store.get_bool("Tweet");
    eng::log("Start over: Get_Level=%d Get_Current_Level=%d", Level, Current_Level_Int);
}

}  // namespace selkora
