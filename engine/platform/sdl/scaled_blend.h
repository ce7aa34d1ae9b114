#pragma once
// Pictures drawn at a size not their own on the software renderer (every
// picture on a screen larger than the design size). SDL's scaled copy
// stretches the picture into a new surface of the destination's size, then
// blits that one pixel at a time; here the same stretch (SDL's SSE2 bilinear
// filter, to the bit) goes a few rows at a time into a small buffer and is
// blended four pixels at a time (tinted and fading ones too), or handed to
// SDL's own blit for other modes. Every pixel is worked out from the whole destination
// rectangle, so a clip cuts the picture without shifting a texel, unlike
// SDL's own scaled blit.
#include <cstdint>

#include "engine/core/renderer.h"
#include "engine/platform/sdl/pixel_cache.h"

struct SDL_Surface;

namespace eng::platform {

class SdlTexture;

// Pixels [x0, x1) x [y0, y1) of `src` (`sw` x `sh` texels, rows `src_pitch`
// bytes apart) stretched to `dw` x `dh`, as SDL_SoftStretchLinear gives them,
// into `out` (rows `out_pitch` bytes apart).
void stretch_linear(const uint32_t* src, int src_pitch, int sw, int sh, int dw, int dh, int x0, int y0, int x1,
                    int y1, uint32_t* out, int out_pitch);

// One rectangle of a picture onto one of the target, as SDL's software
// renderer copies a texture: texels [sx, sx + sw) x [sy, sy + sh) onto pixels
// [dx, dx + dw) x [dy, dy + dh), which may reach past the target.
struct ScaledDraw {
    int sx = 0, sy = 0, sw = 0, sh = 0;
    int dx = 0, dy = 0, dw = 0, dh = 0;
    int blend = 1;  // the SDL_BlendMode drawn with (1: SDL_BLENDMODE_BLEND)
    uint8_t r = 255, g = 255, b = 255, a = 255;  // the colour and opacity it is modulated by
};

// Draws `d` from the ARGB8888 picture `tex` (rows `tex_pitch` bytes apart)
// onto the ARGB8888 surface `dst`, only into its pixels [x0, x1) x [y0, y1):
// there, the pixels SDL's linear scaled copy gives without a clip. False,
// drawing nothing, where that cannot be matched (another target format, or
// a build without SSE2, where SDL filters with other roundings). With
// `keep`, a stretch asked for again is kept and blended from there.
bool draw_scaled(const uint32_t* tex, int tex_pitch, const ScaledDraw& d, SDL_Surface* dst, int x0, int y0, int x1,
                 int y1, Keep keep = {});

// The software renderer draws scaled pictures this way, into canvases too,
// and blends canvases onto the screen with blend_argb (on at the start); off
// leaves all of it to SDL, for the comparisons that show both give the same.
void use_own_scaled_copies(bool on);
bool own_scaled_copies_on();

// Whether the software renderer draws the two triangles idx[0..5] of `v` (a
// quad as nodes draw it) with `tex` and `blend` onto the screen the same way
// inside any clip: an upright rectangle of one colour, the picture unmirrored
// and readable, is then a copy SDL cuts exactly, a fill, or draw_scaled.
bool scaled_quad_clip_exact(const SdlTexture* tex, BlendFunc blend, const Vertex* v, const int* idx);

}  // namespace eng::platform
