// Which of the software renderer's quads take the scaled path of
// scaled_blend.cpp, and the renderer's side of it: reading the picture and
// handing its rectangles over.
#include "engine/platform/sdl/scaled_blend.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/platform/sdl/sdl_draw.h"
#include "engine/platform/sdl/sdl_renderer.h"

namespace eng::platform {

bool scaled_quad_clip_exact(const SdlTexture* st, BlendFunc blend, const Vertex* v, const int* q) {
#if !defined(__SSE2__)
    return false;
#endif
    if (!own_scaled_copies_on() || !st || st->is_target() || !st->sdl() || (blend.src == gl::ZERO && blend.dst == gl::ZERO)) return false;
    Uint32 format = 0;
    int access = 0;
    if (SDL_QueryTexture(st->sdl(), &format, &access, nullptr, nullptr) != 0 ||
        format != SDL_PIXELFORMAT_ARGB8888 || access != SDL_TEXTUREACCESS_STREAMING)
        return false;
    // The quads software_triangles hands to software_quad.
    if (q[3] != q[0] || q[4] != q[2] || q[1] == q[0] || q[5] == q[0] || q[1] == q[2] || q[5] == q[2] || q[1] == q[5])
        return false;
    const Vertex* p[4] = {&v[q[0]], &v[q[1]], &v[q[2]], &v[q[5]]};
    for (const Vertex* c : p) {
        if (c->color.r != p[0]->color.r || c->color.g != p[0]->color.g || c->color.b != p[0]->color.b ||
            c->color.a != p[0]->color.a)
            return false;
        if (!(std::fabs(c->pos.x) < 1e6f && std::fabs(c->pos.y) < 1e6f)) return false;
    }
    // Upright, the picture too: along a side in x only u changes, along one in y only v.
    const bool first_along_x = p[0]->pos.y == p[1]->pos.y;
    for (int k = 0; k < 4; ++k) {
        const Vertex &s = *p[k], &e = *p[(k + 1) % 4];
        const bool along_x = (k % 2 == 0) == first_along_x;
        if (along_x ? (s.pos.y != e.pos.y || s.uv.y != e.uv.y) : (s.pos.x != e.pos.x || s.uv.x != e.uv.x))
            return false;
    }
    // Unmirrored: from the top left corner (y is up here) to the bottom right,
    // u and v do not fall (SDL turns a mirrored copy another way).
    int tl = 0, br = 0;
    for (int k = 1; k < 4; ++k) {
        if (p[k]->pos.x <= p[tl]->pos.x && p[k]->pos.y >= p[tl]->pos.y) tl = k;
        if (p[k]->pos.x >= p[br]->pos.x && p[k]->pos.y <= p[br]->pos.y) br = k;
    }
    auto unit = [](float t) { return std::clamp(t, 0.0f, 1.0f); };
    return unit(p[tl]->uv.x) <= unit(p[br]->uv.x) && unit(p[tl]->uv.y) <= unit(p[br]->uv.y);
}

// A rectangle of a picture drawn at another size onto the screen (after the
// crop and the texel snap): SDL's own rectangles, float to int as SDL makes
// them, drawn by draw_scaled. False leaves it to SDL: drawn one to one (the
// unscaled paths are exact), mirrored, no texel wide (SDL then fills the
// rectangle with the colour), or a picture that cannot be read.
bool SdlRenderer::software_scaled(Batch& b, const SdlVert& a, const SdlVert& c) {
    SDL_Surface* screen = direct_screen();
    const bool into_canvas = software_ && target_ && static_cast<SdlTexture*>(target_)->tex_;
    if (!own_scaled_copies_on() || (!screen && !into_canvas) || !b.tex || b.tex->is_target() || b.tex_w <= 0 ||
        b.tex_h <= 0)
        return false;
    SDL_Texture* t = b.tex->tex_;
    Uint32 format = 0;
    int access = 0;
    if (SDL_QueryTexture(t, &format, &access, nullptr, nullptr) != 0 || format != SDL_PIXELFORMAT_ARGB8888 ||
        access != SDL_TEXTUREACCESS_STREAMING)
        return false;
    if (!(std::fabs(a.x) < 1e6f && std::fabs(a.y) < 1e6f && std::fabs(c.x) < 1e6f && std::fabs(c.y) < 1e6f))
        return false;
    ScaledDraw d;
    const float tw = float(b.tex_w), th = float(b.tex_h);
    d.sx = int(a.u * tw);
    d.sy = int(a.v * th);
    d.sw = int(c.u * tw - float(d.sx));
    d.sh = int(c.v * th - float(d.sy));
    d.dx = int(a.x);
    d.dy = int(a.y);
    d.dw = int(c.x - a.x);
    d.dh = int(c.y - a.y);
    if (d.sw <= 0 || d.sh <= 0 || (d.sw == d.dw && d.sh == d.dh)) return false;
    SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
    SDL_GetTextureBlendMode(t, &mode);
    if (mode != SDL_BLENDMODE_NONE && mode != SDL_BLENDMODE_BLEND && mode != SDL_BLENDMODE_ADD &&
        mode != SDL_BLENDMODE_MOD)
        return false;
    d.blend = int(mode);
    d.r = a.c.r;
    d.g = a.c.g;
    d.b = a.c.b;
    d.a = a.c.a;
    // What is queued so far lands first, so the order of drawing holds.
    flush_batch(b, t);
    SDL_RenderFlush(renderer_);
    if (!screen) return canvas_scaled(t, d);
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(t, nullptr, &pixels, &pitch) != 0) return false;
    const PixelBox clip = clipping_ ? clip_ : PixelBox{0, 0, screen->w, screen->h};
    const bool drawn = draw_scaled(static_cast<const uint32_t*>(pixels), pitch, d, screen, clip.x0, clip.y0,
                                   clip.x1, clip.y1, keep(b.tex));
    SDL_UnlockTexture(t);
    return drawn;
}

}  // namespace eng::platform
