#pragma once
// The level select: a picture and a badge per level; badges up to the next
// level to play are open, and a fish swims to the next one.
#include "game/shell/levels.h"
#include "game/shell/game_layer.h"

namespace eng {
class ParticleSystem;
}

class Level_screen : public selkora::GameLayer {
public:
    static constexpr int kLevels = selkora::kLevelCount;
    static constexpr uint8_t kOpen = 255, kLocked = 100;

    static std::unique_ptr<eng::Scene> create_scene() { return selkora::create_scene<Level_screen>(); }
    bool init() override;
    bool touch_began(const eng::Touch& t) override;
    void touch_ended(const eng::Touch& t) override;

    void _Tap_sound();

    eng::Sprite* Background = nullptr;
    eng::ParticleSystem* Home_particles = nullptr;
    eng::Sprite* Level_picture[kLevels] = {};
    eng::Sprite* Badge[kLevels] = {};  // Badge[0] is level 1
    eng::Sprite* Fish = nullptr;

private:
    void show_progress();
    void open_level(int n);
};
