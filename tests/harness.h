#pragma once
// Drives a director with no window: frame by frame at 1/60 s, touches
// injected at view points, debug log lines and audio calls captured.
#include <memory>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/director.h"
#include "engine/log.h"

namespace test {

class Harness {
public:
    explicit Harness(eng::Size visible = {768, 1024});
    ~Harness();

    eng::Director& director() { return *director_; }
    eng::RecordingAudio& audio() { return *audio_; }
    eng::Scene* scene() { return director_->running_scene(); }

    void frames(int n);
    // Whole frames, rounded up.
    void seconds(double s);
    void down(float x, float y, int id = 0);
    void move(float x, float y, int id = 0);
    void up(float x, float y, int id = 0);
    void cancel(float x, float y, int id = 0);
    // A whole tap: down, a frame, up, a frame.
    void tap(float x, float y);
    // down at `from`, moves in `steps` frames to `to`, up there.
    void drag(eng::Vec2 from, eng::Vec2 to, int steps = 10);

    std::vector<std::string> log;
    bool logged(const std::string& line) const;
    int count_logged(const std::string& line) const;

private:
    std::unique_ptr<eng::Director> director_;
    eng::RecordingAudio* audio_ = nullptr;
    eng::LogSink old_sink_;
};

}  // namespace test
