#pragma once
// The SDL2 drawing back end: SDL_Renderer with SDL_RenderGeometry, so any
// node transform draws exactly. Two ways to make one: over a window (the
// accelerated renderer when there is one, else software), or headless on
// SDL's software renderer drawing into a surface of the visible size.
#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/renderer.h"
#include "engine/platform/sdl/pixel_blend.h"
#include "engine/platform/sdl/pixel_cache.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;
union SDL_Event;

namespace eng::platform {

// Makes SDL2_image the core's PNG decoder (eng::set_png_decoder), for every
// picture from then on. The runner does it first thing; a tool or test that
// draws pictures without the runner does it before its first picture.
void use_sdl_png_decoder();

class FrameScaler;
class SdlRenderer;
struct ScaledDraw;
struct SdlVert;
enum class DrawMode : int;

class SdlTexture : public Texture {
public:
    SdlTexture(SdlRenderer* owner, SDL_Texture* tex, bool target);
    ~SdlTexture() override;
    SDL_Texture* sdl() const { return tex_; }
    bool is_target() const { return target_; }

private:
    friend class SdlRenderer;
    SdlRenderer* owner_;
    SDL_Texture* tex_;
    bool target_;
    // Pixels outside this box are fully transparent (software drawing skips them).
    int vis_x0_ = 0, vis_y0_ = 0, vis_x1_ = 0, vis_y1_ = 0;
    bool opaque_ = false;  // every texel has alpha 255
    bool spare_ok_ = false;  // may be kept for another picture of its size when dropped
    // A canvas: its pixels [x0, x1) x [y0, y1) in solid_ are opaque but
    // where a box of holes_ (drawn into since) meets them.
    std::array<int, 4> solid_{};
    std::vector<std::array<int, 4>> holes_;
    // Which blocks of kCoverBlock x kCoverBlock texels are wholly opaque (1),
    // worked out when first asked, for `cover_version_`.
    std::vector<uint8_t> cover_;
    int cover_w_ = 0, cover_h_ = 0;
    uint64_t cover_version_ = ~uint64_t(0);
    // Never reused, and counted up whenever its pixels may have changed: a
    // draw of it is the same as last frame's only with both the same.
    uint64_t id_ = 0, version_ = 0;
};

class SdlRenderer : public Renderer {
public:
    // Draws into a W x H surface (one pixel per point); nullptr with `error` set on failure.
    static std::unique_ptr<SdlRenderer> create_headless(Size points, std::string& error);
    // Draws into `window`, showing `points` scaled to fit and letterboxed. Without a
    // GPU the picture is drawn one pixel a point into a frame of our own and
    // scaled into the window once a frame, so every draw stays unscaled.
    static std::unique_ptr<SdlRenderer> create_for_window(SDL_Window* window, Size points,
                                                          std::string& error);
    ~SdlRenderer() override;

    std::shared_ptr<Texture> load_texture(const std::string& path, std::string& error) override;
    std::shared_ptr<Texture> create_texture(int w, int h, const uint8_t* rgba) override;
    // Without a GPU the texture is ARGB and drawing skips its transparent border.
    PixelWants pixel_wants() const override { return software_ ? software_pixel_wants() : PixelWants{}; }
    static PixelWants software_pixel_wants() { return {PixelOrder::Argb, true}; }
    std::shared_ptr<Texture> create_prepared_texture(const PreparedImage& img) override;
    std::shared_ptr<Texture> create_target(int w, int h) override;
    Texture* set_target(Texture* target) override;
    Texture* target() const override { return target_; }
    void clear(Color4 c) override;
    void draw_triangles(Texture* tex, const Vertex* v, int nv, const int* idx, int ni,
                        BlendFunc blend) override;
    void flush() override;
    void end_frame() override;
    Size screen_points() const override { return points_; }

