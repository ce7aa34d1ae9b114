#pragma once
// What the SDL renderer's files and its software-renderer workarounds
// (sdl_software*.cpp) share; used by those files only.
#include <SDL.h>

#include <vector>

#include "engine/platform/sdl/sdl_renderer.h"

namespace eng::platform {

// What a blend pair becomes on an SDL renderer, which knows a few fixed modes.
enum class DrawMode : int { Blend, Premultiplied, Add, Mod, Erase, Copy };

// One vertex as SDL takes it: pixels of the target with y down.
struct SdlVert {
    float x, y;
    SDL_Color c;
    float u, v;
};

struct SdlRenderer::Batch {
    std::vector<SdlVert> in;    // the caller's vertices, mapped
    std::vector<SdlVert> out;   // what goes to SDL
    std::vector<int> idx;
    int tex_w = 0, tex_h = 0;
    const SdlTexture* tex = nullptr;
    bool may_crop = false;      // transparent texels leave the target as it is
    SDL_Surface* direct = nullptr;  // the screen, when this picture may be drawn into it by our own code
    bool canvas_blend = false;      // a canvas blended onto the screen, which may be read back and blended so
    bool add = false;               // the draw is additive (else a plain blend)
    float pixel_scale = 1;      // target pixels per point
    void emit_triangle(const SdlVert& a, const SdlVert& b, const SdlVert& c) {
        int base = int(out.size());
        out.push_back(a);
        out.push_back(b);
        out.push_back(c);
        idx.insert(idx.end(), {base, base + 1, base + 2});
    }
};


inline bool same_color(const SDL_Color& a, const SDL_Color& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// Linear filtering and straight-alpha blending, as every texture starts.
void prepare(SDL_Texture* t);

}  // namespace eng::platform
