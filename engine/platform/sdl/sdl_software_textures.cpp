// The software renderer's pictures: converted to ARGB once, measured for
// their visible box, and screen-size ones kept as spares for the next.
#include <cstring>

#include "engine/platform/sdl/sdl_draw.h"
#include "engine/platform/sdl/sdl_renderer.h"

namespace eng::platform {

// The software blitter has fast paths only between like formats, and the
// screen and canvases are ARGB: convert once here rather than every blit.
std::shared_ptr<Texture> SdlRenderer::software_texture(SDL_Surface* s) {
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!c) return nullptr;
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, c);
    if (!t) {
        SDL_FreeSurface(c);
        return nullptr;
    }
    prepare(t);
    auto tex = wrap(t, false);
    SDL_LockSurface(c);
    set_visible(*static_cast<SdlTexture*>(tex.get()),
                measure_visible(static_cast<const uint8_t*>(c->pixels), c->w, c->h, size_t(c->pitch),
                                PixelOrder::Argb));
    SDL_UnlockSurface(c);
    SDL_FreeSurface(c);
    return tex;
}

// Without a GPU a screen-size texture is 3 MB of memory: fresh from the
// system that costs about 2 ms of page faults on the frame that makes it, and
// giving it back a millisecond more. A few dropped ones are kept for the next
// pictures or canvases of that size (every full-screen layer), which
// overwrite or clear them whole.
constexpr size_t kMaxSpareTextures = 2;

bool SdlRenderer::spare_size(int w, int h) const {
    return software_ && w == int(points_.w) && h == int(points_.h);
}

void SdlRenderer::release(SDL_Texture* t, bool spare_ok, bool target) {
    if (spare_ok && spare_.size() < kMaxSpareTextures) spare_.push_back({t, target});
    else SDL_DestroyTexture(t);
}

SDL_Texture* SdlRenderer::new_texture(int w, int h, bool target) {
    if (spare_size(w, h))
        for (auto it = spare_.begin(); it != spare_.end(); ++it)
            if (it->target == target) {
                SDL_Texture* t = it->tex;
                spare_.erase(it);
                return t;
            }
    return SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                             target ? SDL_TEXTUREACCESS_TARGET : SDL_TEXTUREACCESS_STREAMING, w, h);
}

std::shared_ptr<Texture> SdlRenderer::software_streaming(
    int w, int h, const std::function<VisibleBox(uint8_t* rows, size_t pitch)>& fill) {
    SDL_Texture* t = new_texture(w, h, false);
    if (!t) return nullptr;
    void* dst = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(t, nullptr, &dst, &pitch) != 0) {
        SDL_DestroyTexture(t);
        return nullptr;
    }
    const VisibleBox box = fill(static_cast<uint8_t*>(dst), size_t(pitch));
    SDL_UnlockTexture(t);
    prepare(t);
    auto tex = wrap(t, false);
    auto& st = *static_cast<SdlTexture*>(tex.get());
    set_visible(st, box);
    st.spare_ok_ = spare_size(w, h);
    return tex;
}

// Decoded pixels straight into the texture's ARGB: far cheaper than
// converting to a surface and copying that into the texture.
std::shared_ptr<Texture> SdlRenderer::software_texture_rgba(int w, int h, const uint8_t* rgba) {
    return software_streaming(w, h, [&](uint8_t* rows, size_t pitch) {
        for (int y = 0; y < h; ++y) rgba_to_argb(rgba + size_t(y) * size_t(w) * 4, rows + size_t(y) * pitch, w);
        return measure_visible(rows, w, h, pitch, PixelOrder::Argb);
    });
}

// Converted and measured where it was decoded: on the frame, only a copy.
std::shared_ptr<Texture> SdlRenderer::software_texture_prepared(const PreparedImage& img) {
    const int w = img.width, h = img.height;
    const size_t row = size_t(w) * 4;
    if (w <= 0 || h <= 0 || img.pixels.size() < row * size_t(h)) return nullptr;
    return software_streaming(w, h, [&](uint8_t* rows, size_t pitch) {
        if (pitch == row) std::memcpy(rows, img.pixels.data(), row * size_t(h));
        else
            for (int y = 0; y < h; ++y) std::memcpy(rows + size_t(y) * pitch, img.pixels.data() + size_t(y) * row, row);
        return img.measured ? img.visible : measure_visible(rows, w, h, pitch, PixelOrder::Argb);
    });
}

// Most of the game's full-screen layers are transparent but for a patch; without
// a GPU, blitting only the box that holds visible pixels is what keeps frames cheap.
void SdlRenderer::set_visible(SdlTexture& st, const VisibleBox& box) {
    st.vis_x0_ = box.x0;
    st.vis_y0_ = box.y0;
    st.vis_x1_ = box.x1;
    st.vis_y1_ = box.y1;
    st.opaque_ = box.opaque;
}

}  // namespace eng::platform
