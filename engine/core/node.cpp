/*
 * Keeps a tree in which each parent owns its children, and draws it by z and then by arrival. A
 * frame enters at visit, which multiplies the parent's transform by the node's own and hands the
 * result to draw; Sprite turns that into one textured quad. Sprites named by image take their
 * picture from the installed NodeContext, so the context has to be in place before they are made.
 * Changes to children or z only mark the order stale, and the next sorted_children call rebuilds
 * it.
 */
#include "engine/core/node.h"

#include <algorithm>
#include <cmath>

#include "engine/core/action.h"
#include "engine/core/log.h"
#include "engine/core/node_context.h"
#include "engine/core/renderer.h"

namespace eng {
namespace {
const NodeContext* g_context = nullptr;

// Counts from 1 across the whole tree, so stamped nodes don't tie; 0 is left for a node not yet
// attached or given a z.
uint64_t next_arrival() {
    static uint64_t n = 0;
    return ++n;
}
uint64_t next_timer_seq() {
    static uint64_t n = 0;
    return ++n;
}
}  // namespace

const NodeContext* NodeContext::current() { return g_context; }

// Scopes nest like a stack: previous_ is read before g_context is overwritten, so they must end in
// the reverse order of their making.
NodeContext::Scope::Scope(const NodeContext* c) : previous_(g_context) { g_context = c; }

NodeContext::Scope::~Scope() { g_context = previous_; }

Node::Node() : alive_(std::make_shared<bool>(true)) {}

// The token is cleared before the children go, so whatever their destructors run already sees this
// node as gone.
Node::~Node() {
    *alive_ = false;
    // Children go first, while their parent pointer is still meaningful.
    children_.clear();
}

// `child` must not be null. The fresh arrival stamp puts it above siblings of equal z.
void Node::attach(std::unique_ptr<Node> child, int z) {
    child->parent_ = this;
    child->z_ = z;
    child->arrival_ = next_arrival();
    children_.push_back(std::move(child));
    order_dirty_ = true;
}

void Node::remove_child(Node* child) {
    auto it = std::find_if(children_.begin(), children_.end(),
                           [&](const std::unique_ptr<Node>& c) { return c.get() == child; });
    if (it == children_.end()) return;
    // Ownership moves out before the erase, so the child is destroyed only once children_ no
    // longer lists it.
    std::unique_ptr<Node> doomed = std::move(*it);
    children_.erase(it);
    // sorted_ still holds the raw pointer, and this flag forces a rebuild before that list is
    // handed out again.
    order_dirty_ = true;
    doomed.reset();
}

// If there is a parent, this node is destroyed before the call returns, so the caller must not
// touch it afterwards.
void Node::remove_from_parent() {
    if (parent_) parent_->remove_child(this);
}

void Node::set_local_z(int z) {
    z_ = z;
    // Restamped even when z is unchanged, which lifts the node above its equals.
    arrival_ = next_arrival();
    if (parent_) parent_->order_dirty_ = true;
}

const std::vector<Node*>& Node::sorted_children() {
    if (order_dirty_ || sorted_.size() != children_.size()) {
        sorted_.clear();
        for (auto& c : children_) sorted_.push_back(c.get());
        // std::sort is not stable, so arrival settles ties: (z, arrival) pairs (0,5), (-1,9),
        // (0,3) come out as (-1,9), (0,3), (0,5).
        std::sort(sorted_.begin(), sorted_.end(), [](const Node* a, const Node* b) {
            return a->z_ != b->z_ ? a->z_ < b->z_ : a->arrival_ < b->arrival_;
        });
        order_dirty_ = false;
    }
    return sorted_;
}

Affine Node::node_to_parent() const {
    float rad = radians(-rotation_);  // clockwise on screen with y up
    float cs = std::cos(rad), sn = std::sin(rad);
    Affine t;
    t.a = cs * scale_x_;
    t.b = sn * scale_x_;
    t.c = -sn * scale_y_;
    t.d = cs * scale_y_;
    float ax = anchor_.x * content_.w, ay = anchor_.y * content_.h;
    // The anchor point must land on pos_, so its rotated and scaled offset is taken off. Content
    // 100 by 50, anchor (0.5, 0.5), scale 2, no rotation and position (200, 100) give tx = 200 -
    // 100 = 100 and ty = 100 - 50 = 50.
    t.tx = pos_.x - (t.a * ax + t.c * ay);
    t.ty = pos_.y - (t.b * ax + t.d * ay);
    return t;
}

Affine Node::node_to_world() const {
    Affine t = node_to_parent();
    // Ancestors multiply from the left, so a point passes through this node's transform first and
    // the root's last.
    for (const Node* p = parent_; p; p = p->parent_) t = p->node_to_parent() * t;
    return t;
}

Rect Node::bounding_box() const {
    return bounding_rect(node_to_parent(), Rect(0, 0, content_.w, content_.h));
}

Action* Node::run_action(std::unique_ptr<Action> a) {
    Action* raw = a.get();
    a->start(this);
    if (!a->done()) a->step(0);
    // An action already done is stored too, which keeps the returned pointer valid until a later
    // sweep or stop drops it.
    actions_.push_back(std::move(a));
    return raw;
}

size_t Node::running_actions() const {
    return size_t(std::count_if(actions_.begin(), actions_.end(),
                                [](const std::unique_ptr<Action>& a) { return !a->done(); }));
}

void Node::stop_all_actions() {
    for (auto& a : actions_)
        if (!a->done()) a->stop();
    // Stopped from inside a step: the step removes them when it ends.
    if (!stepping_) actions_.clear();
}

void Node::step_actions(float dt) {
    stepping_ = true;
    // The count is taken first, so actions started by a step wait for the next call. Indexing
    // survives the reallocation that such a push_back can cause.
    const size_t n = actions_.size();
    for (size_t i = 0; i < n && i < actions_.size(); ++i) {
        if (!actions_[i]->done()) actions_[i]->step(dt);
    }
    stepping_ = false;
    actions_.erase(std::remove_if(actions_.begin(), actions_.end(),
                                  [](const std::unique_ptr<Action>& a) { return a->done(); }),
                   actions_.end());
}

void Node::schedule_once(const std::string& name, double delay, std::function<void()> fn) {
    if (is_scheduled(name)) return;
    timers_.push_back({name, delay, 0.0, next_timer_seq(), std::move(fn)});
}

bool Node::is_scheduled(const std::string& name) const {
    return std::any_of(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.name == name; });
}

