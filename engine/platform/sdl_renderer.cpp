#include "engine/platform/sdl_renderer.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>

#include "engine/core/file_read.h"
#include "engine/core/png_size.h"

namespace eng::platform {
namespace {

// What a blend pair becomes on an SDL renderer, which knows a few fixed modes.
enum class Mode { Blend, Premultiplied, Add, Mod, Erase };

Mode mode_for(BlendFunc b, bool target_texture) {
    if (b.src == gl::ZERO && b.dst == gl::ZERO) return Mode::Erase;
    if (b.dst == gl::ONE) return Mode::Add;
    if ((b.src == gl::DST_COLOR && b.dst == gl::ZERO) || (b.src == gl::ZERO && b.dst == gl::SRC_COLOR))
        return Mode::Mod;
    // Pictures are loaded straight-alpha, so "one, one-minus-source-alpha" on them means
    // ordinary blending; a canvas drawn into holds colour already multiplied by alpha.
    if (b.src == gl::ONE && b.dst == gl::ONE_MINUS_SRC_ALPHA && target_texture)
        return Mode::Premultiplied;
    return Mode::Blend;
}

void prepare(SDL_Texture* t) {
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
}

}  // namespace

SdlTexture::SdlTexture(SdlRenderer* owner, SDL_Texture* tex, bool target)
    : owner_(owner), tex_(tex), target_(target) {
    SDL_QueryTexture(tex, nullptr, nullptr, &width, &height);
    vis_x1_ = width;
    vis_y1_ = height;
}

SdlTexture::~SdlTexture() {
    if (!owner_) return;  // the renderer went first and freed it
    if (owner_->target_ == this) owner_->set_target(nullptr);
    owner_->live_.erase(this);
    SDL_DestroyTexture(tex_);
}

SdlRenderer::SdlRenderer(SDL_Renderer* r, SDL_Surface* surface, Size points)
    : renderer_(r), surface_(surface), points_(points), batch_(std::make_unique<Batch>()) {
    SDL_RendererInfo info;
    software_ = SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    SDL_BlendMode pm = SDL_ComposeCustomBlendMode(
        SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
        SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
    // The software renderer has no custom modes; plain blending is exact there for the
    // opaque and fully cleared canvas pixels the game makes.
    if (SDL_SetRenderDrawBlendMode(r, pm) == 0) premultiplied_mode_ = int(pm);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
}

SdlRenderer::~SdlRenderer() {
    SDL_SetRenderTarget(renderer_, nullptr);
    // Textures may outlive us (held by nodes); they must not touch a dead renderer.
    for (SdlTexture* t : live_) {
        SDL_DestroyTexture(t->tex_);
        t->owner_ = nullptr;
        t->tex_ = nullptr;
    }
    live_.clear();
    SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

std::unique_ptr<SdlRenderer> SdlRenderer::create_headless(Size points, std::string& error) {
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    const int w = int(points.w), h = int(points.h);
    if (w <= 0 || h <= 0) {
        error = "bad size";
        return nullptr;
    }
    // The same format as every texture, so opaque pictures are plain copies.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) {
        error = SDL_GetError();
        return nullptr;
    }
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
    if (!r) {
        error = SDL_GetError();
        SDL_FreeSurface(s);
        return nullptr;
    }
    return std::unique_ptr<SdlRenderer>(new SdlRenderer(r, s, points));
}

std::unique_ptr<SdlRenderer> SdlRenderer::create_for_window(SDL_Window* window, Size points,
                                                            std::string& error) {
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_Renderer* r =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (!r) r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    if (!r) {
        error = SDL_GetError();
        return nullptr;
    }
    // SDL keeps the visible size letterboxed in the window and maps mouse and finger
    // events into it.
    SDL_RenderSetLogicalSize(r, int(points.w), int(points.h));
    return std::unique_ptr<SdlRenderer>(new SdlRenderer(r, nullptr, points));
}

std::shared_ptr<Texture> SdlRenderer::wrap(SDL_Texture* t, bool target) {
    auto tex = std::make_shared<SdlTexture>(this, t, target);
    live_.insert(tex.get());
    return tex;
}

std::shared_ptr<Texture> SdlRenderer::load_texture(const std::string& path, std::string& error) {
    // Read whole (a FIFO or device can't hang us, a huge file is refused) and
    // the header checked before decoding: a few bytes can claim gigabytes.
    std::string bytes;
    FileRead got = read_whole_file(path, kMaxPictureBytes, bytes);
    uint32_t w = 0, h = 0;
    if (!got.ok()) {
        error = got.why;
        return nullptr;
    }
    if (!png_header_size(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), w, h, error) ||
        !picture_size_allowed(w, h, kMaxPictureSide, error))
        return nullptr;
    SDL_Surface* s = IMG_LoadTyped_RW(SDL_RWFromConstMem(bytes.data(), int(bytes.size())), 1, "PNG");
    if (!s) {
        error = IMG_GetError();
        return nullptr;
    }
    auto t = texture_from(s);
    SDL_FreeSurface(s);
    if (!t) error = SDL_GetError();
    return t;
}

std::shared_ptr<Texture> SdlRenderer::create_texture(int w, int h, const uint8_t* rgba) {
    if (w <= 0 || h <= 0 || !rgba) return nullptr;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba), w, h, 32,
                                                        w * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    auto t = texture_from(s);
    SDL_FreeSurface(s);
    return t;
}