    // RGBA of `target` (nullptr: the screen; a GPU window only while shown unscaled), top row first.
    bool read_pixels(Texture* target, std::vector<uint8_t>& rgba, int& w, int& h);
    // What the screen shows now, as a PNG file.
    bool save_png(const std::string& path, std::string& error);
    void present();
    // The SDL render driver in use ("software", "opengl", ...).
    std::string driver_name() const;
    bool software() const;
    SDL_Renderer* sdl() const { return renderer_; }
    // The bars beside the letterboxed screen (black until set).
    void set_bar_color(Color4 c) { bars_ = c; }
    // Without a GPU, each frame redraws only the pixels where its draws differ
    // from the last frame's (on by default; off draws every frame whole, for
    // the comparison that proves both give the same picture, and with the
    // SELKORA_FULL_REDRAW environment variable set).
    void set_redraw_changes_only(bool on);
    // Pixels the last frame redrew (its share of the screen, 0..1).
    double last_redrawn_share() const { return redrawn_share_; }

private:
    friend class SdlTexture;
    SdlRenderer(SDL_Renderer* r, SDL_Surface* surface, Size points);
    // An ARGB surface of `points` and a software renderer drawing into it.
    static bool make_frame(Size points, SDL_Surface*& s, SDL_Renderer*& r, std::string& error);
    std::shared_ptr<Texture> wrap(SDL_Texture* t, bool target);
    std::shared_ptr<Texture> texture_from(SDL_Surface* s);
    float target_height() const;
    struct Batch;  // scratch geometry, reused between draws
    void map_vertices(Batch& b, const Vertex* v, int nv, DrawMode mode) const;
    int sdl_blend(DrawMode mode) const;  // an SDL_BlendMode
    void flush_batch(Batch& b, SDL_Texture* t);
    void clear_now();  // the screen's clear, if one still waits
    bool letterboxed() const;
    void fill_screen(Color4 c);  // the visible area only, never the bars
    void fill_clip(Color4 c);    // the box this frame redraws
    void paint_bars();
    bool covers_screen(const Batch& b, int ni) const;

    // The software renderer's own paths (sdl_software.cpp).
    std::shared_ptr<Texture> software_texture(SDL_Surface* s);
    std::shared_ptr<Texture> software_texture_rgba(int w, int h, const uint8_t* rgba);
    std::shared_ptr<Texture> software_texture_prepared(const PreparedImage& img);
    // An ARGB texture whose rows `fill` writes; it says where they show anything.
    std::shared_ptr<Texture> software_streaming(int w, int h,
                                                const std::function<VisibleBox(uint8_t* rows, size_t pitch)>& fill);
    static void set_visible(SdlTexture& st, const VisibleBox& box);
    // Textures of the screen's size come from, and go back to, a few spares.
    bool spare_size(int w, int h) const;
    SDL_Texture* new_texture(int w, int h, bool target);
    void release(SDL_Texture* t, bool spare_ok, bool target);
    static bool software_copies(const SdlTexture* st, DrawMode mode, const Vertex* v, int nv);
    void software_triangles(Batch& b, const SdlTexture* st, DrawMode mode, const int* idx, int ni);
    bool software_quad(Batch& b, int a, int bi, int c, int d, bool textured, bool erase);
    bool software_scratch_quad(Batch& b, int a, int bi, int c, int d);
    bool software_filled_quad(Batch& b, const SdlVert* const* corners, int bx, int by, int bw, int bh);
    bool draw_locked(Batch& b, const std::function<bool(const uint32_t* tex, int pitch)>& draw);
    void scratch_box(float ax, float ay, float bx_, float by_, float cx, float cy, float dx, float dy, int& bx, int& by,
                     int& bw, int& bh) const;
    bool software_blend_direct(Batch& b, const SdlVert& top_left, const SdlVert& bottom_right);
    bool canvas_blend_direct(const SdlTexture& canvas, int u0, int v0, int x0, int y0, int w, int h);
    // Canvases (sdl_software_canvas.cpp).
    static void canvas_cleared(SdlTexture& canvas, Color4 c);
    void canvas_drawn(const Batch& b, const SdlTexture* st, DrawMode mode, const int* idx, int ni);
    static bool canvas_solid(const SdlTexture& canvas, int x0, int y0, int x1, int y1);
    bool software_scaled(Batch& b, const SdlVert& top_left, const SdlVert& bottom_right);  // scaled_blend.cpp
    bool canvas_scaled(SDL_Texture* t, const ScaledDraw& d);
    bool software_turned_quad(Batch& b, int a, int bi, int c, int d);
    SDL_Surface* direct_screen() const;
    void software_triangle(Batch& b, const SdlVert& a, const SdlVert& c1, const SdlVert& c2,
                           bool textured, int depth);

