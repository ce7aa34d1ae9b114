#pragma once
// An off-screen canvas, placed and added like a node (by its centre) and shown
// through its sprite. Nodes are drawn into it between begin() and end() with
// their own transform and blending, in the canvas's points (origin bottom left).
// Without a renderer (engine tests) the drawing calls do nothing, but the
// sprite exists with its content size.
#include <memory>

#include "engine/core/node.h"

namespace eng {

class RenderTexture : public Node {
public:
    static std::unique_ptr<RenderTexture> create(int w, int h);
    RenderTexture(int w, int h);
    ~RenderTexture() override;

    // A child sprite showing the canvas: content w x h, anchored centre, at (w/2, h/2).
    Sprite* sprite() { return sprite_; }
    // Fills the whole canvas, also between begin() and end().
    void clear(Color4 c);
    void begin();
    void end();
    // Draws n with n's own transform; n need not be in the tree.
    void draw_node(Node* n);
    // Sends queued drawing to its targets now.
    void render_now();

    Texture* texture() const { return canvas_.get(); }

private:
    int w_, h_;
    Renderer* renderer_ = nullptr;
    std::shared_ptr<Texture> canvas_;
    Sprite* sprite_ = nullptr;
    bool drawing_ = false;
    Texture* previous_target_ = nullptr;
};

}  // namespace eng
