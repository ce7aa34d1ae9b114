/*
 * Looks levels up in a table owned elsewhere: one static pointer is set at start and the lookups
 * read through it, seeing an empty list while it is null.
 */
#include "game/shell/levels.h"

namespace selkora {
namespace {
const std::vector<LevelEntry>*& table() {
    static const std::vector<LevelEntry>* t = nullptr;
    return t;
}
}  // namespace

void set_levels(const std::vector<LevelEntry>* t) { table() = t; }

const std::vector<LevelEntry>& levels() {
    static const std::vector<LevelEntry> none;
    return table() ? *table() : none;
}

const LevelEntry* level(int n) {
    const auto& all = levels();
    if (n < 1 || n > int(all.size())) return nullptr;
    // Numbers start at 1 and rows at 0: level 3 is row 2.
    return &all[n - 1];
}

const LevelEntry* level_of_scene(const std::string& scene) {
    for (const LevelEntry& l : levels()) {
        if (scene == l.scene) return &l;
        for (const std::string& later : l.later_scenes)
            if (scene == later) return &l;
    }
    return nullptr;
}

}  // namespace selkora
