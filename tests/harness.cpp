#include "harness.h"

#include <algorithm>
#include <cmath>

namespace test {

Harness::Harness(eng::Size visible) : director_(std::make_unique<eng::Director>(visible)) {
    auto a = std::make_unique<eng::RecordingAudio>();
    audio_ = a.get();
    director_->set_audio(std::move(a));
    old_sink_ = eng::set_log_sink([this](const std::string& l) { log.push_back(l); });
}

Harness::~Harness() {
    director_.reset();
    eng::set_log_sink(std::move(old_sink_));
}

void Harness::frames(int n) {
    for (int i = 0; i < n; ++i) director_->step_frame();
}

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

}  // namespace test
