#pragma once
// What the engine needs from a drawing back end. Positions handed to a
// renderer are points of the current target with the origin at its bottom
// left; the back end maps them to pixels.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/math.h"

namespace eng {

class Texture {
public:
    virtual ~Texture() = default;
    int width = 0, height = 0;  // pixels
};

struct Vertex {
    Vec2 pos;
    Color4 color;  // straight alpha; modulates the texture
    Vec2 uv;       // 0..1, v = 0 at the top row of the texture
};

class Renderer {
public:
    virtual ~Renderer() = default;
    // A PNG file; nullptr with `error` set when it can't be read.
    virtual std::shared_ptr<Texture> load_texture(const std::string& path, std::string& error) = 0;
    // Straight-alpha RGBA pixels, top row first.
    virtual std::shared_ptr<Texture> create_texture(int w, int h, const uint8_t* rgba) = 0;
    // A texture that can be drawn into; starts transparent.
    virtual std::shared_ptr<Texture> create_target(int w, int h) = 0;
    // Redirects drawing to `target` (nullptr: the screen) and returns the old one.
    virtual Texture* set_target(Texture* target) = 0;
    virtual Texture* target() const = 0;
    virtual void clear(Color4 c) = 0;
    // tex may be null: the triangles are filled with their vertex colours.
    virtual void draw_triangles(Texture* tex, const Vertex* v, int nv, const int* idx, int ni,
                                BlendFunc blend) = 0;
    // Sends queued drawing to the target now.
    virtual void flush() = 0;
    // Points per side of the screen target (the visible size).
    virtual Size screen_points() const = 0;
};

}  // namespace eng
