/*
 * Runs and stops the hint hand, and tests a drop by moving one marker onto another.
 */
#include "game/levels/level_kit.h"

using namespace eng::act;

namespace selkora {

void start_hint(eng::Sprite* hand, eng::Vec2 from, eng::Vec2 to, int times) {
    // A loop already running is replaced: two additive moves would overshoot.
    hand->stop_all_actions();
    hand->set_position(from);
    auto round = sequence(show(), move_to(0.8f, to), hide(), move_to(0.0f, from), hide());
    hand->run_action(times < 0 ? repeat_forever(std::move(round)) : repeat(std::move(round), times));
}

void stop_hint(eng::Sprite* hand) {
    // Opacity stays 0 until something raises it; CareLevel::hint does so before each start_hint.
    hand->set_opacity(0);
    hand->stop_all_actions();
}

bool finger_on_target(eng::Sprite* finger, const eng::Sprite* target, const eng::Touch& t, eng::Vec2 offset) {
    // The marker must move first, or the overlap would use the previous touch position.
    finger->set_position(t.location + offset);
    return overlap(finger, target);
}

}  // namespace selkora