    // Pixels [x0, x1) x [y0, y1) of the screen.
    struct PixelBox {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool empty() const { return x1 <= x0 || y1 <= y0; }
        void add(const PixelBox& o);
        bool meets(const PixelBox& o) const { return !empty() && !o.empty() && o.x0 < x1 && x0 < o.x1 && o.y0 < y1 && y0 < o.y1; }
        bool holds(const PixelBox& o) const { return o.x0 >= x0 && o.x1 <= x1 && o.y0 >= y0 && o.y1 <= y1; }
    };
    // What decides the pixels of a quad software_filled_quad draws.
    struct FilledKey {
        FilledQuadKey quad;
        PixelBox box;  // the scratch canvas's place
        bool operator==(const FilledKey& o) const {
            return quad == o.quad && box.x0 == o.box.x0 && box.y0 == o.box.y0 && box.x1 == o.box.x1 && box.y1 == o.box.y1;
        }
    };
    bool filled_quad_exact(const SdlTexture* st, BlendFunc blend, const Vertex* v, const int* idx, FilledKey* key) const;
    // A frame's draws onto the screen, kept to compare with the next frame's.
    struct ScreenOp {
        bool clear = false;
        Color4 colour{};
        SdlTexture* tex = nullptr;
        uint64_t tex_id = 0, tex_version = 0;
        BlendFunc blend{};
        std::vector<Vertex> v;
        std::vector<int> idx;
        PixelBox box;  // the pixels it may touch
        // Its quads and lone triangles: where each starts in idx, its index
        // count (6 or 3), the pixels it may touch, and whether, cut by a clip
        // rectangle, it draws the same pixels inside.
        struct Piece {
            int first = 0, count = 0;
            PixelBox box;
            bool exact = true;
            int filled = -1;  // drawn by software_filled_quad: its key in `filled`
        };
        std::vector<Piece> pieces;
        std::vector<FilledKey> filled;
    };
    bool deferring() const;
    ScreenOp& next_op();  // the next slot of this frame's draws
    void resolve(bool frame_end);
    void replay(const ScreenOp& op);
    void draw_now(Texture* tex, const Vertex* v, int nv, const int* idx, int ni, BlendFunc blend);
    PixelBox vertex_box(const Vertex* v, const int* idx, int n, int margin) const;
    void make_pieces(ScreenOp& op) const;
    bool clip_exact(const SdlTexture* st, BlendFunc blend, const Vertex* v, const int* idx, int n, FilledKey* key) const;
    bool same_piece(const ScreenOp& a, const ScreenOp::Piece& pa, const ScreenOp& b, const ScreenOp::Piece& pb) const;
    // How a box is redrawn: the draws [from, cover) only inside `under` (a
    // part of the box, all that shows through the draw at `cover`), then
    // [cover, end) in the whole box (sdl_software_canvas.cpp).
    struct Layers {
        size_t from = 0, cover = 0;
        PixelBox under;
    };
    Layers redraw_layers(const PixelBox& box) const;
    bool shows_through(const ScreenOp& op, const PixelBox& box, PixelBox& under) const;
    // Whether the corners are drawn at full colour and opacity and lie on
    // the corners of their box, which it gives (points, y up).
    static bool plain_upright(const Vertex* const* corners, int n, float& x0, float& y0, float& x1, float& y1);
    void draw_ops(size_t from, size_t to, const PixelBox& box);
    void redraw_box(const PixelBox& box);
    // An unchanged draw of opaque texels one to one onto whole pixels: what
    // it hides needs no redraw. Texel (u0, v0) lands on pixel (px.x0, px.y0).
    struct Cover {
        size_t op;
        PixelBox px;
        int u0, v0;
        SdlTexture* tex;
    };
    bool cover_of(size_t op, Cover& c) const;
    bool opaque_blocks(SdlTexture& t);
    bool covers(const Cover& c, const PixelBox& d);
    std::vector<Cover> covers_;
    std::vector<size_t> damage_op_;  // which draw each of damage_ comes from
    static void merge(std::vector<PixelBox>& boxes);
    void join_boxes(std::vector<PixelBox>& boxes, size_t most);
    std::vector<char> join_alive_;
    std::vector<double> join_cost_;
    std::vector<size_t> join_with_;
    std::vector<PixelBox> damage_;
    std::vector<size_t> meeting_;  // a draw's pieces reaching into the box drawn
    std::vector<int> piece_idx_;
    std::vector<Vertex> piece_v_;  // the corners a box's pieces use, renumbered
    std::vector<int> v_slot_;      // a draw's corner's place in piece_v_, or -1
    std::vector<size_t> v_from_;   // which corners piece_v_ holds
    bool redraw_changes_only_ = true;
    bool replaying_ = false;
    std::vector<ScreenOp> ops_, prev_ops_;
    size_t n_ops_ = 0, n_prev_ = 0;
    bool prev_valid_ = false;
    bool clipping_ = false;
    PixelBox clip_;  // while clipping_: the only pixels this frame redraws
    // What the window has not been sent yet: all of the frame, or these boxes.
    bool unshown_all_ = true;
    std::vector<PixelBox> unshown_;
    SDL_Surface* shown_surface_ = nullptr;
    int shown_w_ = 0, shown_h_ = 0;
    PixelBox screen_box() const { return {0, 0, int(points_.w), int(points_.h)}; }
    bool show_all_ = true;
    double redrawn_share_ = 1;
    uint64_t next_texture_id_ = 1;

