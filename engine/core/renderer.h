#pragma once
// What the engine needs from a drawing back end. Positions handed to a
// renderer are points of the current target with the origin at its bottom
// left; the back end maps them to pixels.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/platform.h"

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

// How a renderer wants decoded pictures handed to it. The per-pixel work it
// needs is done where the picture is decoded (a worker thread), so making the
// texture on the frame is an allocation and a copy.
enum class PixelOrder {
    Rgba,  // bytes R, G, B, A
    Argb,  // 32-bit words 0xAARRGGBB in the machine's byte order
};
struct PixelWants {
    PixelOrder order = PixelOrder::Rgba;
    bool visible_box = false;  // measure where the picture shows anything
};

// Texels outside [x0, x1) x [y0, y1) are fully transparent; all 0 when every one is.
struct VisibleBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool opaque = false;  // every texel has alpha 255
};

// A decoded picture made ready for a renderer's textures.
struct PreparedImage {
    int width = 0, height = 0;
    PixelOrder order = PixelOrder::Rgba;
    std::vector<uint8_t> pixels;  // 4 bytes a texel, straight alpha, top row first, no padding
    bool measured = false;        // `visible` holds
    VisibleBox visible;
};

// Takes the decoded pixels and turns them into what `wants` asks for.
PreparedImage prepare_image(Image&& img, PixelWants wants);
// Where rows of `pitch` bytes show anything (alpha is byte 3 of an Rgba texel,
// the top byte of an Argb word).
VisibleBox measure_visible(const uint8_t* pixels, int w, int h, size_t pitch, PixelOrder order);
// `n` texels of RGBA bytes as Argb words; `argb` may be `rgba` itself.
void rgba_to_argb(const uint8_t* rgba, uint8_t* argb, int n);

class Renderer {
public:
    virtual ~Renderer() = default;
    // A PNG file; nullptr with `error` set when it can't be read.
    virtual std::shared_ptr<Texture> load_texture(const std::string& path, std::string& error) = 0;
    // Straight-alpha RGBA pixels, top row first.
    virtual std::shared_ptr<Texture> create_texture(int w, int h, const uint8_t* rgba) = 0;
    // What pictures decoded ahead should be turned into for this renderer.
    virtual PixelWants pixel_wants() const { return {}; }
    // A texture of a picture prepared as pixel_wants() says (any order works;
    // others cost a conversion here).
    virtual std::shared_ptr<Texture> create_prepared_texture(const PreparedImage& img);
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
    // The frame's drawing onto the screen is complete (the director's last
    // call of a frame): a renderer may compare it with the last frame's.
    virtual void end_frame() { flush(); }
    // Points per side of the screen target (the visible size).
    virtual Size screen_points() const = 0;
};

}  // namespace eng
