/*
 * Offers a new touch to a scene's listeners from the topmost down, then sends the rest of that
 * touch to the listener that claimed it. Began gathers the listeners afresh and stores a claim
 * under the touch id; the later phases look that claim up and reach nobody without one. A claim
 * holds its listener and scene weakly, so either may go away between two phases.
 */
#include "engine/touch.h"

#include "engine/node.h"

namespace eng {
namespace {
// Top-drawn first: reverse of the drawing order, children above their parent
// when their z is not negative.
void collect(Node* n, std::vector<std::shared_ptr<TouchListener>>& out) {
    const auto& kids = n->sorted_children();
    // Children with z -1, 0 and 2 give split 1: visited are 2, 0, this node's own listeners, then
    // -1.
    size_t split = 0;
    while (split < kids.size() && kids[split]->local_z() < 0) ++split;
    for (size_t i = kids.size(); i > split; --i) collect(kids[i - 1], out);
    for (auto& l : n->touch_listeners()) out.push_back(l);
    for (size_t i = split; i > 0; --i) collect(kids[i - 1], out);
}
}  // namespace

void TouchDispatcher::dispatch(Node* scene, TouchPhase phase, int id, Vec2 loc) {
    if (!scene) return;
    if (phase == TouchPhase::Began) {
        claims_.erase(id);
        std::vector<std::shared_ptr<TouchListener>> ls;
        collect(scene, ls);
        Touch t{id, loc, loc};
        for (auto& l : ls) {
            if (!l->on_began) continue;
            if (l->on_began(t)) {
                claims_[id] = Claim{l, scene->alive_token(), scene, loc};
                if (l->swallow) break;
            }
        }
        return;
    }
    auto it = claims_.find(id);
    if (it == claims_.end()) return;
    // A copy, because the erase below invalidates the iterator.
    Claim c = it->second;
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) claims_.erase(it);
    auto l = c.listener.lock();
    auto alive = c.scene_alive.lock();
    // A paused (covered) or released scene gets nothing.
    if (!l || !alive || !*alive || c.scene != scene) return;
    Touch t{id, loc, c.last};
    if (phase == TouchPhase::Moved) {
        claims_[id].last = loc;
        if (l->on_moved) l->on_moved(t);
    } else if (phase == TouchPhase::Ended) {
        if (l->on_ended) l->on_ended(t);
    } else if (l->on_cancelled) {
        l->on_cancelled(t);
    }
}

}  // namespace eng
