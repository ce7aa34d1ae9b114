#pragma once
// One-by-one touch listeners. A listener lives on a node; the dispatcher asks
// the listeners of the running scene from the top-drawn node down (a node's
// own listeners in the order they were added). A began handler that returns
// true claims the touch: its moved, ended and cancelled events go to that
// listener, and with swallowing on nobody below is asked. Without swallowing,
// every listener that claims it follows the touch. Each touch id is its own.
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/math.h"

namespace eng {

class Node;

struct Touch {
    int id = 0;
    Vec2 location;  // points, origin bottom left
    Vec2 previous;
};

enum class TouchPhase { Began, Moved, Ended, Cancelled };

class TouchListener {
public:
    static std::shared_ptr<TouchListener> create() { return std::make_shared<TouchListener>(); }
    bool swallow = false;
    std::function<bool(const Touch&)> on_began;
    std::function<void(const Touch&)> on_moved;
    std::function<void(const Touch&)> on_ended;
    std::function<void(const Touch&)> on_cancelled;
};

class TouchDispatcher {
public:
    void dispatch(Node* running_scene, TouchPhase phase, int id, Vec2 location);
    // Forgets claims whose listener or scene went away.
    void reset() { claims_.clear(); }

private:
    // The listeners that claimed one touch, in the order they claimed it.
    struct Claimer {
        std::weak_ptr<TouchListener> listener;
        std::shared_ptr<const bool> node_alive;
    };
    struct Claim {
        std::vector<Claimer> listeners;
        std::weak_ptr<const bool> scene_alive;
        Node* scene = nullptr;
        Vec2 last;
    };
    std::map<int, Claim> claims_;
};

}  // namespace eng
