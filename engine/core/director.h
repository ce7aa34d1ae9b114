#pragma once
// The director runs one scene at a time, with pushed scenes covering (and
// pausing) the ones below. It owns the services scenes use: textures, audio,
// the saved store, the renderer. For its whole life the nodes made are given
// its textures, renderer and visible size (node_context.h).
//
// One frame, always in this order:
//   1. deliver the input events that arrived, in their order,
//   2. step the actions of the running scene by dt (in the order each node started them),
//   3. run its per-frame updates,
//   4. run its due one-shot timers in the order they were asked for,
//   5. apply the scene switches asked for in 1-4 (replace, push, pop, in the order asked),
//   6. draw (when there is a renderer).
// step_frame() is all six; a platform's loop calls advance() (1-5) as often as
// time asks and then draw() once, as only the last of those frames is seen.
// A switch asked for between frames (the first scene, a test) is applied
// before step 1. Until step 5 the old scene stays the running one: the rest of
// a handler, later events and timers of the same frame still run on it.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/app.h"
#include "engine/core/audio.h"
#include "engine/core/node_context.h"
#include "engine/core/scene.h"
#include "engine/core/store.h"
#include "engine/core/texture_cache.h"
#include "engine/core/touch.h"

namespace eng {

class Renderer;

class Director {
public:
    explicit Director(Size visible = {768, 1024});
    ~Director();
    // The director of this run (the last one made that still exists).
    static Director& get();
    static bool exists();

    Size visible_size() const { return visible_; }
    void set_frame_interval(double s) { interval_ = s; }
    double frame_interval() const { return interval_; }
    void set_stats_overlay(bool on) { stats_ = on; }
    void stop_animation() { animating_ = false; }
    void start_animation() { animating_ = true; }
    bool animating() const { return animating_; }

    // Scene switches wait for the frame's switch point, never inside a handler.
    void run_with_scene(std::unique_ptr<Scene> s);
    void replace_scene(std::unique_ptr<Scene> s);
    void push_scene(std::unique_ptr<Scene> s);
    void pop_scene();
    Scene* running_scene() const { return stack_.empty() ? nullptr : stack_.back().get(); }
    // The class of what runs: the scene's own, or its layer's when the scene
    // is a plain holder ("Phase_5"); empty without a scene.
    std::string running_scene_name() const;
    size_t scene_depth() const { return stack_.size(); }
    // Whether a switch is asked for and waits for the frame's switch point.
    bool switch_pending() const { return !pending_.empty(); }
    // While a scene enters: whether its switch was asked for by a touch
    // handler (a button pressed), not by a timer, an update or a caller
    // between frames.
    bool entering_by_touch() const { return entering_by_touch_; }
    // Applies waiting switches now (the binary does this once before its first frame).
    void apply_pending();

    void queue_touch(TouchPhase phase, int id, Vec2 location);
    // Steps 1-6 of a frame.
    void step_frame();
    void advance();
    // Draws the running scene; pictures still decoding are waited for first
    // (a screenshot, a replay: always the same picture of the frame).
    void draw();
    // The live loop's draw: while a picture the scene holds is still
    // decoding the frame is not drawn (false) and the last one stays up;
    // the steps go on meanwhile.
    bool draw_if_ready();
    uint64_t frames() const { return frames_; }
    double time() const { return time_; }

    TextureCache& textures() { return textures_; }
    // On (the default): a scene replaced or popped takes its pictures with it.
    void set_evicting(bool on) { evicting_ = on; }
    // Called with the class name (running_scene_name) each time a scene becomes
    // the running one: the game starts decoding what that scene can open next.
    void set_on_scene_entered(std::function<void(const std::string&)> f) { on_entered_ = std::move(f); }
    Renderer* renderer() const { return renderer_; }
    void set_renderer(Renderer* r);
    Audio& audio() { return *audio_; }
    void set_audio(std::unique_ptr<Audio> a) { audio_ = std::move(a); }
    Store& store() { return *store_; }
    void set_store(std::unique_ptr<Store> s) { store_ = std::move(s); }

    // The view exists once the game asks for it (create_view); tests run without one.
    View* view() const { return view_.get(); }
    void set_view_factory(ViewFactory f) { view_factory_ = std::move(f); }
    View* create_view(const std::string& name);
    const ContextAttrs& context_attrs() const { return attrs_; }
    void set_context_attrs(const ContextAttrs& a) { attrs_ = a; }
    // What fills a window or page around the visible area when their shapes differ.
    Color4 letterbox_color() const { return letterbox_; }
    void set_letterbox_color(Color4 c) { letterbox_ = c; }
    bool stats_overlay() const { return stats_; }

private:
    void draw_scene();
    enum class Op { Run, Replace, Push, Pop };
    struct Pending {
        Op op;
        std::unique_ptr<Scene> scene;
        bool by_touch = false;
    };
    struct Event {
        TouchPhase phase;
        int id;
        Vec2 at;
    };
    void step_timers(Node* scene, double dt);

    Size visible_;
    double interval_ = 1.0 / 60.0;
    bool stats_ = false;
    bool animating_ = true;
    bool evicting_ = true;
    bool delivering_touches_ = false;
    bool entering_by_touch_ = false;
    std::function<void(const std::string&)> on_entered_;
    std::vector<std::unique_ptr<Scene>> stack_;
    std::vector<Pending> pending_;
    std::deque<Event> events_;
    TouchDispatcher touches_;
    TextureCache textures_;
    NodeContext node_context_;
    NodeContext::Scope node_scope_{&node_context_};
    Renderer* renderer_ = nullptr;
    std::unique_ptr<Audio> audio_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<View> view_;
    ViewFactory view_factory_;
    ContextAttrs attrs_;
    Color4 letterbox_{0, 0, 0, 255};
    uint64_t frames_ = 0;
    double time_ = 0;
    Director* previous_ = nullptr;
};

}  // namespace eng