std::shared_ptr<Texture> SdlRenderer::texture_from(SDL_Surface* s) {
    if (!software_) {
        SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, s);
        if (!t) return nullptr;
        prepare(t);
        return wrap(t, false);
    }
    // The software blitter has fast paths only between like formats, and the
    // screen and canvases are ARGB: convert once here rather than every blit.
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!c) return nullptr;
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, c);
    if (!t) {
        SDL_FreeSurface(c);
        return nullptr;
    }
    prepare(t);
    auto tex = wrap(t, false);
    // Most of the game's full-screen layers are transparent but for a patch; without
    // a GPU, blitting only the box that holds visible pixels is what keeps frames cheap.
    auto* st = static_cast<SdlTexture*>(tex.get());
    int x0 = c->w, y0 = c->h, x1 = 0, y1 = 0;
    bool opaque = true;
    SDL_LockSurface(c);
    for (int y = 0; y < c->h; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(c->pixels) + size_t(y) * size_t(c->pitch));
        int first = -1, last = -1;
        for (int x = 0; x < c->w; ++x) {
            const uint32_t a = row[x] & 0xff000000u;
            if (a != 0xff000000u) opaque = false;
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
    SDL_UnlockSurface(c);
    SDL_FreeSurface(c);
    if (x1 <= x0 || y1 <= y0) x0 = y0 = x1 = y1 = 0;
    st->vis_x0_ = x0;
    st->vis_y0_ = y0;
    st->vis_x1_ = x1;
    st->vis_y1_ = y1;
    st->opaque_ = opaque;
    return tex;
}

std::shared_ptr<Texture> SdlRenderer::create_target(int w, int h) {
    if (w <= 0 || h <= 0) return nullptr;
    SDL_Texture* t =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!t) return nullptr;
    prepare(t);
    auto tex = wrap(t, true);
    Texture* old = set_target(tex.get());
    clear({0, 0, 0, 0});
    set_target(old);
    return tex;
}

Texture* SdlRenderer::set_target(Texture* target) {
    Texture* old = target_;
    auto* t = static_cast<SdlTexture*>(target);
    if (t && (!t->is_target() || !t->tex_)) t = nullptr;
    SDL_SetRenderTarget(renderer_, t ? t->tex_ : nullptr);
    target_ = t;
    return old;
}

float SdlRenderer::target_height() const { return target_ ? float(target_->height) : points_.h; }

void SdlRenderer::clear(Color4 c) {
    if (!target_ && !screen_drawing_) return;
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_RenderClear(renderer_);
}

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
    float pixel_scale = 1;      // target pixels per point
    void emit_triangle(const SdlVert& a, const SdlVert& b, const SdlVert& c) {
        int base = int(out.size());
        out.push_back(a);
        out.push_back(b);
        out.push_back(c);
        idx.insert(idx.end(), {base, base + 1, base + 2});
    }
};

