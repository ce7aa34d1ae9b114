/*
 * Keeps a canvas that nodes can be drawn into and shows it through a child sprite. begin() points
 * the renderer at the canvas and end() restores the former target; clear() and draw_node() do this
 * themselves when no begin() is open. With no canvas, these calls do nothing.
 */
#include "engine/core/render_texture.h"

#include "engine/core/log.h"
#include "engine/core/node_context.h"
#include "engine/core/renderer.h"

namespace eng {

std::unique_ptr<RenderTexture> RenderTexture::create(int w, int h) {
    return std::make_unique<RenderTexture>(w, h);
}

RenderTexture::RenderTexture(int w, int h) : w_(w < 0 ? 0 : w), h_(h < 0 ? 0 : h) {
    const Size size{float(w_), float(h_)};
    set_content_size(size);
    set_anchor({0.5f, 0.5f});
    if (const NodeContext* c = NodeContext::current()) renderer_ = c->renderer;
    if (renderer_ && w_ > 0 && h_ > 0) {
        canvas_ = renderer_->create_target(w_, h_);
        if (!canvas_) log("render texture: cannot make a %dx%d canvas", w_, h_);
    }
    auto s = std::make_unique<Sprite>();
    s->set_texture(canvas_, size);
    s->set_position(size.w / 2, size.h / 2);
    // The canvas holds colour already multiplied by its alpha.
    s->set_blend(BlendFunc::alpha_premultiplied());
    sprite_ = add_child(std::move(s));
}

// Otherwise the renderer would keep a target whose owner is gone.
RenderTexture::~RenderTexture() {
    if (drawing_) end();
}

void RenderTexture::clear(Color4 c) {
    if (!canvas_) return;
    if (drawing_) {
        renderer_->clear(c);
        return;
    }
    Texture* old = renderer_->set_target(canvas_.get());
    renderer_->clear(c);
    renderer_->set_target(old);
}

void RenderTexture::begin() {
    // A repeated begin() must not run: it would save the canvas itself as the previous target.
    if (!canvas_ || drawing_) return;
    previous_target_ = renderer_->set_target(canvas_.get());
    drawing_ = true;
}

void RenderTexture::end() {
    if (!drawing_) return;
    renderer_->set_target(previous_target_);
    previous_target_ = nullptr;
    drawing_ = false;
}

void RenderTexture::draw_node(Node* n) {
    if (!canvas_ || !n) return;
    // Only a call that opened the canvas closes it, so a caller's own begin() stays in force.
    const bool wrap = !drawing_;
    if (wrap) begin();
    n->visit(*renderer_, Affine{});
    if (wrap) end();
}

void RenderTexture::render_now() {
    if (renderer_) renderer_->flush();
}

}  // namespace eng
