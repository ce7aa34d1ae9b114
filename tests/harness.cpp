/*
 * Runs a director without a window and records what it logs, plays and draws, so that tests can
 * act through touches and read back the results. The touch helpers queue one touch and then step
 * one frame, and tap and drag are built from them, so every gesture costs frames that count in a
 * test's timing. Log lines arrive through a sink that is swapped in for the harness's lifetime.
 */
#include "harness.h"

#include <algorithm>
#include <cmath>

namespace test {

std::shared_ptr<eng::Texture> RecordingRenderer::load_texture(const std::string& path, std::string& error) {
    error = "the recording renderer loads no files: " + path;
    return nullptr;
}

void RecordingRenderer::clear(eng::Color4) {
    if (!target_) ++frames;
}

void RecordingRenderer::draw_triangles(eng::Texture*, const eng::Vertex* v, int nv, const int*, int,
                                       eng::BlendFunc blend) {
    // Without a vertex there is no v[0] to start the bounds and colour from, so such a call leaves
    // no record.
    if (nv <= 0) return;
    float x0 = v[0].pos.x, x1 = x0, y0 = v[0].pos.y, y1 = y0;
    for (int i = 1; i < nv; ++i) {
        x0 = std::min(x0, v[i].pos.x);
        x1 = std::max(x1, v[i].pos.x);
        y0 = std::min(y0, v[i].pos.y);
        y1 = std::max(y1, v[i].pos.y);
    }
    draws.push_back({v[0].color, {x0, y0, x1 - x0, y1 - y0}, blend});
    if (on_draw) on_draw(draws.back());
}

Harness::Harness(eng::Size visible) : director_(std::make_unique<eng::Director>(visible)) {
    auto a = std::make_unique<eng::RecordingAudio>();
    audio_ = a.get();
    director_->set_audio(std::move(a));
    // The sink captures this, so it has to be taken out again before the harness is gone.
    old_sink_ = eng::set_log_sink([this](const std::string& l) { log.push_back(l); });
}

Harness::~Harness() {
    // The director goes before the renderer, which it was given as a raw pointer. The sink goes
    // last, so that lines logged during the teardown still land in log.
    director_.reset();
    renderer_.reset();
    eng::set_log_sink(std::move(old_sink_));
}

eng::Scene* Harness::run_scene(std::unique_ptr<eng::Scene> s) {
    director_->run_with_scene(std::move(s));
    director_->apply_pending();
    return director_->running_scene();
}

RecordingRenderer& Harness::record_drawing() {
    if (!renderer_) renderer_ = std::make_unique<RecordingRenderer>();
    renderer_->screen = director_->visible_size();
    director_->set_renderer(renderer_.get());
    director_->textures().set_renderer(nullptr);
    return *renderer_;
}

void Harness::frames(int n) {
    for (int i = 0; i < n; ++i) director_->step_frame();
}

// The 1e-9 keeps a product that rounding left just above a whole number from costing one more
// frame: 0.2 gives 12 frames, 0.51 gives 31.
void Harness::seconds(double s) { frames(int(std::ceil(s * 60.0 - 1e-9))); }

void Harness::down(float x, float y, int id) {
    director_->queue_touch(eng::TouchPhase::Began, id, {x, y});
    frames(1);
}
void Harness::move(float x, float y, int id) {
    director_->queue_touch(eng::TouchPhase::Moved, id, {x, y});
    frames(1);
}
void Harness::up(float x, float y, int id) {
    director_->queue_touch(eng::TouchPhase::Ended, id, {x, y});
    frames(1);
}
void Harness::cancel(float x, float y, int id) {
    director_->queue_touch(eng::TouchPhase::Cancelled, id, {x, y});
    frames(1);
}

void Harness::tap(float x, float y) {
    down(x, y);
    up(x, y);
}

// Takes steps + 2 frames, so 12 by default. At i == steps t is 1, so the last move is already at
// the end point before the lift.
void Harness::drag(eng::Vec2 from, eng::Vec2 to, int steps) {
    down(from.x, from.y);
    for (int i = 1; i <= steps; ++i) {
        float t = float(i) / float(steps);
        move(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t);
    }
    up(to.x, to.y);
}

bool Harness::logged(const std::string& line) const {
    return std::find(log.begin(), log.end(), line) != log.end();
}

int Harness::count_logged(const std::string& line) const {
    return int(std::count(log.begin(), log.end(), line));
}

int Harness::count_logged_containing(const std::string& text) const {
    return int(std::count_if(log.begin(), log.end(),
                             [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

}  // namespace test