namespace {

// SDL's software triangle blitter works in 32-bit integers: texel coordinate
// times twice the triangle's fixed-point area overflows for big triangles and
// it then reads outside the texture. Big triangles are cut until the product
// stays well inside.
constexpr double kMaxTexelTimesArea = double(1 << 30);

float tri_area_px(const SdlVert& a, const SdlVert& b, const SdlVert& c) {
    return std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
}

SdlVert mid(const SdlVert& a, const SdlVert& b) {
    auto m8 = [](uint8_t p, uint8_t q) { return uint8_t((int(p) + int(q) + 1) / 2); };
    return {(a.x + b.x) / 2, (a.y + b.y) / 2,
            {m8(a.c.r, b.c.r), m8(a.c.g, b.c.g), m8(a.c.b, b.c.b), m8(a.c.a, b.c.a)},
            (a.u + b.u) / 2, (a.v + b.v) / 2};
}

// Narrows one side of a rectangle, positions p0..p1 showing texture coordinates
// t0..t1 (t1 < t0 when mirrored), to the texels lo_px..hi_px. False if nothing is left.
bool crop_axis(float& p0, float& p1, float& t0, float& t1, int lo_px, int hi_px, int size) {
    if (t0 == t1) return true;
    const float lo = float(std::max(0, lo_px)) / size, hi = float(std::min(size, hi_px)) / size;
    const float a = std::min(t0, t1), b = std::max(t0, t1);
    const float na = std::max(a, lo), nb = std::min(b, hi);
    if (na >= nb) return false;
    if (na == a && nb == b) return true;
    const float n0 = t0 < t1 ? na : nb, n1 = t0 < t1 ? nb : na;
    const float k = (p1 - p0) / (t1 - t0);
    const float q0 = p0 + (n0 - t0) * k, q1 = p0 + (n1 - t0) * k;
    p0 = q0;
    p1 = q1;
    t0 = n0;
    t1 = n1;
    return true;
}

bool same_color(const SDL_Color& a, const SDL_Color& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

}  // namespace

void SdlRenderer::draw_triangles(Texture* tex, const Vertex* v, int nv, const int* idx, int ni,
                                 BlendFunc blend) {
    if (nv <= 0 || ni < 3 || !idx) return;
    if (!target_ && !screen_drawing_) return;
    auto* st = static_cast<SdlTexture*>(tex);
    SDL_Texture* t = st ? st->tex_ : nullptr;
    Mode mode = mode_for(blend, st && st->is_target());
    if (mode == Mode::Premultiplied && !premultiplied_mode_) mode = Mode::Blend;
    const bool erase = mode == Mode::Erase;
    // Every renderer, the software one included, can overwrite with (0,0,0,0):
    // the pixels under the whole quad become transparent whatever the picture.
    if (erase) t = nullptr;

    Batch& b = *batch_;
    b.in.resize(size_t(nv));
    // Our points have y up from the target's bottom; SDL's pixels have y down.
    const float h = target_height();
    for (int i = 0; i < nv; ++i) {
        SDL_Color c{v[i].color.r, v[i].color.g, v[i].color.b, v[i].color.a};
        if (mode == Mode::Premultiplied) {
            // Opacity must dim the colour too when the source factor is one.
            c.r = uint8_t(c.r * c.a / 255);
            c.g = uint8_t(c.g * c.a / 255);
            c.b = uint8_t(c.b * c.a / 255);
        } else if (erase) {
            c = {0, 0, 0, 0};
        }
        b.in[size_t(i)] = {v[i].pos.x, h - v[i].pos.y, c, std::clamp(v[i].uv.x, 0.0f, 1.0f),
                           std::clamp(v[i].uv.y, 0.0f, 1.0f)};
    }
    for (int i = 0; i < ni; ++i)
        if (idx[i] < 0 || idx[i] >= nv) return;

    SDL_BlendMode bm = SDL_BLENDMODE_BLEND;
    switch (mode) {
    case Mode::Blend: bm = SDL_BLENDMODE_BLEND; break;
    case Mode::Premultiplied: bm = SDL_BlendMode(premultiplied_mode_); break;
    case Mode::Add: bm = SDL_BLENDMODE_ADD; break;
    case Mode::Mod: bm = SDL_BLENDMODE_MOD; break;
    case Mode::Erase: bm = SDL_BLENDMODE_NONE; break;
    }
    if (software_ && mode == Mode::Blend && st && st->opaque_ && t) {
        // An opaque picture drawn fully opaque replaces what is under it: a plain
        // copy gives the same pixels as blending, at a fraction of the cost.
        bool all_opaque = true;
        for (int i = 0; i < nv && all_opaque; ++i) all_opaque = v[i].color.a == 255;
        if (all_opaque) bm = SDL_BLENDMODE_NONE;
    }
    if (t) SDL_SetTextureBlendMode(t, bm);
    else SDL_SetRenderDrawBlendMode(renderer_, bm);

    b.out.clear();
    b.idx.clear();
    if (!software_) {
        b.out = b.in;
        b.idx.assign(idx, idx + (ni - ni % 3));
    } else {
        b.tex_w = b.tex_h = 0;
        if (t) SDL_QueryTexture(t, nullptr, nullptr, &b.tex_w, &b.tex_h);
        b.tex = t ? st : nullptr;
        b.may_crop = b.tex && !st->is_target() && (mode == Mode::Blend || mode == Mode::Add);
        b.pixel_scale = 1;
        if (!target_) {
            float sx = 1, sy = 1;
            SDL_RenderGetScale(renderer_, &sx, &sy);
            b.pixel_scale = std::max(sx, sy);
        }
        int i = 0;
        while (i + 3 <= ni) {
            const int* q = idx + i;
            // The quads nodes draw: (a, b, c), (a, c, d) around a parallelogram.
            if (i + 6 <= ni && q[3] == q[0] && q[4] == q[2] && q[1] != q[0] && q[5] != q[0] &&
                q[1] != q[2] && q[5] != q[2] && q[1] != q[5]) {
                if (!software_quad(b, q[0], q[1], q[2], q[5], t != nullptr, erase)) {
                    software_triangle(b, b.in[size_t(q[0])], b.in[size_t(q[1])], b.in[size_t(q[2])], t != nullptr, 0);
                    software_triangle(b, b.in[size_t(q[0])], b.in[size_t(q[2])], b.in[size_t(q[5])], t != nullptr, 0);
                }
                i += 6;
            } else {
                software_triangle(b, b.in[size_t(q[0])], b.in[size_t(q[1])], b.in[size_t(q[2])], t != nullptr, 0);
                i += 3;
            }
        }
    }
    flush_batch(b, t);
}

// SDL's software renderer turns a pair of triangles it recognises as an
// axis-aligned rectangle into a blit: exact and many times faster than its
// triangle filler. It only recognises them with the top-left to bottom-right
// diagonal shared, and it reads the picture's orientation from those two
// corners alone, so only true unrotated rectangles are handed over that way.
// Returns false when the quad must be drawn as triangles.
bool SdlRenderer::software_quad(Batch& b, int ia, int ib, int ic, int id, bool textured, bool erase) {
    const SdlVert* p[4] = {&b.in[size_t(ia)], &b.in[size_t(ib)], &b.in[size_t(ic)], &b.in[size_t(id)]};
    for (int k = 1; k < 4; ++k)
        if (!same_color(p[k]->c, p[0]->c)) return false;
    // Each side runs along x or along y, alternately; along a side running in
    // x only u may change, along one running in y only v.
    bool first_along_x = p[0]->y == p[1]->y;
    for (int k = 0; k < 4; ++k) {
        const SdlVert& s = *p[k];
        const SdlVert& e = *p[(k + 1) % 4];
        bool along_x = (k % 2 == 0) == first_along_x;
        if (along_x ? (s.y != e.y || s.v != e.v) : (s.x != e.x || s.u != e.u)) return false;
    }
    int tl = 0, br = 0;
    for (int k = 1; k < 4; ++k) {
        if (p[k]->x <= p[tl]->x && p[k]->y <= p[tl]->y) tl = k;
        if (p[k]->x >= p[br]->x && p[k]->y >= p[br]->y) br = k;
    }
    if (p[tl]->x == p[br]->x || p[tl]->y == p[br]->y) return true;  // nothing to draw
    if (erase) {
        // A rectangle fill of SDL's software path blends whatever the draw mode says;
        // a plain overwrite goes through its fill-rect call instead.
        SDL_FRect r{p[tl]->x, p[tl]->y, p[br]->x - p[tl]->x, p[br]->y - p[tl]->y};
        flush_batch(b, nullptr);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
        SDL_RenderFillRectF(renderer_, &r);
        return true;
    }
    SdlVert a = *p[tl], c = *p[br];
    if (textured && b.may_crop && b.tex_w > 0 && b.tex_h > 0) {
        // One texel of margin keeps filtered edges as they were.
        const SdlTexture& st = *b.tex;
        if (!crop_axis(a.x, c.x, a.u, c.u, st.vis_x0_ - 1, st.vis_x1_ + 1, b.tex_w) ||
            !crop_axis(a.y, c.y, a.v, c.v, st.vis_y0_ - 1, st.vis_y1_ + 1, b.tex_h))
            return true;  // nothing visible
    }
    if (textured && b.tex_w > 0 && b.tex_h > 0) {
        // SDL truncates u * width to a texel; land just past the intended one.
        auto snap = [](float u, int size) {
            float n = std::round(u * size);
            return n < size ? (n + 0.01f) / size : 1.0f;
        };
        a.u = snap(a.u, b.tex_w);
        a.v = snap(a.v, b.tex_h);
        c.u = snap(c.u, b.tex_w);
        c.v = snap(c.v, b.tex_h);
    }
    SdlVert top_right = a, bottom_left = a;
    top_right.x = c.x;
    top_right.u = c.u;
    bottom_left.y = c.y;
    bottom_left.v = c.v;
    int base = int(b.out.size());
    b.out.push_back(a);
    b.out.push_back(top_right);
    b.out.push_back(c);
    b.out.push_back(bottom_left);
    b.idx.insert(b.idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    return true;
}

// Triangles get vertices of their own, so SDL never pairs two of them into a
// rectangle it would draw wrongly; textured ones stay half a texel inside the
// picture and are cut small enough for the software blitter.
void SdlRenderer::software_triangle(Batch& b, const SdlVert& a, const SdlVert& c1, const SdlVert& c2,
                                    bool textured, int depth) {
    if (textured && depth < 10) {
        double texel = double(std::max(b.tex_w, b.tex_h) + 1);
        double area_fp = 8.0 * tri_area_px(a, c1, c2) * b.pixel_scale * b.pixel_scale;
        if (texel * area_fp > kMaxTexelTimesArea) {
            SdlVert m01 = mid(a, c1), m12 = mid(c1, c2), m20 = mid(c2, a);
            software_triangle(b, a, m01, m20, true, depth + 1);
            software_triangle(b, m01, c1, m12, true, depth + 1);
            software_triangle(b, m20, m12, c2, true, depth + 1);
            software_triangle(b, m01, m12, m20, true, depth + 1);
            return;
        }
    }
    SdlVert q[3] = {a, c1, c2};
    if (textured && b.tex_w > 0 && b.tex_h > 0) {
        const float iu = 0.5f / b.tex_w, iv = 0.5f / b.tex_h;
        for (auto& p : q) {
            p.u = std::clamp(p.u, iu, 1.0f - iu);
            p.v = std::clamp(p.v, iv, 1.0f - iv);
        }
    }
    b.emit_triangle(q[0], q[1], q[2]);
}

// Sends what is gathered so far, so that a draw made outside the batch keeps its order.
void SdlRenderer::flush_batch(Batch& b, SDL_Texture* t) {
    if (b.idx.empty()) return;
    SDL_RenderGeometryRaw(renderer_, t, &b.out[0].x, sizeof(SdlVert), &b.out[0].c, sizeof(SdlVert),
                          &b.out[0].u, sizeof(SdlVert), int(b.out.size()), b.idx.data(),
                          int(b.idx.size()), sizeof(int));
    b.out.clear();
    b.idx.clear();
}

void SdlRenderer::flush() { SDL_RenderFlush(renderer_); }

void SdlRenderer::present() { SDL_RenderPresent(renderer_); }

bool SdlRenderer::read_pixels(Texture* target, std::vector<uint8_t>& rgba, int& w, int& h) {
    Texture* old = set_target(target);
    if (target && target_ != target) {
        set_target(old);
        return false;
    }
    if (target) {
        w = target->width;
        h = target->height;
    } else if (surface_) {
        w = surface_->w;
        h = surface_->h;
    } else {
        // A window is read only while it shows the points one to one, unletterboxed.
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(renderer_, &ow, &oh);
        if (ow != int(points_.w) || oh != int(points_.h)) {
            set_target(old);
            SDL_SetError("the window is scaled; its screen is not read back");
            return false;
        }
        w = ow;
        h = oh;
    }
    rgba.assign(size_t(w) * size_t(h) * 4, 0);
    int rc = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), w * 4);
    set_target(old);
    return rc == 0;
}

bool SdlRenderer::save_png(const std::string& path, std::string& error) {
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    if (!read_pixels(nullptr, px, w, h)) {
        error = SDL_GetError();
        return false;
    }
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormatFrom(px.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        error = SDL_GetError();
        return false;
    }
    int rc = IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    if (rc != 0) {
        error = IMG_GetError();
        return false;
    }
    return true;
}

std::string SdlRenderer::driver_name() const {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_, &info) != 0 || !info.name) return "unknown";
    return info.name;
}

bool SdlRenderer::software() const { return software_; }

}  // namespace eng::platform
