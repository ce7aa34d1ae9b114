#pragma once
// Actions change a node over time. Every action is stepped with the frame's
// dt and hands back the time it did not use, so sequences and repeats carry
// leftover time into the next part and never drift.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace eng {

class Node;

class Action {
public:
    virtual ~Action() = default;
    // (Re)starts on `target`, reading its current state.
    virtual void start(Node* target) { target_ = target; done_ = false; }
    // Advances by dt; returns the unused part of dt once finished (0 while running).
    virtual float step(float dt) = 0;
    virtual float duration() const = 0;  // < 0: endless
    bool done() const { return done_; }
    // Stopped before its end (stop_all_actions): the node stays as the stop finds it.
    virtual void stop() { done_ = true; }

protected:
    Node* target_ = nullptr;
    bool done_ = false;
};

using ActionPtr = std::unique_ptr<Action>;

// An action with a fixed duration whose effect depends only on progress t in [0, 1].
class IntervalAction : public Action {
public:
    explicit IntervalAction(float d) : duration_(d < 0 ? 0 : d) {}
    void start(Node* target) override;
    float step(float dt) override;
    float duration() const override { return duration_; }
    virtual void update(float t) = 0;
    virtual void finish() {}

protected:
    float duration_;
    // Summed in double: 1/60 s steps summed in float end long actions a frame late.
    double elapsed_ = 0;
};

namespace act {

ActionPtr move_to(float seconds, Vec2 to);
ActionPtr scale_to(float seconds, float s);
ActionPtr scale_to(float seconds, float sx, float sy);
ActionPtr rotate_to(float seconds, float degrees);
ActionPtr fade_out(float seconds);
ActionPtr fade_to(float seconds, uint8_t opacity);
// `times` blinks spread over `seconds`; at its end visibility is as it started
// (a stop leaves it as it is, so hiding a blinking node holds whatever the order).
ActionPtr blink(float seconds, int times);
ActionPtr delay(float seconds);
ActionPtr show();
ActionPtr hide();
// Frame animation: one image per `delay` seconds; the last frame stays.
ActionPtr animate(std::vector<std::string> frames, float delay);
ActionPtr ease_back_out(ActionPtr inner);  // inner must be an interval action
ActionPtr ease_in_out(ActionPtr inner);    // slow start and end (sine); inner must be an interval action
ActionPtr repeat(ActionPtr inner, int times);
ActionPtr repeat_forever(ActionPtr inner);
ActionPtr sequence(std::vector<ActionPtr> parts);
ActionPtr spawn(std::vector<ActionPtr> parts);

// Variadic forms: sequence(a, b, c).
template <class... A>
ActionPtr sequence(ActionPtr first, A&&... rest) {
    std::vector<ActionPtr> v;
    v.push_back(std::move(first));
    (v.push_back(std::forward<A>(rest)), ...);
    return sequence(std::move(v));
}
template <class... A>
ActionPtr spawn(ActionPtr first, A&&... rest) {
    std::vector<ActionPtr> v;
    v.push_back(std::move(first));
    (v.push_back(std::forward<A>(rest)), ...);
    return spawn(std::move(v));
}

}  // namespace act
}  // namespace eng
