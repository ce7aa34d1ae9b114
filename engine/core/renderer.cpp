#include "engine/core/renderer.h"

#include <algorithm>
#include <cstring>

namespace eng {
namespace {

template <PixelOrder order>
uint32_t alpha_of(const uint8_t* texel) {
    if constexpr (order == PixelOrder::Rgba) {
        return texel[3];
    } else {
        uint32_t w;
        std::memcpy(&w, texel, 4);
        return w >> 24;
    }
}

template <PixelOrder order>
VisibleBox measure(const uint8_t* pixels, int w, int h, size_t pitch) {
    int x0 = w, y0 = h, x1 = 0, y1 = 0;
    bool opaque = true;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = pixels + size_t(y) * pitch;
        int first = -1, last = -1;
        for (int x = 0; x < w; ++x) {
            const uint32_t a = alpha_of<order>(row + size_t(x) * 4);
            if (a != 255) opaque = false;
            if (a) {
                if (first < 0) first = x;
                last = x;
            }
        }
        if (first < 0) continue;
        x0 = std::min(x0, first);
        x1 = std::max(x1, last + 1);
        y0 = std::min(y0, y);
        y1 = y + 1;
    }
    VisibleBox b;
    if (x1 > x0 && y1 > y0) b = {x0, y0, x1, y1, false};
    b.opaque = opaque && w > 0 && h > 0;
    return b;
}

}  // namespace

void rgba_to_argb(const uint8_t* rgba, uint8_t* argb, int n) {
    for (int x = 0; x < n; ++x, rgba += 4, argb += 4) {
        const uint32_t r = rgba[0], g = rgba[1], b = rgba[2], a = rgba[3];
        const uint32_t w = (a << 24) | (r << 16) | (g << 8) | b;
        std::memcpy(argb, &w, 4);
    }
}

VisibleBox measure_visible(const uint8_t* pixels, int w, int h, size_t pitch, PixelOrder order) {
    if (!pixels || w <= 0 || h <= 0) return {};
    return order == PixelOrder::Rgba ? measure<PixelOrder::Rgba>(pixels, w, h, pitch)
                                     : measure<PixelOrder::Argb>(pixels, w, h, pitch);
}

PreparedImage prepare_image(Image&& img, PixelWants wants) {
    PreparedImage p;
    p.width = img.width;
    p.height = img.height;
    p.pixels = std::move(img.rgba);
    img = Image{};
    if (p.width <= 0 || p.height <= 0 || p.pixels.size() != size_t(p.width) * size_t(p.height) * 4) {
        p.width = p.height = 0;
        p.pixels.clear();
        return p;
    }
    if (wants.order == PixelOrder::Argb) {
        // In place: each texel is read before its word is written.
        rgba_to_argb(p.pixels.data(), p.pixels.data(), p.width * p.height);
        p.order = PixelOrder::Argb;
    }
    if (wants.visible_box) {
        p.visible = measure_visible(p.pixels.data(), p.width, p.height, size_t(p.width) * 4, p.order);
        p.measured = true;
    }
    return p;
}

std::shared_ptr<Texture> Renderer::create_prepared_texture(const PreparedImage& img) {
    if (img.width <= 0 || img.height <= 0 || img.pixels.size() < size_t(img.width) * size_t(img.height) * 4)
        return nullptr;
    if (img.order == PixelOrder::Rgba) return create_texture(img.width, img.height, img.pixels.data());
    std::vector<uint8_t> rgba(img.pixels.size());
    for (size_t i = 0; i < rgba.size(); i += 4) {
        uint32_t w;
        std::memcpy(&w, &img.pixels[i], 4);
        rgba[i] = uint8_t(w >> 16);
        rgba[i + 1] = uint8_t(w >> 8);
        rgba[i + 2] = uint8_t(w);
        rgba[i + 3] = uint8_t(w >> 24);
    }
    return create_texture(img.width, img.height, rgba.data());
}

}  // namespace eng
