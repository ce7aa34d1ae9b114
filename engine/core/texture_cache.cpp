#include "engine/core/texture_cache.h"

#include "engine/core/log.h"
#include "engine/core/png_size.h"

namespace eng {

void TextureCache::register_size(const std::string& name, float w, float h) {
    sizes_[name] = {w, h};
    cache_.erase(name);
}

std::string TextureCache::path_of(const std::string& name) const {
    if (root_.empty()) return name;
    return root_ + "/" + name;
}

const Picture& TextureCache::get(const std::string& name) {
    auto it = cache_.find(name);
    if (it != cache_.end()) return it->second;
    Picture p;
    if (renderer_) {
        std::string err;
        p.texture = renderer_->load_texture(path_of(name), err);
        if (p.texture) {
            p.src = {0, 0, float(p.texture->width), float(p.texture->height)};
            p.content = {float(p.texture->width), float(p.texture->height)};
        } else {
            log("image: cannot load \"%s\": %s", name.c_str(), err.c_str());
        }
    }
    if (!p.texture) {
        auto s = sizes_.find(name);
        int w = 0, h = 0;
        if (s != sizes_.end()) p.content = s->second;
        // Without a renderer (tests) the picture's size still comes from its file.
        else if (!renderer_ && read_png_size(path_of(name), w, h)) p.content = {float(w), float(h)};
        else p.content = {kStandInSize, kStandInSize};
        p.src = {0, 0, p.content.w, p.content.h};
    }
    return cache_.emplace(name, std::move(p)).first->second;
}

void TextureCache::remove_unused() {
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (it->second.texture && it->second.texture.use_count() == 1)
            it = cache_.erase(it);
        else
            ++it;
    }
}

}  // namespace eng
