// Headless frame cost: one step_frame with drawing, on SDL's software
// renderer into a surface, as `selkora --headless` runs.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/director.h"
#include "engine/core/log.h"
#include "engine/platform/run/demo_scene.h"
#include "engine/platform/sdl/pixel_blend.h"
#include "engine/platform/sdl/scaled_blend.h"
#include "engine/platform/sdl/sdl_renderer.h"
#include "engine/core/scene.h"

namespace {

using eng::platform::SdlRenderer;

struct Headless {
    std::unique_ptr<eng::Director> director;
    std::unique_ptr<SdlRenderer> renderer;
    explicit Headless(eng::Size size = {768, 1024}) {
        eng::set_log_sink([](const std::string&) {});
        eng::platform::use_sdl_png_decoder();
        director = std::make_unique<eng::Director>(size);
        std::string err;
        renderer = SdlRenderer::create_headless(size, err);
        if (!renderer) throw std::runtime_error(err);
        director->set_renderer(renderer.get());
    }
    ~Headless() {
        // Nodes hold textures of the renderer: the scenes go first.
        director.reset();
        renderer.reset();
    }
};

void BM_DemoSceneFrame(benchmark::State& state) {
    Headless h;
    h.renderer->set_redraw_changes_only(state.range(0) != 0);
    h.director->run_with_scene(eng::platform::make_demo_scene());
    h.director->apply_pending();
    for (int i = 0; i < 60; ++i) h.director->step_frame();  // past the first pictures
    for (auto _ : state) {
        h.director->step_frame();
        h.renderer->flush();
    }
}
BENCHMARK(BM_DemoSceneFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Full-screen pictures that are mostly transparent, like the game's layers:
// each is a 768x1024 texture with one opaque patch.
std::vector<uint8_t> layer_pixels(int w, int h, int k) {
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4, 0);
    int x0 = (k * 97) % (w - 200), y0 = (k * 151) % (h - 200);
    for (int y = y0; y < y0 + 200; ++y)
        for (int x = x0; x < x0 + 200; ++x) {
            uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = uint8_t(k * 40); p[1] = 120; p[2] = uint8_t(255 - k * 5); p[3] = 255;
        }
    return px;
}

// Layer `k`, a picture of the design size, drawn `scale` times larger in the
// middle of the screen.
void add_layer(Headless& h, eng::Scene& scene, int k, bool opaque, float scale = 1) {
    auto px = layer_pixels(768, 1024, k);
    if (opaque)
        for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    auto s = std::make_unique<eng::Sprite>();
    s->set_texture(h.renderer->create_texture(768, 1024, px.data()), {768, 1024});
    s->set_position(384 * scale, 512 * scale);
    s->set_scale(scale);
    scene.add_child(std::move(s));
}

// Runs `scene` and times its frames.
void time_frames(Headless& h, std::unique_ptr<eng::Scene> scene, benchmark::State& state) {
    h.director->run_with_scene(std::move(scene));
    h.director->apply_pending();
    for (auto _ : state) {
        h.director->step_frame();
        h.renderer->flush();
    }
}

void BM_FullScreenLayers(benchmark::State& state) {
    const int n = int(state.range(0));
    const bool opaque = state.range(1) != 0;
    Headless h;
    // 0: every frame drawn whole (the drawing's own cost); 1: only what
    // changed, which for this still scene is nothing.
    const bool changes_only = state.range(2) != 0;
    h.renderer->set_redraw_changes_only(changes_only);
    auto scene = eng::Scene::create();
    for (int k = 0; k < n; ++k) add_layer(h, *scene, k, opaque);
    time_frames(h, std::move(scene), state);
    state.SetLabel(std::to_string(n) + (opaque ? " opaque" : " mostly transparent") + " layers" +
                   (changes_only ? ", only what changed" : ""));
}
BENCHMARK(BM_FullScreenLayers)->Args({40, 0, 0})->Args({40, 1, 0})->Args({40, 0, 1})->Unit(benchmark::kMillisecond);

// Pictures made at the design size drawn on a screen `scale` times larger,
// as on a tablet: an opaque background and mostly transparent layers, every
// frame drawn whole, by our own scaled path (1) or by SDL's (0).
void BM_ScaledLayers(benchmark::State& state) {
    const int scale = int(state.range(0));
    const bool own = state.range(1) != 0;
    eng::platform::use_own_scaled_copies(own);
    {
        Headless h({768.0f * float(scale), 1024.0f * float(scale)});
        h.renderer->set_redraw_changes_only(false);
        auto scene = eng::Scene::create();
        for (int k = 0; k < 7; ++k) add_layer(h, *scene, k, k == 0, float(scale));
        time_frames(h, std::move(scene), state);
    }
    eng::platform::use_own_scaled_copies(true);
    state.SetLabel("x" + std::to_string(scale) + (own ? ", our scaled path" : ", SDL's scaled blit"));
}
BENCHMARK(BM_ScaledLayers)->Args({1, 1})->Args({2, 0})->Args({2, 1})->Args({3, 1})->Unit(benchmark::kMillisecond);

// A decoded full-screen picture made into a texture: what a scene switch
// pays per picture once decoding happens on workers.
void BM_TextureFromPixels(benchmark::State& state) {
    Headless h;
    auto px = layer_pixels(768, 1024, 3);
    for (auto _ : state) benchmark::DoNotOptimize(h.renderer->create_texture(768, 1024, px.data()));
}
BENCHMARK(BM_TextureFromPixels)->Unit(benchmark::kMillisecond);

// Particles: `n` small turned, tinted quads of a 32x32 picture in one draw,
// as a confetti burst draws them (14 to 16 points, every angle, colours).
void turned_quads(benchmark::State& state, eng::platform::QuadLoop loop) {
    if (!eng::platform::quad_loop_available(loop)) {
        state.SkipWithError("this CPU does not run that pixel loop");
        return;
    }
    const eng::platform::QuadLoop was = eng::platform::use_quad_loop(loop);
    const int n = int(state.range(0));
    const float side = float(state.range(1));
    Headless h;
    std::vector<uint8_t> px(32 * 32 * 4);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            uint8_t* p = &px[size_t(y * 32 + x) * 4];
            const bool inside = x >= 4 && x < 28 && y >= 10 && y < 22;
            p[0] = p[1] = p[2] = 255;
            p[3] = inside ? 255 : (x >= 2 && x < 30 && y >= 8 && y < 24 ? 128 : 0);
        }
    auto tex = h.renderer->create_texture(32, 32, px.data());
    std::vector<eng::Vertex> v;
    std::vector<int> idx;
    for (int k = 0; k < n; ++k) {
        const float cx = 100 + float((k * 37) % 560), cy = 100 + float((k * 91) % 820);
        const float a = float(k) * 0.7f, cs = std::cos(a) * side / 2, sn = std::sin(a) * side / 2;
        const eng::Color4 col{uint8_t(80 + k * 13 % 170), uint8_t(60 + k * 29 % 190), uint8_t(90 + k * 7 % 160), 230};
        const int base = int(v.size());
        v.push_back({{cx - cs + sn, cy - sn - cs}, col, {0, 1}});
        v.push_back({{cx + cs + sn, cy + sn - cs}, col, {1, 1}});
        v.push_back({{cx + cs - sn, cy + sn + cs}, col, {1, 0}});
        v.push_back({{cx - cs - sn, cy - sn + cs}, col, {0, 0}});
        for (int i : {0, 1, 2, 0, 2, 3}) idx.push_back(base + i);
    }
    h.renderer->clear({255, 230, 220, 255});
    for (auto _ : state) {
        h.renderer->draw_triangles(tex.get(), v.data(), int(v.size()), idx.data(), int(idx.size()),
                                   eng::BlendFunc::alpha_straight());
        h.renderer->flush();
    }
    state.counters["us_per_quad"] =
        benchmark::Counter(double(n) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(std::to_string(n) + " quads of " + std::to_string(int(side)) + " px");
    eng::platform::use_quad_loop(was);
}
void BM_TurnedQuads(benchmark::State& state) { turned_quads(state, eng::platform::QuadLoop::best); }
BENCHMARK(BM_TurnedQuads)->Args({433, 14})->Args({100, 26})->Unit(benchmark::kMillisecond);
// The same, four pixels at a time, as a CPU without AVX2 draws them.
void BM_TurnedQuadsFourAtATime(benchmark::State& state) { turned_quads(state, eng::platform::QuadLoop::sse2); }
BENCHMARK(BM_TurnedQuadsFourAtATime)->Args({433, 14})->Args({100, 26})->Unit(benchmark::kMillisecond);

// The menu's big turned pictures (two grasses, a bush, two buttons: 260x120,
// 120x110, 180x180, 100x100, 160x90), turned a little more each frame, onto an
// opaque 768x1024 frame. 0: as before, SDL's triangle filler copying each
// into a clear canvas, that box blended on by blend_argb; 1: worked out
// straight into the frame (blend_filled_quad), the same pixels.
void BM_BigTurnedPictures(benchmark::State& state) {
    const bool ours = state.range(0) != 0;
    const int W = 768, H = 1024;
    const int sizes[5][2] = {{260, 120}, {120, 110}, {180, 180}, {100, 100}, {160, 90}};
    const float centres[5][2] = {{530, 907}, {45, 937}, {639, 794}, {691, 956}, {577, 844}};
    std::vector<std::vector<uint32_t>> pics;
    for (const auto& sz : sizes) {
        std::vector<uint32_t> p(size_t(sz[0]) * size_t(sz[1]));
        for (size_t i = 0; i < p.size(); ++i) p[i] = (i % 7 ? 0xff000000u : 0x80000000u) | uint32_t(i * 2654435761u >> 8);
        pics.push_back(std::move(p));
    }
    std::vector<uint32_t> frame(size_t(W) * H, 0xff336699u), canvas(size_t(W) * H);
    SDL_Surface* cs = SDL_CreateRGBSurfaceWithFormatFrom(canvas.data(), W, H, 32, W * 4, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(cs);
    std::vector<SDL_Texture*> tex;
    for (size_t k = 0; k < 5; ++k) {
        SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, sizes[k][0], sizes[k][1]);
        SDL_UpdateTexture(t, nullptr, pics[k].data(), sizes[k][0] * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
        tex.push_back(t);
    }
    int frame_no = 0;
    for (auto _ : state) {
        const float deg = 2.0f * std::sin(float(frame_no++) * 0.05f);
        for (size_t k = 0; k < 5; ++k) {
            const int tw = sizes[k][0], th = sizes[k][1];
            const float rad = deg * 3.14159265f / 180, c = std::cos(rad), sn = std::sin(rad);
            const float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            float x[4], y[4];
            for (int i = 0; i < 4; ++i) {
                const float dx = corner[i][0] * float(tw) / 2, dy = corner[i][1] * float(th) / 2;
                x[i] = centres[k][0] + dx * c - dy * sn;
                y[i] = centres[k][1] + dx * sn + dy * c;
            }
            const int bx = int(std::floor(std::min({x[0], x[1], x[2], x[3]})));
            const int by = int(std::floor(std::min({y[0], y[1], y[2], y[3]})));
            const int bw = std::min(W, int(std::ceil(std::max({x[0], x[1], x[2], x[3]}))) + 1) - bx;
            const int bh = std::min(H, int(std::ceil(std::max({y[0], y[1], y[2], y[3]}))) + 1) - by;
            eng::platform::FilledQuad q;
            for (int i = 0; i < 4; ++i) {
                q.x[i] = x[i] - float(bx);
                q.y[i] = y[i] - float(by);
                q.u[i] = std::clamp(uv[i][0], 0.5f / float(tw), 1 - 0.5f / float(tw));
                q.v[i] = std::clamp(uv[i][1], 0.5f / float(th), 1 - 0.5f / float(th));
            }
            if (ours) {
                eng::platform::blend_filled_quad(q, pics[k].data(), tw * 4, tw, th, frame.data(), W * 4, bx, by, bx, by,
                                                 bx + bw, by + bh);
                continue;
            }
            SDL_Rect box{0, 0, bw, bh};
            SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(r, 0, 0, 0, 0);
            SDL_RenderFillRect(r, &box);
            SDL_Vertex v[6];
            const int order[6] = {0, 1, 2, 0, 2, 3};
            for (int i = 0; i < 6; ++i) v[i] = {{q.x[order[i]], q.y[order[i]]}, {255, 255, 255, 255}, {q.u[order[i]], q.v[order[i]]}};
            SDL_RenderGeometry(r, tex[k], v, 6, nullptr, 0);
            SDL_RenderFlush(r);
            eng::platform::blend_argb(canvas.data(), W * 4, frame.data() + size_t(by) * W + size_t(bx), W * 4, bw, bh);
        }
        benchmark::DoNotOptimize(frame.data());
    }
    for (SDL_Texture* t : tex) SDL_DestroyTexture(t);
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(cs);
    state.SetLabel(ours ? "worked out straight into the frame" : "SDL's filler into a canvas, blended on");
}
BENCHMARK(BM_BigTurnedPictures)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
