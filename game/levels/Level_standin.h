#pragma once
// A placeholder screen for a level whose scene is still to come: it shows the
// level's number and leads back home or to the level select.
#include "game/shell/level_controls.h"
#include "game/shell/scene_frame.h"

class Level_standin : public selkora::GameLayer {
public:
    static std::unique_ptr<eng::Scene> create_scene(int level);
    bool init() override;
    bool touch_began(const eng::Touch& t) override;

    int level = 0;
    selkora::LevelControls controls;
};
