/*
 * Changes node properties over time through leaf actions (position, scale, rotation, opacity,
 * visibility, image) and composites that run other actions in a row, together or again. start()
 * must come before step(), as it stores the target and reads the state to begin from. An
 * interval's step() turns summed time into progress and passes it to update(); at the end it calls
 * update(1), then finish(), and returns the time left over. Composites pass that leftover on, so
 * several short parts can end within one frame. The factory functions at the bottom build these
 * classes, which are local to this file.
 */
#include "engine/core/action.h"

#include <algorithm>
#include <cmath>

#include "engine/core/node.h"

namespace eng {
namespace {
// Float steps of 1/60 s do not sum to whole seconds exactly; anything this
// close to the end counts as the end.
constexpr double kEndSlack = 1e-4;
}  // namespace

void IntervalAction::start(Node* target) {
    Action::start(target);
    elapsed_ = 0;
}

float IntervalAction::step(float dt) {
    elapsed_ += dt;
    // The first test also keeps a zero duration away from the division below. A 0.5 s action ends
    // once 0.4999 s have passed.
    if (duration_ <= 0 || elapsed_ >= double(duration_) - kEndSlack) {
        // Exactly 1.0f, because subclasses compare with it to land on their target without
        // rounding error.
        update(1.0f);
        done_ = true;
        finish();
        // Negative when the slack ended the action early, hence the clamp to 0. With zero duration
        // the whole dt comes back.
        double left = elapsed_ - double(duration_);
        return left > 0 ? float(left) : 0;
    }
    update(float(elapsed_ / double(duration_)));
    return 0;
}

namespace act {
namespace {

class MoveTo : public IntervalAction {
public:
    MoveTo(float d, Vec2 to) : IntervalAction(d), to_(to) {}
    void start(Node* t) override {
        IntervalAction::start(t);
        // Equal to the node's position, so the first update sees no outside change and follows the
        // path directly.
        start_ = prev_ = t->position();
    }
    void update(float t) override {
        // Only the end snaps to the target: an eased progress overshoots past 1 on the way.
        Vec2 path = t == 1.0f ? to_ : start_ + (to_ - start_) * t;
        // Example: the path goes from 10 to 12 while something else put the node at 50, so it
        // moves to 52.
        Vec2 cur = target_->position();
        // Placements made meanwhile (a jump, another move) are kept: only this
        // path's own change since the last step is added.
        target_->set_position(cur == prev_ ? path : cur + (path - prev_));
        // Holds the path's point, not the node's position, so an outside offset lasts to the end:
        // the node then stops at to_ plus that offset.
        prev_ = path;
    }

private:
    Vec2 to_, start_, prev_;
};

class ScaleTo : public IntervalAction {
public:
    ScaleTo(float d, float sx, float sy) : IntervalAction(d), ex_(sx), ey_(sy) {}
    void start(Node* t) override {
        IntervalAction::start(t);
        // Read at start, not at construction, so in a sequence the scale begins from what earlier
        // parts left.
        sx_ = t->scale_x();
        sy_ = t->scale_y();
    }
    void update(float t) override {
        if (t == 1.0f) target_->set_scale(ex_, ey_);
        else target_->set_scale(sx_ + (ex_ - sx_) * t, sy_ + (ey_ - sy_) * t);
    }

private:
    float ex_, ey_, sx_ = 1, sy_ = 1;
};

class RotateTo : public IntervalAction {
public:
    RotateTo(float d, float deg) : IntervalAction(d), to_(deg) {}
    void start(Node* t) override {
        IntervalAction::start(t);
        // Drops whole turns but keeps the sign: 730 becomes 10 and -370 becomes -10.
        from_ = std::fmod(t->rotation(), 360.0f);
        // From 350 to 10 this is -340, which the loops turn into +20: the node turns up towards
        // 370, then is set to 10. Exactly 180 either way is left alone.
        diff_ = to_ - from_;
        // The short way round.
        while (diff_ > 180) diff_ -= 360;
        while (diff_ < -180) diff_ += 360;
    }
    // Ends on the angle asked for, not on an equal one a turn away.
    void update(float t) override { target_->set_rotation(t == 1.0f ? to_ : from_ + diff_ * t); }

private:
    float to_, from_ = 0, diff_ = 0;
};

class FadeTo : public IntervalAction {
public:
    FadeTo(float d, uint8_t to) : IntervalAction(d), to_(to) {}
    void start(Node* t) override {
        IntervalAction::start(t);
        from_ = t->opacity();
    }
    void update(float t) override {
        // An eased fade overshoots: keep it inside 0..255 instead of wrapping round.
        float o = std::min(255.0f, std::max(0.0f, from_ + (float(to_) - from_) * t));
        // The cast cuts off the fraction, so 127.5 is set as 127.
        target_->set_opacity(static_cast<uint8_t>(o));
    }

private:
    uint8_t to_;
    float from_ = 255;
};

class Blink : public IntervalAction {
public:
    // At least one blink, as update() divides by times_.
    Blink(float d, int times) : IntervalAction(d), times_(times < 1 ? 1 : times) {}
    void start(Node* t) override {
        IntervalAction::start(t);
        was_visible_ = t->visible();
    }
    void update(float t) override {
        // Each slice is hidden in its first half and visible in its second: with 2 blinks, t up to
        // 0.25 hides and t from there to just under 0.5 shows.
        float slice = 1.0f / times_;
        float m = std::fmod(t, slice);
        target_->set_visible(m > slice / 2);
    }
    // Runs after update(1.0f), which may leave the node hidden: with 2 blinks fmod(1, 0.5) is 0.
    void finish() override { target_->set_visible(was_visible_); }

private:
    int times_;
    bool was_visible_ = true;
};

class Delay : public IntervalAction {
public:
    using IntervalAction::IntervalAction;
    void update(float) override {}
};

// Takes effect on step(), not on start(), and hands back all of dt so the next part of a sequence
// runs in the same frame.
class SetVisible : public Action {
public:
    explicit SetVisible(bool v) : v_(v) {}
    float step(float dt) override {
        target_->set_visible(v_);
        done_ = true;
        return dt;
    }
    float duration() const override { return 0; }

private:
    bool v_;
};

class Animate : public IntervalAction {
public:
    // The base is initialised before frames_, so size() is read before the vector is moved from. 4
    // frames of 0.1 s last 0.4 s.
    Animate(std::vector<std::string> frames, float delay)
        : IntervalAction(delay * float(frames.size())), frames_(std::move(frames)) {}
    void start(Node* t) override {
        IntervalAction::start(t);
        // Matches no index, so each start sets the first image again.
        shown_ = -1;
    }
    void update(float t) override {
        // On a node that is not a Sprite the time still runs, but no image is set.
        auto* s = dynamic_cast<Sprite*>(target_);
        if (!s || frames_.empty()) return;
        // With 4 frames, t = 0.5 picks index 2; t = 1 gives 4, which is held at 3.
        int n = int(frames_.size());
        // A frame is due on the step that reaches its time, not one step later.
        int i = std::min(n - 1, int(t * float(n) + 1e-4f));
        if (i != shown_) {
            s->set_image(frames_[size_t(i)]);
            shown_ = i;
        }
    }

private:
    std::vector<std::string> frames_;
    int shown_ = -1;
};

// The curves of the eased actions, on the inner action's share of time t in [0, 1].
enum class Ease { BackOut, InOut };

// Keeps time for the inner action, whose own step() is not called: progress is bent here and given
// to its update(), so finish() and stop() must be forwarded too.
class Eased : public IntervalAction {
public:
    Eased(Ease curve, std::unique_ptr<IntervalAction> inner)
        : IntervalAction(inner->duration()), curve_(curve), inner_(std::move(inner)) {}
    void start(Node* t) override {
        IntervalAction::start(t);
        inner_->start(t);
    }
    void update(float t) override {
        if (t >= 1) {
            inner_->update(1.0f);
        } else if (curve_ == Ease::BackOut) {
            constexpr float k = 1.70158f;
            float u = t - 1;
            // Starts at 0, is already about 1.09 at t = 0.5, then settles back to 1.
            inner_->update(u * u * ((k + 1) * u + k) + 1);
        } else {
            // Half a cosine wave: t = 0.25 gives about 0.15 and t = 0.5 gives 0.5.
            inner_->update(0.5f - 0.5f * std::cos(3.14159265f * t));
        }
    }
    void finish() override { inner_->finish(); }
    void stop() override {
        IntervalAction::stop();
        inner_->stop();
    }

private:
    Ease curve_;
    std::unique_ptr<IntervalAction> inner_;
};

class Sequence : public Action {
public:
    explicit Sequence(std::vector<ActionPtr> parts) : parts_(std::move(parts)) {}
    void start(Node* t) override {
        Action::start(t);
        i_ = 0;
        // Later parts are started when reached, so they read the state the earlier ones left.
        if (!parts_.empty()) parts_[0]->start(t);
    }
    float step(float dt) override {
        while (i_ < parts_.size()) {
            float left = parts_[i_]->step(dt);
            if (!parts_[i_]->done()) return 0;
            if (++i_ < parts_.size()) parts_[i_]->start(target_);
            // If a part uses 0.02 of a 0.05 s step, the next gets 0.03 at once. An empty sequence
            // skips the loop and returns dt whole.
            dt = left;
        }
        done_ = true;
        return dt;
    }
    float duration() const override {
        float d = 0;
        for (auto& p : parts_) {
            if (p->duration() < 0) return -1;
            d += p->duration();
        }
        return d;
    }
    void stop() override {
        Action::stop();
        // Only the current part can be running: earlier ones are done and later ones not yet
        // started.
        if (i_ < parts_.size() && !parts_[i_]->done()) parts_[i_]->stop();
    }

private:
    std::vector<ActionPtr> parts_;
    size_t i_ = 0;
};

class Spawn : public Action {
public:
    explicit Spawn(std::vector<ActionPtr> parts) : parts_(std::move(parts)) {}
    void start(Node* t) override {
        Action::start(t);
        for (auto& p : parts_) p->start(t);
    }
    float step(float dt) override {
        // Ends up as the leftover of the part that ended last: 0.04 and 0.01 give 0.01. Parts done
        // in earlier steps do not count.
        float left = dt;
        bool all_done = true;
        for (auto& p : parts_) {
            if (p->done()) continue;
            float l = p->step(dt);
            if (p->done()) left = std::min(left, l);
            else all_done = false;
        }
        if (!all_done) return 0;
        done_ = true;
        return left;
    }
    float duration() const override {
        float d = 0;
        for (auto& p : parts_) {
            if (p->duration() < 0) return -1;
            d = std::max(d, p->duration());
        }
        return d;
    }
    void stop() override {
        Action::stop();
        for (auto& p : parts_)
            if (!p->done()) p->stop();
    }

private:
    std::vector<ActionPtr> parts_;
};

class Repeat : public Action {
public:
    Repeat(ActionPtr inner, int times) : inner_(std::move(inner)), times_(times) {}
    void start(Node* t) override {
        Action::start(t);
        count_ = 0;
        inner_->start(t);
        // start() on the inner action clears only its own flag, so zero rounds must be marked done
        // here.
        if (times_ == 0) done_ = true;
    }
    float step(float dt) override {
        if (done_) return dt;  // zero rounds
        for (;;) {
            float left = inner_->step(dt);
            if (!inner_->done()) return 0;
            ++count_;
            if (times_ > 0 && count_ >= times_) {
                done_ = true;
                return left;
            }
            // Reads the node's state afresh, so a repeated move_to has no way left to go in round
            // two unless the node was moved. Without the check below, an endless repeat of an
            // instant action would get all of dt back each round and never leave the loop.
            inner_->start(target_);
            // An endless repeat of something instant moves on one round per frame.
            if (inner_->duration() <= 0 && times_ < 0) return 0;
            dt = left;
        }
    }
    float duration() const override {
        return times_ < 0 || inner_->duration() < 0 ? -1 : inner_->duration() * float(times_);
    }
    void stop() override {
        Action::stop();
        if (!inner_->done()) inner_->stop();
    }

private:
    ActionPtr inner_;
    int times_;  // < 0: for ever
    int count_ = 0;
};

}  // namespace

ActionPtr move_to(float s, Vec2 to) { return std::make_unique<MoveTo>(s, to); }
ActionPtr scale_to(float s, float f) { return std::make_unique<ScaleTo>(s, f, f); }
ActionPtr scale_to(float s, float fx, float fy) { return std::make_unique<ScaleTo>(s, fx, fy); }
ActionPtr rotate_to(float s, float deg) { return std::make_unique<RotateTo>(s, deg); }
ActionPtr fade_out(float s) { return std::make_unique<FadeTo>(s, 0); }
ActionPtr fade_to(float s, uint8_t o) { return std::make_unique<FadeTo>(s, o); }
ActionPtr blink(float s, int times) { return std::make_unique<Blink>(s, times); }
ActionPtr delay(float s) { return std::make_unique<Delay>(s); }
ActionPtr show() { return std::make_unique<SetVisible>(true); }
ActionPtr hide() { return std::make_unique<SetVisible>(false); }
ActionPtr animate(std::vector<std::string> frames, float d) {
    return std::make_unique<Animate>(std::move(frames), d);
}
namespace {
ActionPtr eased(Ease curve, ActionPtr inner) {
    auto* interval = dynamic_cast<IntervalAction*>(inner.get());
    // Sequences, spawns, repeats and show or hide have no single progress to bend and come back
    // unchanged, as does null.
    if (!interval) return inner;  // nothing to ease
    // Ownership passes to the new pointer below; without the release two owners would delete the
    // same object.
    inner.release();
    return std::make_unique<Eased>(curve, std::unique_ptr<IntervalAction>(interval));
}
}  // namespace
ActionPtr ease_back_out(ActionPtr inner) { return eased(Ease::BackOut, std::move(inner)); }
ActionPtr ease_in_out(ActionPtr inner) { return eased(Ease::InOut, std::move(inner)); }
ActionPtr repeat(ActionPtr inner, int times) {
    // Negative counts become 0 because Repeat takes them as endless.
    return std::make_unique<Repeat>(std::move(inner), times < 0 ? 0 : times);
}
ActionPtr repeat_forever(ActionPtr inner) { return std::make_unique<Repeat>(std::move(inner), -1); }
ActionPtr sequence(std::vector<ActionPtr> parts) { return std::make_unique<Sequence>(std::move(parts)); }
ActionPtr spawn(std::vector<ActionPtr> parts) { return std::make_unique<Spawn>(std::move(parts)); }

}  // namespace act
}  // namespace eng