void Node::unschedule(const std::string& name) {
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                 [&](const Timer& t) { return t.name == name; }),
                  timers_.end());
}

void Node::on_enter() {
    // Copy: an entering step may add children.
    std::vector<Node*> kids;
    for (auto& c : children_) kids.push_back(c.get());
    for (Node* c : kids) c->on_enter();
}

void Node::visit(Renderer& r, const Affine& parent_to_world) {
    if (!visible_) return;
    Affine world = parent_to_world * node_to_parent();
    const auto& kids = sorted_children();
    size_t i = 0;
    // Children sorted by z split around the node's own drawing: -1 goes beneath it, 0 and 2 go
    // over it.
    for (; i < kids.size() && kids[i]->z_ < 0; ++i) kids[i]->visit(r, world);
    draw(r, world);
    for (; i < kids.size(); ++i) kids[i]->visit(r, world);
}

// ---------------------------------------------------------------- Sprite

Sprite::Sprite(const std::string& image) {
    set_anchor({0.5f, 0.5f});
    set_image(image);
}

void Sprite::set_image(const std::string& image) {
    image_ = image;
    const NodeContext* c = NodeContext::current();
    if (c && c->textures) {
        picture_ = c->textures->get(image);
    } else {
        // Made outside any run: drawn as the stand-in, and said so.
        log("image: no texture cache for \"%s\" (no director runs)", image.c_str());
        picture_ = Picture{};
        picture_.content = {TextureCache::kStandInSize, TextureCache::kStandInSize};
        picture_.src = {0, 0, picture_.content.w, picture_.content.h};
    }
    set_content_size(picture_.content);
}

