// Without a GPU, redrawing only what changed: a frame's draws onto the
// screen are kept, compared with the last frame's, and only the box where
// they differ is drawn again, every draw clipped to it. The frame keeps its
// pixels between frames, so the picture is the one a full redraw gives.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/platform/sdl/sdl_draw.h"
#include "engine/platform/sdl/sdl_renderer.h"
#include "engine/platform/sdl/scaled_blend.h"

#include <SDL.h>

namespace eng::platform {
namespace {

// The largest box a turned quad our own sampler draws may have (its own
// area is at most 64 x 64 pixels).
constexpr float kTurnedQuadMaxArea = 64 * 64;

// Each box redrawn costs every draw reaching into it once more (SDL's set-up
// per draw); past this many, the boxes that grow least are joined. The
// menu's hundred particles measured fastest left nearly all apart (96 to
// 1000 alike, 48 about a fifth slower).
constexpr size_t kMaxBoxes = 128;

// Frames drawn but not shown (a hidden window) pile up their boxes: past
// this many, the next show sends the whole frame.
constexpr size_t kMaxUnshown = 2 * kMaxBoxes;

// Past this share of the screen a plain full redraw costs no more.
constexpr double kMaxClippedShare = 0.5;

// A quad (a, b, c, ...) with its sides along the axes.
bool upright(const Vertex& a, const Vertex& b, const Vertex& c) {
    return (a.pos.x == b.pos.x || a.pos.y == b.pos.y) && (b.pos.x == c.pos.x || b.pos.y == c.pos.y);
}

}  // namespace

void SdlRenderer::set_redraw_changes_only(bool on) {
    if (n_ops_) resolve(false);
    redraw_changes_only_ = on;
    prev_valid_ = false;
}

bool SdlRenderer::deferring() const { return software_ && redraw_changes_only_ && !target_ && !replaying_; }

SdlRenderer::ScreenOp& SdlRenderer::next_op() {
    if (n_ops_ == ops_.size()) ops_.emplace_back();
    return ops_[n_ops_++];
}

// The pixels some vertices may touch: their box (points are pixels on the
// software renderer's frame, y up) and `margin` pixels for filtering and rounding.
SdlRenderer::PixelBox SdlRenderer::vertex_box(const Vertex* v, const int* idx, int n, int margin) const {
    float x0 = v[idx[0]].pos.x, x1 = x0, y0 = v[idx[0]].pos.y, y1 = y0;
    for (int i = 1; i < n; ++i) {
        const Vec2 p = v[idx[i]].pos;
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    if (!(std::fabs(x0) < 1e7f && std::fabs(x1) < 1e7f && std::fabs(y0) < 1e7f && std::fabs(y1) < 1e7f))
        return screen_box();  // not numbers, or far off: take all
    const float w = points_.w, h = points_.h;
    auto px = [](float f, float hi) { return int(std::clamp(f, 0.0f, hi)); };
    const float m = float(margin);
    return {px(std::floor(x0) - m, w), px(std::floor(h - y1) - m, h), px(std::ceil(x1) + m, w),
            px(std::ceil(h - y0) + m, h)};
}

// The quads nodes draw, (a, b, c), (a, c, d), as software_triangles finds them.
void SdlRenderer::make_pieces(ScreenOp& op) const {
    op.pieces.clear();
    op.filled.clear();
    op.box = {};
    const int* idx = op.idx.data();
    const int ni = int(op.idx.size());
    int i = 0;
    while (i + 3 <= ni) {
        const int* q = idx + i;
        const int n = i + 6 <= ni && q[3] == q[0] && q[4] == q[2] ? 6 : 3;
        ScreenOp::Piece p;
        p.first = i;
        p.count = n;
        FilledKey key;
        p.exact = clip_exact(op.tex, op.blend, op.v.data(), q, n, &key);
        // A picture's quad our own paths draw touches only pixels within its
        // corners: a turned one (a particle, mostly) those whose centres it
        // holds or the filler's whole pixels, an upright one the rectangle
        // its corners make whole as SDL does (a copy, or draw_scaled). A
        // pixel each way is room enough for the roundings.
        p.box = vertex_box(op.v.data(), q, n, p.exact && op.tex && n == 6 ? 1 : 2);
        if (p.exact && key.box.x1 > key.box.x0) {
            p.filled = int(op.filled.size());
            op.filled.push_back(key);
        }
        op.box.add(p.box);
        op.pieces.push_back(p);
        i += n;
    }
}

// SDL's scaled blits place their texels from where the clipped rectangle
// starts, so a scaled, unturned picture cut by a clip shows slightly shifted
// texels; everything else (copies one to one at whole pixels, the triangle
// filler, our own samplers and scaled copies, fills) draws the same pixels
// whatever the clip.
bool SdlRenderer::clip_exact(const SdlTexture* st, BlendFunc blend, const Vertex* v, const int* idx, int n,
                             FilledKey* key) const {
    key->box = {};
    if (!st || st->width <= 0 || st->height <= 0) return true;
    const Vertex &a = v[idx[0]], &b = v[idx[1]], &c = v[idx[2]];
    if (!upright(a, b, c)) {
        // SDL's triangle filler steps from where the clip starts too; small
        // turned pictures are our own sampler's (software_turned_quad), big
        // opaque white ones are worked out as the filler copies them
        // (software_filled_quad): both exact.
        if (n != 6 || st->is_target()) return false;
        if (filled_quad_exact(st, blend, v, idx, key)) return true;
        key->box = {};
        const bool plain = blend.dst == gl::ONE || !((blend.src == gl::ZERO && blend.dst == gl::ZERO) ||
                                                     (blend.src == gl::ONE && blend.dst == gl::ZERO) ||
                                                     blend.src == gl::DST_COLOR || blend.dst == gl::SRC_COLOR);
        const Vertex& d = v[idx[5]];
        for (const Vertex* p : {&b, &c, &d})
            if (p->color.r != a.color.r || p->color.g != a.color.g || p->color.b != a.color.b || p->color.a != a.color.a)
                return false;
        if (!plain) return false;
        float x0 = a.pos.x, x1 = x0, y0 = a.pos.y, y1 = y0;
        for (int k = 1; k < n; ++k) {
            const Vec2 p = v[idx[k]].pos;
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        return (x1 - x0) * (y1 - y0) <= kTurnedQuadMaxArea;
    }
    if (n != 6) return true;
    if (scaled_quad_clip_exact(st, blend, v, idx)) return true;
    auto span = [](float p, float q, float r) { return std::max({std::fabs(q - p), std::fabs(r - q), std::fabs(r - p)}); };
    const float wx = span(a.pos.x, b.pos.x, c.pos.x), wy = span(a.pos.y, b.pos.y, c.pos.y);
    const float tu = span(a.uv.x, b.uv.x, c.uv.x) * float(st->width), tv = span(a.uv.y, b.uv.y, c.uv.y) * float(st->height);
    if (std::fabs(wx - tu) > 1e-3f || std::fabs(wy - tv) > 1e-3f) return false;
    for (const Vertex* p : {&a, &b, &c})
        if (p->pos.x != std::floor(p->pos.x) || p->pos.y != std::floor(p->pos.y)) return false;
    return true;
}

bool SdlRenderer::same_piece(const ScreenOp& a, const ScreenOp::Piece& pa, const ScreenOp& b,
                             const ScreenOp::Piece& pb) const {
    if (pa.count != pb.count) return false;
    // A big turned picture's pixels follow from its whole pixels and texels
    // alone: turned by a hair, it often draws the same.
    if (pa.filled >= 0 && pb.filled >= 0) return a.filled[size_t(pa.filled)] == b.filled[size_t(pb.filled)];
    for (int k = 0; k < pa.count; ++k) {
        const Vertex &p = a.v[size_t(a.idx[size_t(pa.first + k)])], &q = b.v[size_t(b.idx[size_t(pb.first + k)])];
        if (p.pos.x != q.pos.x || p.pos.y != q.pos.y || p.uv.x != q.uv.x || p.uv.y != q.uv.y ||
            p.color.r != q.color.r || p.color.g != q.color.g || p.color.b != q.color.b || p.color.a != q.color.a)
            return false;
    }
    return true;
}

bool SdlRenderer::plain_upright(const Vertex* const* k, int n, float& x0, float& y0, float& x1, float& y1) {
    x0 = x1 = k[0]->pos.x;
    y0 = y1 = k[0]->pos.y;
    for (int i = 0; i < n; ++i) {
        const Vertex& v = *k[i];
        if (v.color.r != 255 || v.color.g != 255 || v.color.b != 255 || v.color.a != 255) return false;
        x0 = std::min(x0, v.pos.x), x1 = std::max(x1, v.pos.x);
        y0 = std::min(y0, v.pos.y), y1 = std::max(y1, v.pos.y);
    }
    for (int i = 0; i < n; ++i)
        if ((k[i]->pos.x != x0 && k[i]->pos.x != x1) || (k[i]->pos.y != y0 && k[i]->pos.y != y1)) return false;
    return true;
}

// A draw that hides what is under it, in pixels that do not depend on the
// clip: one upright picture, one texel a pixel on whole pixels, unmirrored,
// of full colour and opacity, blended or copied (software_blend_direct's and
// SDL's copies alike then put an opaque texel down as it is).
bool SdlRenderer::cover_of(size_t i, Cover& c) const {
    const ScreenOp& op = ops_[i];
    if (op.clear || !op.tex || !live_.count(op.tex) || op.tex->id_ != op.tex_id || op.tex->is_target() ||
        op.pieces.size() != 1 || op.pieces[0].count != 6)
        return false;
    const BlendFunc bl = op.blend;
    if ((bl.src == gl::ZERO && bl.dst == gl::ZERO) || bl.dst == gl::ONE || bl.src == gl::DST_COLOR ||
        bl.dst == gl::SRC_COLOR)
        return false;
    const SdlTexture& st = *op.tex;
    if (st.width <= 0 || st.height <= 0) return false;
    const int* q = op.idx.data();
    const Vertex* k[4] = {&op.v[size_t(q[0])], &op.v[size_t(q[1])], &op.v[size_t(q[2])], &op.v[size_t(q[5])]};
    float x0, y0, x1, y1;
    if (!plain_upright(k, 4, x0, y0, x1, y1)) return false;
    // The picture one texel a pixel, its texels following the corners.
    float ul = -1, ur = -1, vt = -1, vb = -1;
    for (const Vertex* p : k) {
        float& u = p->pos.x == x0 ? ul : ur;
        float& v = p->pos.y == y1 ? vt : vb;  // y is up: the top is y1
        if ((u >= 0 && u != p->uv.x) || (v >= 0 && v != p->uv.y)) return false;
        u = p->uv.x;
        v = p->uv.y;
    }
    if (x0 != std::floor(x0) || y0 != std::floor(y0) || x1 != std::floor(x1) || y1 != std::floor(y1) ||
        std::fabs(x1) > 1e6f || std::fabs(y1) > 1e6f || std::fabs(x0) > 1e6f || std::fabs(y0) > 1e6f)
        return false;
    if (!(ur > ul && vb > vt) || std::fabs((ur - ul) * float(st.width) - (x1 - x0)) > 1e-3f ||
        std::fabs((vb - vt) * float(st.height) - (y1 - y0)) > 1e-3f)
        return false;
    const float h = points_.h;
    c.op = i;
    c.px = {int(x0), int(h - y1), int(x1), int(h - y0)};
    c.u0 = int(std::lround(ul * float(st.width)));
    c.v0 = int(std::lround(vt * float(st.height)));
    c.tex = op.tex;
    return true;
}

constexpr int kCoverBlock = 8;

// The picture's wholly opaque blocks, once for each version of its pixels.
bool SdlRenderer::opaque_blocks(SdlTexture& t) {
    if (t.cover_version_ == t.version_) return !t.cover_.empty();
    t.cover_version_ = t.version_;
    t.cover_.clear();
    Uint32 format = 0;
    int access = 0, w = 0, h = 0;
    if (SDL_QueryTexture(t.tex_, &format, &access, &w, &h) != 0 || access != SDL_TEXTUREACCESS_STREAMING ||
        format != SDL_PIXELFORMAT_ARGB8888 || w <= 0 || h <= 0)
        return false;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(t.tex_, nullptr, &pixels, &pitch) != 0) return false;
    t.cover_w_ = (w + kCoverBlock - 1) / kCoverBlock;
    t.cover_h_ = (h + kCoverBlock - 1) / kCoverBlock;
    t.cover_.assign(size_t(t.cover_w_) * size_t(t.cover_h_), 1);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(pixels) + size_t(y) * size_t(pitch));
        uint8_t* blocks = t.cover_.data() + size_t(y / kCoverBlock) * size_t(t.cover_w_);
        for (int x = 0; x < w; ++x)
            if (row[x] < 0xff000000u) blocks[x / kCoverBlock] = 0;
    }
    SDL_UnlockTexture(t.tex_);
    return true;
}