    SDL_Renderer* renderer_;
    SDL_Surface* surface_;  // headless, and a window's frame without a GPU
    // A window without a GPU: the renderer showing the frame in it (it also
    // maps mouse and finger positions into the letterboxed points), and the
    // frame as its texture.
    SDL_Renderer* window_renderer_ = nullptr;
    SDL_Window* window_ = nullptr;
    SDL_Texture* frame_ = nullptr;
    std::unique_ptr<FrameScaler> scaler_;
    bool show_frame();
    // A window of the frame's size and layout shows the frame's own pixels:
    // the frame is drawn straight into the window's surface, and showing it
    // only sends what changed. SDL makes a new surface when the window's size
    // changes, so the frame takes pixels of its own back (and is drawn
    // whole) first.
    SDL_Surface* shared_ = nullptr;  // the window surface the frame draws into
    int own_pitch_ = 0;
    bool can_share(const SDL_Surface* ws) const;
    void share(SDL_Surface* ws);
    void unshare();
    static int window_event_watch(void* self, SDL_Event* e);
    Size points_;
    Texture* target_ = nullptr;
    std::set<SdlTexture*> live_;
    int premultiplied_mode_ = 0;  // SDL_BlendMode, or 0 when the renderer has none
    bool software_ = false;
    std::unique_ptr<Batch> batch_;
    bool clear_pending_ = false;
    Color4 pending_clear_{};
    Color4 bars_{0, 0, 0, 255};
    int bars_w_ = 0, bars_h_ = 0;  // the software window's output size its bars were painted for
    std::shared_ptr<Texture> scratch_;  // the software path's canvas for rotated pictures
    std::vector<uint32_t> scratch_px_;  // a box of it, read back to blend onto the screen
    std::vector<uint32_t> canvas_px_;   // a box of a canvas, read back to draw on or to blend onto the screen
    // Stretched and turned pictures drawn again unchanged: a screen's
    // particles, buttons and middling pictures, none over 512 KB (more
    // kept measured no faster on the menu); 512 KB more for those first
    // worked out whole, the menu's rocking grass at each new tilt (1 MB
    // measured no faster).
    PixelCache kept_{size_t(2) << 20, size_t(1) << 19};
    Keep keep(const SdlTexture* t) { return t && !t->is_target() ? Keep{&kept_, t->id_, t->version_} : Keep{}; }
    struct Spare {
        SDL_Texture* tex;
        bool target;
    };
    std::vector<Spare> spare_;  // dropped screen-size textures, for the next ones
};

}  // namespace eng::platform
