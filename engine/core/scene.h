#pragma once
// A scene is the root of what the director shows; a layer is a full-screen
// node inside it that takes touches. Both span the visible size with their
// origin at the bottom left.
#include <memory>

#include "engine/core/node.h"

namespace eng {

class Scene : public Node {
public:
    Scene();
    static std::unique_ptr<Scene> create() { return std::make_unique<Scene>(); }
};

class Layer : public Node {
public:
    Layer();
    // The engine's layer set-up; false means the layer can't be used.
    virtual bool init() { return true; }
};

}  // namespace eng
