#pragma once
// A renderer that draws nothing, for tests and tools: textures are sizes
// only (a file's from its PNG header), targets are tracked, draws dropped.
// Subclasses override what they want to watch.
#include "engine/core/renderer.h"

namespace eng {

class NullRenderer : public Renderer {
public:
    std::shared_ptr<Texture> load_texture(const std::string& path, std::string& error) override;
    std::shared_ptr<Texture> create_texture(int w, int h, const uint8_t* rgba) override;
    std::shared_ptr<Texture> create_target(int w, int h) override { return create_texture(w, h, nullptr); }
    Texture* set_target(Texture* t) override;
    Texture* target() const override { return target_; }
    void clear(Color4) override {}
    void draw_triangles(Texture*, const Vertex*, int, const int*, int, BlendFunc) override {}
    void flush() override {}
    Size screen_points() const override { return screen; }

    Size screen = {768, 1024};

protected:
    Texture* target_ = nullptr;
};

}  // namespace eng
