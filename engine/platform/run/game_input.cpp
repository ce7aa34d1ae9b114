#include "engine/platform/run/game_input.h"

#include "engine/core/app.h"
#include "engine/core/director.h"
#include "engine/platform/run/replay_recorder.h"

namespace eng::platform {

void GameInput::touch(TouchPhase phase, int id, Vec2 at) {
    if (phase == TouchPhase::Began && away_) return;
    if (phase == TouchPhase::Began) held_[id] = at;
    else if (auto it = held_.find(id); it != held_.end() && phase == TouchPhase::Moved) it->second = at;
    else held_.erase(id);
    d_.queue_touch(phase, id, at);
    if (rec_) rec_->touch(phase, id, at);
}

void GameInput::enter_background() {
    if (away_) return;
    // Copied: cancelling empties the map.
    const std::map<int, Vec2> held = held_;
    for (auto& [id, at] : held) touch(TouchPhase::Cancelled, id, at);
    away_ = true;
    if (rec_) rec_->background();
    app_.did_enter_background();
    d_.store().flush();
    // A game in the background may be ended without warning: its progress must be on disk now.
    d_.store().drain();
}

void GameInput::enter_foreground() {
    if (!away_) return;
    away_ = false;
    if (rec_) rec_->foreground();
    app_.will_enter_foreground();
}

}  // namespace eng::platform