// Whether the pixels `d` all lie under opaque texels of `c`; a texel of
// slack each way, so a rounding of the texels' place cannot matter.
bool SdlRenderer::covers(const Cover& c, const PixelBox& d) {
    if (d.empty() || !c.px.holds(d) || !opaque_blocks(*c.tex)) return false;
    const int tx0 = d.x0 - c.px.x0 + c.u0 - 1, tx1 = d.x1 - c.px.x0 + c.u0 + 1;
    const int ty0 = d.y0 - c.px.y0 + c.v0 - 1, ty1 = d.y1 - c.px.y0 + c.v0 + 1;
    const int bw = c.tex->cover_w_;
    if (tx0 < 0 || ty0 < 0 || tx1 > c.tex->width || ty1 > c.tex->height) return false;
    for (int by = ty0 / kCoverBlock; by <= (ty1 - 1) / kCoverBlock; ++by)
        for (int bx = tx0 / kCoverBlock; bx <= (tx1 - 1) / kCoverBlock; ++bx)
            if (!c.tex->cover_[size_t(by) * size_t(bw) + size_t(bx)]) return false;
    return true;
}

// Draws what was gathered: at a frame's end, only where it differs from the
// last frame; mid-frame (a canvas must be drawn into, the screen is read)
// all of it, and the next frame then draws whole. A box is redrawn from the
// frame's first draw, its clear, so it ends as a full redraw would leave it.
void SdlRenderer::resolve(bool frame_end) {
    if (replaying_) return;
    const PixelBox screen = screen_box();
    bool full = !prev_valid_ || !frame_end || n_ops_ == 0 || n_prev_ == 0 || !ops_[0].clear || !prev_ops_[0].clear ||
                ops_[0].colour.a != 255;
    damage_.clear();
    damage_op_.clear();
    covers_.clear();
    auto like = [](const ScreenOp& a, const ScreenOp& b) {
        return a.clear == b.clear && a.tex_id == b.tex_id && a.tex_version == b.tex_version &&
               a.blend.src == b.blend.src && a.blend.dst == b.blend.dst;
    };
    // A draw all of whose pieces are new, or gone: where they lie changed.
    auto all_of = [&](const ScreenOp& op, size_t at) {
        if (op.clear) full = true;
        for (const auto& p : op.pieces) damage_.push_back(p.box);
        damage_op_.resize(damage_.size(), at);
    };
    // The two frames' draws side by side in their order; a draw that comes
    // or goes (a particle system emptied or refilled) only adds its pieces.
    size_t i = 0, j = 0;
    while (!full && (i < n_ops_ || j < n_prev_)) {
        if (i == n_ops_) {
            all_of(prev_ops_[j++], i);
            continue;
        }
        if (j == n_prev_) {
            all_of(ops_[i], i);
            ++i;
            continue;
        }
        const ScreenOp &a = ops_[i], &b = prev_ops_[j];
        if (!like(a, b)) {
            if (j + 1 < n_prev_ && like(a, prev_ops_[j + 1])) {  // b is gone
                all_of(b, i);
                ++j;
            } else if (i + 1 < n_ops_ && like(ops_[i + 1], b)) {  // a is new
                all_of(a, i);
                ++i;
            } else {
                all_of(a, i);
                all_of(b, i);
                ++i, ++j;
            }
            continue;
        }
        if (a.clear) {
            if (a.colour.r != b.colour.r || a.colour.g != b.colour.g || a.colour.b != b.colour.b ||
                a.colour.a != b.colour.a)
                full = true;
            ++i, ++j;
            continue;
        }
        const size_t had = damage_.size();
        if (a.pieces.size() == b.pieces.size()) {
            for (size_t k = 0; k < a.pieces.size(); ++k)
                if (!same_piece(a, a.pieces[k], b, b.pieces[k])) {
                    damage_.push_back(a.pieces[k].box);
                    damage_.push_back(b.pieces[k].box);
                }
            Cover c;
            if (damage_.size() == had && cover_of(i, c)) covers_.push_back(c);
            damage_op_.resize(damage_.size(), i);
        } else {
            all_of(a, i);
            all_of(b, i);
        }
        ++i, ++j;
    }
    // What an unchanged opaque picture drawn later hides, in this frame and
    // the last, shows the same.
    if (!full && !covers_.empty()) {
        size_t out = 0;
        for (size_t k = 0; k < damage_.size(); ++k) {
            bool hidden = false;
            for (const Cover& c : covers_)
                if (c.op > damage_op_[k] && covers(c, damage_[k])) {
                    hidden = true;
                    break;
                }
            if (!hidden) damage_[out++] = damage_[k];
        }
        damage_.resize(out);
    }
    if (!full && !damage_.empty()) {
        damage_.erase(std::remove_if(damage_.begin(), damage_.end(), [](const PixelBox& d) { return d.empty(); }),
                      damage_.end());
        merge(damage_);
        join_boxes(damage_, kMaxBoxes);
        // A piece that a clip would shift is drawn whole or not at all.
        for (bool grew = true; grew && !full;) {
            grew = false;
            for (PixelBox& d : damage_)
                for (size_t i = 0; i < n_ops_; ++i)
                    for (const auto& p : ops_[i].pieces)
                        if (!p.exact && p.box.meets(d) && !d.holds(p.box)) {
                            d.add(p.box);
                            grew = true;
                        }
            if (grew) merge(damage_);
        }
        double area = 0;
        for (const PixelBox& d : damage_) area += double(d.x1 - d.x0) * double(d.y1 - d.y0);
        if (area > kMaxClippedShare * double(screen.x1) * double(screen.y1)) full = true;
    }
    // Textures dropped since they were drawn are not drawn.
    for (size_t i = 0; i < n_ops_; ++i) {
        ScreenOp& op = ops_[i];
        if (op.tex && (!live_.count(op.tex) || op.tex->id_ != op.tex_id)) {
            op.tex = nullptr;
            op.v.clear();
            op.pieces.clear();
            full = true;
        }
    }
    replaying_ = true;
    if (full) {
        for (size_t i = 0; i < n_ops_; ++i) replay(ops_[i]);
        unshown_all_ = true;
        unshown_.clear();
        redrawn_share_ = 1;
    } else {
        double area = 0;
        for (const PixelBox& d : damage_) {
            redraw_box(d);
            // Kept for the window (a headless frame is only read back).
            if (window_ && !unshown_all_) unshown_.push_back(d);
            area += double(d.x1 - d.x0) * double(d.y1 - d.y0);
        }
        redrawn_share_ = area / (double(screen.x1) * double(screen.y1));
        if (unshown_.size() > kMaxUnshown) {  // frames not shown piling up: send all next time
            unshown_all_ = true;
            unshown_.clear();
        }
    }
    replaying_ = false;
    std::swap(ops_, prev_ops_);
    n_prev_ = n_ops_;
    n_ops_ = 0;
    prev_valid_ = frame_end;
}

