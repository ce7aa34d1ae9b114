#pragma once
// Drives a director with no window: frame by frame at 1/60 s, touches
// injected at view points, debug log lines and audio calls captured.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/audio.h"
#include "engine/core/director.h"
#include "engine/core/log.h"
#include "engine/core/null_renderer.h"

namespace test {

// A renderer that draws nothing and remembers every draw call, to check what
// is drawn and in which order without pixels.
class RecordingRenderer : public eng::NullRenderer {
public:
    struct Draw {
        eng::Color4 color;  // of the first vertex: tint and opacity
        eng::Rect bounds;   // of all vertices, in target points
        eng::BlendFunc blend;
    };
    std::vector<Draw> draws;
    std::function<void(const Draw&)> on_draw;  // called after each draw is recorded
    int frames = 0;                           // clears of the screen target

    std::shared_ptr<eng::Texture> load_texture(const std::string& path, std::string& error) override;
    void clear(eng::Color4) override;
    void draw_triangles(eng::Texture* tex, const eng::Vertex* v, int nv, const int* idx, int ni,
                        eng::BlendFunc blend) override;
};

class Harness {
public:
    explicit Harness(eng::Size visible = {768, 1024});
    ~Harness();

    eng::Director& director() { return *director_; }
    eng::RecordingAudio& audio() { return *audio_; }
    eng::Scene* scene() { return director_->running_scene(); }
    // Makes `s` the running scene at once (entering it), as the binary does before its first frame.
    eng::Scene* run_scene(std::unique_ptr<eng::Scene> s);
    // From now on each frame ends with a draw into a RecordingRenderer. Pictures
    // keep their registered sizes: the recorder loads no files.
    RecordingRenderer& record_drawing();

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
    // Lines that contain `text` anywhere.
    int count_logged_containing(const std::string& text) const;

private:
    std::unique_ptr<RecordingRenderer> renderer_;
    std::unique_ptr<eng::Director> director_;
    eng::RecordingAudio* audio_ = nullptr;
    eng::LogSink old_sink_;
};

}  // namespace test
