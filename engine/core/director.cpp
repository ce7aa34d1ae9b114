#include "engine/core/director.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "engine/core/renderer.h"

namespace eng {
namespace {
Director* g_current = nullptr;

// Timers this close to their delay are due: 60 steps of 1/60 s make 1 s.
constexpr double kDueSlack = 1e-7;

// How long a frame may spend making textures of pictures decoded ahead.
constexpr double kHandOverMs = 1.0;

void step_actions_tree(Node* n, float dt) {
    n->step_actions(dt);
    for (auto& c : n->children()) step_actions_tree(c.get(), dt);
}

void collect_nodes(Node* n, std::vector<Node*>& out) {
    out.push_back(n);
    for (auto& c : n->children()) collect_nodes(c.get(), out);
}
}  // namespace

Director::Director(Size visible)
    : visible_(visible),
      audio_(std::make_unique<RecordingAudio>()),
      store_(std::make_unique<Store>()),
      previous_(g_current) {
    node_context_.textures = &textures_;
    node_context_.visible = visible_;
    g_current = this;
}

Director::~Director() {
    pending_.clear();
    while (!stack_.empty()) stack_.pop_back();
    // Textures belong to the view's renderer: release them while it exists.
    textures_.clear();
    textures_.set_renderer(nullptr);
    renderer_ = nullptr;
    node_context_.renderer = nullptr;
    view_.reset();
    g_current = previous_;
}

Director& Director::get() {
    assert(g_current && "no director");
    return *g_current;
}

bool Director::exists() { return g_current != nullptr; }

void Director::set_renderer(Renderer* r) {
    renderer_ = r;
    node_context_.renderer = r;
    textures_.set_renderer(r);
}

View* Director::create_view(const std::string& name) {
    view_ = view_factory_ ? view_factory_(name) : std::make_unique<View>(name);
    return view_.get();
}

void Director::run_with_scene(std::unique_ptr<Scene> s) {
    pending_.push_back({Op::Run, std::move(s), delivering_touches_});
}
void Director::replace_scene(std::unique_ptr<Scene> s) {
    pending_.push_back({Op::Replace, std::move(s), delivering_touches_});
}
void Director::push_scene(std::unique_ptr<Scene> s) {
    pending_.push_back({Op::Push, std::move(s), delivering_touches_});
}
void Director::pop_scene() { pending_.push_back({Op::Pop, nullptr, delivering_touches_}); }

void Director::apply_pending() {
    // A switch asked for while entering a scene is applied in this same loop, after it.
    while (!pending_.empty()) {
        Pending p = std::move(pending_.front());
        pending_.erase(pending_.begin());
        Scene* entered = nullptr;
        bool left = false;  // a scene went away
        const bool replaced = p.op == Op::Run || p.op == Op::Replace;
        switch (p.op) {
        case Op::Run:
        case Op::Replace:
            if (!p.scene) break;
            // The old scene goes with its nodes, actions, timers and listeners.
            left = !stack_.empty();
            if (left) stack_.pop_back();
            stack_.push_back(std::move(p.scene));
            entered = stack_.back().get();
            break;
        case Op::Push:
            if (!p.scene) break;
            stack_.push_back(std::move(p.scene));
            entered = stack_.back().get();
            break;
        case Op::Pop:
            if (stack_.size() > 1) {
                stack_.pop_back();
                left = true;
                entered = stack_.back().get();
            }
            break;
        }
        // What the old scene alone held goes now, before the new one draws:
        // memory stays that of one scene, not of every scene visited.
        if (left && evicting_) textures_.scene_left(replaced);
        if (entered) {
            entering_by_touch_ = p.by_touch;
            entered->on_enter();
            entering_by_touch_ = false;
        }
        if (entered && on_entered_ && entered == running_scene()) on_entered_(running_scene_name());
    }
}

namespace {
// The last part of a class's mangled name ("N4game7Phase_5E" -> "Phase_5"),
// without the demangler, which is large in the browser build.
std::string class_name(const Node& n) {
    const char* p = typeid(n).name();
    std::string last = p;
    if (*p == 'N') ++p;
    while (*p >= '0' && *p <= '9') {
        char* end = nullptr;
        const long len = std::strtol(p, &end, 10);
        if (len <= 0 || long(std::strlen(end)) < len) break;
        last.assign(end, size_t(len));
        p = end + len;
    }
    return last;
}
}  // namespace

std::string Director::running_scene_name() const {
    const Scene* s = running_scene();
    if (!s) return "";
    if (typeid(*s) == typeid(Scene))
        for (auto& c : s->children())
            if (dynamic_cast<const Layer*>(c.get())) return class_name(*c);
    return class_name(*s);
}

void Director::queue_touch(TouchPhase phase, int id, Vec2 at) { events_.push_back({phase, id, at}); }

void Director::step_frame() {
    if (!animating_) return;
    advance();
    if (renderer_) draw();
}

void Director::advance() {
    if (!animating_) return;
    const Scene* was_running = running_scene();
    apply_pending();
    // 1. input
    delivering_touches_ = true;
    while (!events_.empty()) {
        Event e = events_.front();
        events_.pop_front();
        touches_.dispatch(running_scene(), e.phase, e.id, e.at);
    }
    delivering_touches_ = false;
    const double dt = interval_;
    if (Scene* s = running_scene()) {
        // 2. actions
        step_actions_tree(s, float(dt));
        // 3. updates, from a list made first: an update may add or remove nodes.
        std::vector<Node*> nodes;
        collect_nodes(s, nodes);
        std::vector<std::pair<std::shared_ptr<const bool>, Node*>> updating;
        for (Node* n : nodes)
            if (n->update_fn()) updating.emplace_back(n->alive_token(), n);
        for (auto& [alive, n] : updating) {
            if (!*alive || !n->update_fn()) continue;
            // Called through a copy: an update may unschedule itself or remove its node.
            auto fn = n->update_fn();
            fn(dt);
        }
        // 4. timers
        step_timers(s, dt);
    }
    // 5. switch
    apply_pending();
    // Pictures decoded ahead become textures now rather than on the frame of
    // the switch that needs them; a small share of each frame keeps every
    // frame cheap and still has a scene's pictures ready within a few frames.
    // A frame that built a scene has had its share.
    if (renderer_ && running_scene() == was_running) textures_.pump(kHandOverMs);
    ++frames_;
    time_ += dt;
}

void Director::step_timers(Node* scene, double dt) {
    struct Due {
        uint64_t seq;
        std::shared_ptr<const bool> alive;
        Node* node;
    };
    std::vector<Node*> nodes;
    collect_nodes(scene, nodes);
    std::vector<Due> due;
    for (Node* n : nodes) {
        for (auto& t : n->timers()) {
            t.elapsed += dt;
            if (t.elapsed + kDueSlack >= t.delay) due.push_back({t.seq, n->alive_token(), n});
        }
    }
    std::sort(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.seq < b.seq; });
    for (auto& d : due) {
        if (!*d.alive) continue;
        auto& ts = d.node->timers();
        auto it = std::find_if(ts.begin(), ts.end(), [&](const Node::Timer& t) { return t.seq == d.seq; });
        if (it == ts.end()) continue;
        auto fn = std::move(it->fn);
        ts.erase(it);
        if (fn) fn();
    }
}

void Director::draw() {
    if (!renderer_) return;
    textures_.settle(true);
    draw_scene();
}

bool Director::draw_if_ready() {
    if (!renderer_) return true;
    if (!textures_.settle(false)) return false;
    draw_scene();
    return true;
}

void Director::draw_scene() {
    renderer_->set_target(nullptr);
    renderer_->clear({0, 0, 0, 255});
    if (Scene* s = running_scene()) s->visit(*renderer_, Affine{});
    renderer_->end_frame();
}

}  // namespace eng