void Sprite::set_texture(std::shared_ptr<Texture> tex, Size content) {
    image_.clear();
    picture_ = Picture{};
    picture_.content = content;
    // Has to read `tex` before the move below empties it.
    if (tex) picture_.src = {0, 0, float(tex->width), float(tex->height)};
    picture_.texture = std::move(tex);
    set_content_size(content);
}

bool Sprite::off_screen(const Renderer& r, const Affine& m) const {
    const Size screen = r.screen_points();
    const Vec2 lo = picture_.offset, hi = {lo.x + picture_.src.size.w, lo.y + picture_.src.size.h};
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (Vec2 c : {lo, Vec2{hi.x, lo.y}, hi, Vec2{lo.x, hi.y}}) {
        // The flip mirrors inside the content box; the box of the corners covers both.
        for (Vec2 q : {c, Vec2{content_size().w - c.x, c.y}}) {
            const Vec2 w = m.apply(q);
            x0 = std::min(x0, w.x), y0 = std::min(y0, w.y), x1 = std::max(x1, w.x), y1 = std::max(y1, w.y);
        }
    }
    // A box that only touches an edge counts as outside, since it covers no area of the screen.
    return x1 <= 0 || y1 <= 0 || x0 >= screen.w || y0 >= screen.h;
}

void Sprite::draw(Renderer& r, const Affine& m) {
    if (picture_.pending) {
        // Still decoding. A frame for the screen has waited for it or not
        // been drawn (Director::draw); without workers it is decoded now,
        // unless it lies wholly off the screen, where it would show nothing.
        if (!r.target() && off_screen(r, m)) return;
        const NodeContext* c = NodeContext::current();
        if (!c || !c->textures) return;  // nothing runs that could make it
        picture_ = c->textures->get_now(image_);
    }
    const Picture& p = picture_;
    const Color3 c = color();
    Color4 col{c.r, c.g, c.b, opacity()};
    float x0 = p.offset.x, y0 = p.offset.y;
    float x1 = x0 + p.src.size.w, y1 = y0 + p.src.size.h;
    if (p.missing()) {
        // A visible stand-in for a picture that failed to load.
        x0 = 0; y0 = 0; x1 = p.content.w; y1 = p.content.h;
        col = {255, 0, 255, opacity()};
    }
    // The box is mirrored within the content width: x from 10 to 30 in a width of 100 becomes 70
    // to 90. Trimmed pictures would shift if only u were swapped.
    if (flipped_x()) {
        float cw = content_size().w;
        float nx0 = cw - x1, nx1 = cw - x0;
        x0 = nx0; x1 = nx1;
    }
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    if (p.texture && p.texture->width > 0 && p.texture->height > 0) {
        // Pixels become fractions of the texture: a source at 64, 32 wide, in a 256 texture gives
        // u from 0.25 to 0.375.
        u0 = p.src.origin.x / p.texture->width;
        u1 = (p.src.origin.x + p.src.size.w) / p.texture->width;
        v0 = p.src.origin.y / p.texture->height;
        v1 = (p.src.origin.y + p.src.size.h) / p.texture->height;
    }
    if (flipped_x()) std::swap(u0, u1);
    if (flip_y_) std::swap(v0, v1);
    // v runs down the texture, y runs up the screen.
    Vertex v[4] = {
        {m.apply({x0, y0}), col, {u0, v1}},
        {m.apply({x1, y0}), col, {u1, v1}},
        {m.apply({x1, y1}), col, {u1, v0}},
        {m.apply({x0, y1}), col, {u0, v0}},
    };
    static const int idx[6] = {0, 1, 2, 0, 2, 3};
    r.draw_triangles(p.texture.get(), v, 4, idx, 6, blend_);
}

}  // namespace eng