// The frame's draws again, clipped to `box`, each only with the pieces that
// reach into it; under an opaque cover only what shows through it
// (redraw_layers).
void SdlRenderer::redraw_box(const PixelBox& box) {
    clipping_ = true;
    clip_ = box;
    clear_now();
    const Layers layers = redraw_layers(box);
    if (layers.from < layers.cover) {
        draw_ops(layers.from, layers.cover, layers.under);
        clear_now();
    }
    draw_ops(layers.cover, n_ops_, box);
    clear_now();
    SDL_RenderFlush(renderer_);
    SDL_RenderSetClipRect(renderer_, nullptr);
    clipping_ = false;
}

// Draws [from, to) of the frame's draws clipped to `box`.
void SdlRenderer::draw_ops(size_t from, size_t to, const PixelBox& box) {
    clip_ = box;
    const SDL_Rect r{box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0};
    SDL_RenderSetClipRect(renderer_, &r);
    for (size_t i = from; i < to; ++i) {
        const ScreenOp& op = ops_[i];
        if (op.clear) {
            replay(op);
            continue;
        }
        if (!op.box.meets(box)) continue;
        meeting_.clear();
        for (size_t k = 0; k < op.pieces.size(); ++k)
            if (op.pieces[k].box.meets(box)) meeting_.push_back(k);
        if (meeting_.empty()) continue;
        if (meeting_.size() == op.pieces.size()) {
            draw_now(op.tex, op.v.data(), int(op.v.size()), op.idx.data(), int(op.idx.size()), op.blend);
            continue;
        }
        // A particle system's draw holds every particle's corners and a box
        // reaches only a few: only the corners of those are passed on.
        piece_idx_.clear();
        piece_v_.clear();
        v_from_.clear();
        if (v_slot_.size() < op.v.size()) v_slot_.resize(op.v.size(), -1);
        for (size_t k : meeting_) {
            const auto& p = op.pieces[k];
            for (int i = p.first; i < p.first + p.count; ++i) {
                const auto at = size_t(op.idx[size_t(i)]);
                if (v_slot_[at] < 0) {
                    v_slot_[at] = int(piece_v_.size());
                    piece_v_.push_back(op.v[at]);
                    v_from_.push_back(at);
                }
                piece_idx_.push_back(v_slot_[at]);
            }
        }
        for (size_t at : v_from_) v_slot_[at] = -1;
        draw_now(op.tex, piece_v_.data(), int(piece_v_.size()), piece_idx_.data(), int(piece_idx_.size()), op.blend);
    }
}

// SDL's clear ignores the clip: the box is filled instead.
void SdlRenderer::fill_clip(Color4 c) {
    SDL_BlendMode was = SDL_BLENDMODE_BLEND;
    SDL_GetRenderDrawBlendMode(renderer_, &was);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    const SDL_Rect r{clip_.x0, clip_.y0, clip_.x1 - clip_.x0, clip_.y1 - clip_.y0};
    SDL_RenderFillRect(renderer_, &r);
    SDL_SetRenderDrawBlendMode(renderer_, was);
}

void SdlRenderer::replay(const ScreenOp& op) {
    if (op.clear) {
        if (!clipping_) {
            clear(op.colour);
            return;
        }
        // As on the whole screen, the box's fill waits: an opaque picture
        // over all of the screen drawn first leaves nothing of it.
        clear_now();
        clear_pending_ = true;
        pending_clear_ = op.colour;
        return;
    }
    if (op.v.empty()) return;
    draw_now(op.tex, op.v.data(), int(op.v.size()), op.idx.data(), int(op.idx.size()), op.blend);
}

}  // namespace eng::platform
