// The platform's PNG decoder, through SDL2_image.
#include <SDL.h>
#include <SDL_image.h>

#include <climits>
#include <cstring>

#include "engine/core/platform.h"
#include "engine/platform/sdl/sdl_renderer.h"

namespace eng::platform {
namespace {

bool sdl_decode_png_rgba(const uint8_t* data, size_t size, Image& out, std::string& error) {
    if (size > size_t(INT_MAX)) {
        error = "texture PNG is too large";
        return false;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(data, int(size));
    SDL_Surface* raw = rw ? IMG_LoadTyped_RW(rw, 1, "PNG") : nullptr;
    if (!raw) {
        error = std::string("texture PNG is unreadable: ") + SDL_GetError();
        return false;
    }
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    if (!s) {
        error = "texture PNG cannot be converted";
        return false;
    }
    out.width = s->w;
    out.height = s->h;
    out.rgba.resize(size_t(s->w) * size_t(s->h) * 4);
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y)
        std::memcpy(out.rgba.data() + size_t(y) * size_t(s->w) * 4,
                    static_cast<const uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch), size_t(s->w) * 4);
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    return true;
}

}  // namespace

void use_sdl_png_decoder() { set_png_decoder(&sdl_decode_png_rgba); }

}  // namespace eng::platform
