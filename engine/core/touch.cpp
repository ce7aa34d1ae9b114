#include "engine/core/touch.h"

#include "engine/core/node.h"

namespace eng {
namespace {
struct Asked {
    std::shared_ptr<TouchListener> listener;
    std::shared_ptr<const bool> node_alive;
};

// Top-drawn first: reverse of the drawing order, children above their parent
// when their z is not negative.
void collect(Node* n, std::vector<Asked>& out) {
    const auto& kids = n->sorted_children();
    size_t split = 0;
    while (split < kids.size() && kids[split]->local_z() < 0) ++split;
    for (size_t i = kids.size(); i > split; --i) collect(kids[i - 1], out);
    for (auto& l : n->touch_listeners()) out.push_back({l, n->alive_token()});
    for (size_t i = split; i > 0; --i) collect(kids[i - 1], out);
}
}  // namespace

void TouchDispatcher::dispatch(Node* scene, TouchPhase phase, int id, Vec2 loc) {
    if (!scene) return;
    if (phase == TouchPhase::Began) {
        claims_.erase(id);
        std::vector<Asked> asked;
        collect(scene, asked);
        Touch t{id, loc, loc};
        Claim claim{{}, scene->alive_token(), scene, loc};
        for (auto& a : asked) {
            // A handler asked earlier may have removed this listener's node.
            if (!*a.node_alive || !a.listener->on_began) continue;
            if (a.listener->on_began(t)) {
                claim.listeners.push_back({a.listener, a.node_alive});
                if (a.listener->swallow) break;
            }
        }
        if (!claim.listeners.empty()) claims_[id] = std::move(claim);
        return;
    }
    auto it = claims_.find(id);
    if (it == claims_.end()) return;
    Claim c = it->second;
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) claims_.erase(it);
    else it->second.last = loc;
    auto alive = c.scene_alive.lock();
    // A paused (covered) or released scene gets nothing.
    if (!alive || !*alive || c.scene != scene) return;
    Touch t{id, loc, c.last};
    for (auto& claimer : c.listeners) {
        auto l = claimer.listener.lock();
        // Gone with its node, perhaps removed by a handler of this same touch.
        if (!l || !*claimer.node_alive) continue;
        if (phase == TouchPhase::Moved) {
            if (l->on_moved) l->on_moved(t);
        } else if (phase == TouchPhase::Ended) {
            if (l->on_ended) l->on_ended(t);
        } else if (l->on_cancelled) {
            l->on_cancelled(t);
        }
    }
}

}  // namespace eng
