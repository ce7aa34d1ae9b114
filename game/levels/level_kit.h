#pragma once
// Pieces the care levels are built from: the hint hand's rounds, the tool
// pulse and the drop test with its two invisible markers (CareLevel makes the
// hands, the markers and the bursts).
#include "engine/core/action.h"
#include "engine/core/node.h"
#include "engine/core/touch.h"
#include "game/shell/game_layer.h"

namespace eng {
class ParticleSystem;
}

namespace selkora {

// The hand is placed at `from` and runs: show, move in 0.8 s to `to`, hide,
// jump back, hide — `times` rounds, or for ever when times < 0. Whatever the
// hand ran before stops.
void start_hint(eng::Sprite* hand, eng::Vec2 from, eng::Vec2 to, int times);
// Hides the hand for good: opacity 0 and its actions stopped.
void stop_hint(eng::Sprite* hand);

// Grows to (f sx, f sy) in `up` s and back in `down` s, for ever.
inline eng::ActionPtr tool_pulse(float sx, float sy, double f = 1.2, float up = 0.5f, float down = 1.0f) {
    return pulse(sx, sy, f, up, down);
}

// Places the finger marker at the touch moved by `offset` (screen points, the
// level's design offset scaled) and tells whether it now overlaps the drop target.
bool finger_on_target(eng::Sprite* finger, const eng::Sprite* target, const eng::Touch& t, eng::Vec2 offset);

}  // namespace selkora
