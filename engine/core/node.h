#pragma once
// The node tree. A node is placed in its parent's unscaled local space, whose
// origin is the parent's bottom-left corner; sprites are placed by their
// centre. Rotation is in degrees, positive turning clockwise on screen.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/texture_cache.h"

namespace eng {

class Action;
class Renderer;
class TouchListener;

class Node {
public:
    Node();
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // --- placement
    Vec2 position() const { return pos_; }
    void set_position(Vec2 p) { pos_ = p; }
    void set_position(float x, float y) { pos_ = {x, y}; }
    float scale_x() const { return scale_x_; }
    float scale_y() const { return scale_y_; }
    void set_scale(float s) { scale_x_ = scale_y_ = s; }
    void set_scale(float sx, float sy) { scale_x_ = sx; scale_y_ = sy; }
    float rotation() const { return rotation_; }
    void set_rotation(float deg) { rotation_ = deg; }
    Size content_size() const { return content_; }
    void set_content_size(Size s) { content_ = s; }
    Vec2 anchor() const { return anchor_; }
    void set_anchor(Vec2 a) { anchor_ = a; }

    // --- look
    bool visible() const { return visible_; }
    void set_visible(bool v) { visible_ = v; }
    uint8_t opacity() const { return opacity_; }
    void set_opacity(uint8_t o) { opacity_ = o; }
    Color3 color() const { return color_; }
    void set_color(Color3 c) { color_ = c; }
    bool flipped_x() const { return flip_x_; }
    void set_flipped_x(bool f) { flip_x_ = f; }

    // --- tree
    template <class T>
    T* add_child(std::unique_ptr<T> child, int z = 0) {
        T* raw = child.get();
        attach(std::unique_ptr<Node>(std::move(child)), z);
        return raw;
    }
    // Destroys the child with its actions, timers and listeners.
    void remove_child(Node* child);
    void remove_from_parent();
    // The child changed last draws on top among equal z.
    void set_local_z(int z);
    int local_z() const { return z_; }
    Node* parent() const { return parent_; }
    const std::vector<std::unique_ptr<Node>>& children() const { return children_; }
    // Children in drawing order: by z, then by arrival.
    const std::vector<Node*>& sorted_children();

    // --- geometry
    Affine node_to_parent() const;
    Affine node_to_world() const;
    // Content rectangle after this node's transform, in the parent's coordinates.
    Rect bounding_box() const;

    // --- actions (stepped in the order they were started)
    // Starts `a` and applies its instant start at once (a zero-second move-to
    // places the node before run_action returns); time runs from the next step.
    Action* run_action(std::unique_ptr<Action> a);
    void stop_all_actions();
    // Actions started and not yet finished or stopped.
    size_t running_actions() const;
    void step_actions(float dt);

    // --- timers and updates
    // A one-shot callback after `delay` seconds; a pending one of the same name keeps its time.
    void schedule_once(const std::string& name, double delay, std::function<void()> fn);
    bool is_scheduled(const std::string& name) const;
    void unschedule(const std::string& name);
    void schedule_update(std::function<void(double dt)> fn) { update_ = std::move(fn); }
    void unschedule_update() { update_ = nullptr; }

    // --- touches
    void add_touch_listener(std::shared_ptr<TouchListener> l) { listeners_.push_back(std::move(l)); }
    const std::vector<std::shared_ptr<TouchListener>>& touch_listeners() const { return listeners_; }

    // --- lifecycle
    // Called each time the scene holding this node becomes the running scene.
    virtual void on_enter();

    // --- drawing
    void visit(Renderer& r, const Affine& parent_to_world);
    virtual void draw(Renderer&, const Affine& /*node_to_world*/) {}

    // Alive token: false once the node is destroyed (timers check it).
    std::shared_ptr<const bool> alive_token() const { return alive_; }

    struct Timer {
        std::string name;
        double delay = 0, elapsed = 0;
        uint64_t seq = 0;
        std::function<void()> fn;
    };
    std::vector<Timer>& timers() { return timers_; }
    std::function<void(double)>& update_fn() { return update_; }

private:
    void attach(std::unique_ptr<Node> child, int z);

    Vec2 pos_;
    float scale_x_ = 1, scale_y_ = 1, rotation_ = 0;
    Size content_;
    Vec2 anchor_{0, 0};
    bool visible_ = true;
    uint8_t opacity_ = 255;
    Color3 color_;
    bool flip_x_ = false;

    Node* parent_ = nullptr;
    int z_ = 0;
    uint64_t arrival_ = 0;
    std::vector<std::unique_ptr<Node>> children_;
    std::vector<Node*> sorted_;
    bool order_dirty_ = false;

    std::vector<std::unique_ptr<Action>> actions_;
    bool stepping_ = false;
    std::vector<Timer> timers_;
    std::function<void(double)> update_;
    std::vector<std::shared_ptr<TouchListener>> listeners_;
    std::shared_ptr<bool> alive_;
};

class Sprite : public Node {
public:
    explicit Sprite(const std::string& image);
    // Shows nothing until set_texture (a canvas sprite): no image is looked up.
    Sprite() { set_anchor({0.5f, 0.5f}); }
    static std::unique_ptr<Sprite> create(const std::string& image) {
        return std::make_unique<Sprite>(image);
    }
    // Shows another image; the content size becomes that image's size.
    void set_image(const std::string& image);
    const std::string& image() const { return image_; }
    // Shows a texture made elsewhere (a render texture's canvas).
    void set_texture(std::shared_ptr<Texture> tex, Size content);
    const Picture& picture() const { return picture_; }
    BlendFunc blend() const { return blend_; }
    void set_blend(BlendFunc b) { blend_ = b; }
    // Flips the picture upside down (render targets are stored top row first).
    void set_flipped_y(bool f) { flip_y_ = f; }

    void draw(Renderer& r, const Affine& node_to_world) override;

private:
    // Whether the picture's box lies wholly outside the screen target.
    bool off_screen(const Renderer& r, const Affine& m) const;

    std::string image_;
    Picture picture_;
    BlendFunc blend_;
    bool flip_y_ = false;
};

}  // namespace eng
