#pragma once
// The levels, in the order they are played: everything the game knows about a
// level besides its own scene lives in this one table, so adding one means a
// new row (and its art in the manifest), not a hunt through the screens.
#include <memory>
#include <string>
#include <vector>

namespace eng {
class Scene;
}

namespace selkora {

// How many levels there are; the table is checked against it when it is built.
constexpr int kLevelCount = 6;

struct LevelEntry {
    int number;                               // 1..kLevelCount, its badge on the level select
    std::unique_ptr<eng::Scene> (*create)();  // the level's first scene
    const char* scene;                        // that scene's class name, as the director reports it
    std::vector<std::string> later_scenes;    // scenes the level goes on into (the birth after level 3)
    const char* group;                        // its pictures in the manifest
    std::vector<std::string> opens;           // groups its first scene can open on top of itself or next
    std::vector<std::string> borrowed;        // pictures of other levels' groups its scenes show
    const char* replay_message;               // logged when it is finished out of order ("" for none)
    float picture_x, picture_y;               // its picture on the level select
    float badge_x, badge_y;                   // its badge there
};

// The table is the composition root's (game/app/levels.cpp), as its rows make
// each level's scene; it hands it over at start. Until then there are none.
void set_levels(const std::vector<LevelEntry>* table);

const std::vector<LevelEntry>& levels();
// Level n, or nullptr outside 1..kLevelCount.
const LevelEntry* level(int n);
// The level a scene plays, by the scene's class name, or nullptr (menus, popups).
const LevelEntry* level_of_scene(const std::string& scene);

}  // namespace selkora
