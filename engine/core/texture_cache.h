#pragma once
// Pictures by file name. A picture is a rectangle of a texture placed inside
// the full content size of the image, so trimmed or packed textures can come
// later without changing any scene or bounding box.
#include <map>
#include <memory>
#include <string>

#include "engine/core/math.h"
#include "engine/core/renderer.h"

namespace eng {

struct Picture {
    std::shared_ptr<Texture> texture;  // null: missing image, drawn as a stand-in
    Rect src;                          // pixels inside the texture
    Vec2 offset;                       // bottom-left of src inside the content, in points
    Size content;                      // the image's full size in points
    bool missing() const { return !texture; }
};

class TextureCache {
public:
    static constexpr float kStandInSize = 64;

    void set_root(std::string dir) { root_ = std::move(dir); }
    const std::string& root() const { return root_; }
    void set_renderer(Renderer* r) { renderer_ = r; }
    // Without a renderer, sizes come from here (tests); unknown names get the stand-in size.
    void register_size(const std::string& name, float w, float h);

    const Picture& get(const std::string& name);
    std::string path_of(const std::string& name) const;
    // Drops textures that nothing holds any more.
    void remove_unused();
    size_t size() const { return cache_.size(); }
    void clear() { cache_.clear(); }

private:
    std::string root_;
    Renderer* renderer_ = nullptr;
    std::map<std::string, Picture> cache_;
    std::map<std::string, Size> sizes_;
};

}  // namespace eng
