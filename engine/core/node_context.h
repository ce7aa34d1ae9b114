#pragma once
// What a node made now is made from: the run's pictures, the renderer its
// own textures (canvases, embedded pictures) are made by, and the size of
// the screen.
//
// A sprite needs its picture the moment it is made, before it is in any
// scene (its size places it), and the game makes sprites everywhere by name
// alone (Sprite::create("x.png")). So the context is not passed to each node
// nor found through its scene: whoever runs the nodes installs one for as
// long as it runs (the Director does, for its whole life), and nodes read
// the installed one. Nodes then depend on a texture cache, not on the whole
// director: a test of nodes installs a cache of its own and needs no director.
#include "engine/core/math.h"

namespace eng {

class Renderer;
class TextureCache;

struct NodeContext {
    TextureCache* textures = nullptr;
    Renderer* renderer = nullptr;  // may be none yet (the window still opening, tests)
    Size visible{768, 1024};

    // The installed context, or nullptr when nothing runs nodes.
    static const NodeContext* current();

    // Installs `c` for its lifetime and then gives the previous one back.
    class Scope {
    public:
        explicit Scope(const NodeContext* c);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        const NodeContext* previous_;
    };
};

}  // namespace eng
