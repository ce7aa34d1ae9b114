// Textures and canvases: made, wrapped, dropped, and drawn into.
#include "engine/platform/sdl/sdl_renderer.h"

#include "engine/platform/sdl/sdl_draw.h"

#include <SDL.h>

#include "engine/core/png_size.h"

namespace eng::platform {

void prepare(SDL_Texture* t) {
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    // A spare handed back by new_texture still has whatever modes its last user set, so both are
    // set afresh here.
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
}

SdlTexture::SdlTexture(SdlRenderer* owner, SDL_Texture* tex, bool target)
    : owner_(owner), tex_(tex), target_(target) {
    SDL_QueryTexture(tex, nullptr, nullptr, &width, &height);
    // Until set_visible narrows it, the visible box is the whole picture, from 0,0 to
    // width,height.
    vis_x1_ = width;
    vis_y1_ = height;
}

SdlTexture::~SdlTexture() {
    if (!owner_) return;  // the renderer went first and freed it
    // Unbound while tex_ still exists: release may destroy it or hand it to the spares, and
    // target_ must not point at a dead object.
    if (owner_->target_ == this) owner_->set_target(nullptr);
    owner_->live_.erase(this);
    if (!target_) owner_->kept_.drop(id_);
    owner_->release(tex_, spare_ok_, target_);
}

std::shared_ptr<Texture> SdlRenderer::wrap(SDL_Texture* t, bool target) {
    // The wrapper now owns t: its destructor passes it to release and takes the raw pointer back
    // out of live_.
    auto tex = std::make_shared<SdlTexture>(this, t, target);
    tex->id_ = next_texture_id_++;
    live_.insert(tex.get());
    return tex;
}

std::shared_ptr<Texture> SdlRenderer::load_texture(const std::string& path, std::string& error) {
    Image img;
    if (!read_png_file(path, img, error)) return nullptr;
    auto t = create_texture(img.width, img.height, img.rgba.data());
    if (!t) error = SDL_GetError();
    return t;
}

std::shared_ptr<Texture> SdlRenderer::create_texture(int w, int h, const uint8_t* rgba) {
    if (w <= 0 || h <= 0 || !rgba) return nullptr;
    if (software_) return software_texture_rgba(w, h, rgba);
    // The surface borrows rgba without copying, so the caller's pixels must stay put until
    // texture_from returns.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba), w, h, 32,
                                                        w * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    auto t = texture_from(s);
    SDL_FreeSurface(s);
    return t;
}

std::shared_ptr<Texture> SdlRenderer::create_prepared_texture(const PreparedImage& img) {
    if (software_ && img.order == PixelOrder::Argb) return software_texture_prepared(img);
    return Renderer::create_prepared_texture(img);
}

std::shared_ptr<Texture> SdlRenderer::texture_from(SDL_Surface* s) {
    if (software_) return software_texture(s);
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, s);
    if (!t) return nullptr;
    prepare(t);
    return wrap(t, false);
}

std::shared_ptr<Texture> SdlRenderer::create_target(int w, int h) {
    if (w <= 0 || h <= 0) return nullptr;
    SDL_Texture* t = new_texture(w, h, true);
    if (!t) return nullptr;
    prepare(t);
    auto tex = wrap(t, true);
    static_cast<SdlTexture*>(tex.get())->spare_ok_ = spare_size(w, h);
    // A spare canvas still holds its last picture, so it is cleared whole before use, and the
    // caller's target is put back.
    Texture* old = set_target(tex.get());
    clear({0, 0, 0, 0});
    set_target(old);
    return tex;
}

Texture* SdlRenderer::set_target(Texture* target) {
    auto* t = static_cast<SdlTexture*>(target);
    // A picture that is no canvas, or one without an SDL texture, selects the screen instead.
    if (t && (!t->is_target() || !t->tex_)) t = nullptr;
    // A canvas drawn on the screen earlier this frame, drawn into now: those
    // draws must land first, with what it held then.
    if (t && !replaying_)
        for (size_t i = 0; i < n_ops_; ++i)
            if (ops_[i].tex == t) {
                // One resolve covers the whole queue, so the search ends at the first match.
                resolve(false);
                break;
            }
    clear_now();
    Texture* old = target_;
    SDL_SetRenderTarget(renderer_, t ? t->tex_ : nullptr);
    // Counted at each binding, whether or not anything is then drawn.
    if (t) ++t->version_;
    target_ = t;
    if (!t && clipping_) {
        // x1 and y1 lie just outside the clip: x0 = 10, x1 = 110 is 100 wide.
        const SDL_Rect r{clip_.x0, clip_.y0, clip_.x1 - clip_.x0, clip_.y1 - clip_.y0};
        SDL_RenderSetClipRect(renderer_, &r);
    }
    // The previous target, null for the screen, lets callers such as create_target restore it.
    return old;
}

}  // namespace eng::platform
