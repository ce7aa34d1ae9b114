/*
 * Textures here carry a width and height but no pixels, so code that lays things out by picture
 * size can run without a graphics device.
 */
#include "engine/core/null_renderer.h"

#include "engine/core/png_size.h"

namespace eng {

std::shared_ptr<Texture> NullRenderer::load_texture(const std::string& path, std::string& error) {
    auto t = std::make_shared<Texture>();
    std::string why;
    if (!read_png_size(path, t->width, t->height, why)) {
        error = "not a readable PNG: " + path + " (" + why + ")";
        return nullptr;
    }
    return t;
}

std::shared_ptr<Texture> NullRenderer::create_texture(int w, int h, const uint8_t*) {
    auto t = std::make_shared<Texture>();
    t->width = w;
    t->height = h;
    return t;
}

// Hands back the former target so the caller can restore it.
Texture* NullRenderer::set_target(Texture* t) {
    Texture* old = target_;
    target_ = t;
    return old;
}

}  // namespace eng
