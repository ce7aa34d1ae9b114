// The director: the order of one frame, one-shot timers, scene switches
// asked for inside handlers, release on replace, pause on push and resume on pop.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/action.h"
#include "engine/core/director.h"
#include "engine/core/scene.h"
#include "engine/core/touch.h"
#include "harness.h"

using namespace eng;

namespace {

using Journal = std::vector<std::string>;

// An endless action that writes each of its steps to a journal.
class Stepper : public Action {
public:
    Stepper(Journal* j, std::string name) : j_(j), name_(std::move(name)) {}
    float step(float) override {
        j_->push_back(name_);
        return 0;
    }
    float duration() const override { return -1; }

private:
    Journal* j_;
    std::string name_;
};

// A screen as the game builds them: a layer whose entering registers one more
// swallowing listener that claims every touch; it notes entering and release.
class Screen : public Layer {
public:
    Screen(Journal* j, std::string name) : j_(j), name_(std::move(name)) {}
    ~Screen() override { j_->push_back(name_ + " released"); }
    void on_enter() override {
        Layer::on_enter();
        j_->push_back(name_ + " entered");
        auto l = TouchListener::create();
        l->swallow = true;
        l->on_began = [this](const Touch& t) {
            j_->push_back(name_ + " began");
            if (began) began(t);
            return true;
        };
        l->on_moved = [this](const Touch&) { j_->push_back(name_ + " moved"); };
        l->on_ended = [this](const Touch&) { j_->push_back(name_ + " ended"); };
        add_touch_listener(std::move(l));
    }
    std::function<void(const Touch&)> began;

private:
    Journal* j_;
    std::string name_;
};

class Frames : public ::testing::Test {
protected:
    // A new scene holding one Screen; `screen` points at it.
    std::unique_ptr<Scene> make(const std::string& name, Screen** screen) {
        auto s = Scene::create();
        *screen = s->add_child(std::make_unique<Screen>(&j, name));
        return s;
    }
    int count(const std::string& line) const { return int(std::count(j.begin(), j.end(), line)); }

    Journal j;
    test::Harness h;
};

TEST_F(Frames, OneFrameRunsInputActionsUpdatesTimersSwitchThenDraw) {
    Screen* a = nullptr;
    Screen* b = nullptr;
    h.run_scene(make("A", &a));
    auto next = make("B", &b);
    h.director().textures().register_size("b.png", 10, 10);
    b->add_child(Sprite::create("b.png"));
    a->run_action(std::make_unique<Stepper>(&j, "A action"));
    a->schedule_update([this](double) { j.push_back("A update"); });
    a->schedule_once("_switch", 0, [&] {
        j.push_back("A timer");
        h.director().replace_scene(std::move(next));
        j.push_back(std::string("A timer still on ") + (h.scene()->children()[0].get() == a ? "A" : "B"));
    });
    auto& rec = h.record_drawing();
    rec.on_draw = [this](const test::RecordingRenderer::Draw&) { j.push_back("draw"); };
    j.clear();
    h.down(10, 10);
    EXPECT_EQ(j, (Journal{"A began", "A action", "A update", "A timer", "A timer still on A", "A released",
                          "B entered", "draw"}));
    j.clear();
    h.frames(1);
    EXPECT_EQ(j, Journal{"draw"}) << "nothing of the replaced scene runs again";
    EXPECT_EQ(rec.frames, 2);
    EXPECT_EQ(h.director().frames(), 2u);
    EXPECT_DOUBLE_EQ(h.director().time(), 2.0 / 60.0);
}

TEST_F(Frames, TimersFireOnTheirFrameInTheOrderAskedAndAbsorbRepeats) {
    Screen* a = nullptr;
    Scene* s = h.run_scene(make("A", &a));
    j.clear();
    Node* child = a->add_child(std::make_unique<Node>());
    // Asked in this order, all due on frame 30, on nodes in another tree order.
    child->schedule_once("first", 0.5, [this] { j.push_back("first"); });
    s->schedule_once("second", 0.5, [this] { j.push_back("second"); });
    a->schedule_once("third", 0.5, [this] { j.push_back("third"); });
    // Asked last but due sooner.
    a->schedule_once("soon", 0.2, [this] { j.push_back("soon"); });
    // Asked again while pending: keeps its time and its callback.
    a->schedule_once("once", 1.0, [this] { j.push_back("once"); });
    h.frames(11);
    EXPECT_EQ(j, Journal{}) << "not before its time";
    h.frames(1);
    EXPECT_EQ(j, Journal{"soon"});
    a->schedule_once("once", 0.1, [this] { j.push_back("once again"); });
    EXPECT_TRUE(a->is_scheduled("once"));
    h.frames(17);
    EXPECT_EQ(j, (Journal{"soon"}));
    h.frames(1);
    EXPECT_EQ(j, (Journal{"soon", "first", "second", "third"}));
    h.frames(29);
    EXPECT_EQ(count("once"), 0);
    h.frames(1);  // frame 60: 1 s after it was first asked for
    EXPECT_EQ(count("once"), 1);
    EXPECT_EQ(count("once again"), 0);
    EXPECT_FALSE(a->is_scheduled("once"));
    // Gone once it ran: asking again schedules it anew.
    a->schedule_once("once", 0.1, [this] { j.push_back("once again"); });
    h.seconds(0.1);
    EXPECT_EQ(count("once again"), 1);
}

TEST_F(Frames, ASwitchAskedMidHandlerLetsTheHandlerAndTheFrameFinishOnTheOldScene) {
    Screen* a = nullptr;
    Screen* b = nullptr;
    Scene* old_scene = h.run_scene(make("A", &a));
    j.clear();
    auto next = make("B", &b);
    int later = 0;
    a->began = [&](const Touch&) {
        h.director().replace_scene(std::move(next));
        // The rest of the handler still runs on the old scene.
        j.push_back(h.scene() == old_scene ? "still A" : "already B");
        a->schedule_once("_later", 0.5, [&] { ++later; });
        a->run_action(std::make_unique<Stepper>(&j, "A step"));
    };
    // Both events arrive before the same frame: the old scene is running until the frame's switch.
    h.director().queue_touch(TouchPhase::Began, 0, {5, 5});
    h.director().queue_touch(TouchPhase::Ended, 0, {5, 5});
    h.frames(1);
    EXPECT_EQ(j, (Journal{"A began", "still A", "A step", "A ended", "A step", "A released", "B entered"}));
    EXPECT_EQ(h.scene()->children()[0].get(), b);
    h.seconds(1);
    EXPECT_EQ(later, 0) << "what the rest of the handler started goes with the old scene";
    EXPECT_EQ(count("A step"), 2) << "an action of a replaced scene never steps again";
}

TEST_F(Frames, ReplacingReleasesTheSceneWithItsTimersUpdatesActionsAndTouches) {
    Screen* a = nullptr;
    Screen* b = nullptr;
    h.run_scene(make("A", &a));
    auto next = make("B", &b);
    int updates = 0, late = 0;
    a->schedule_update([&](double) { ++updates; });
    a->run_action(std::make_unique<Stepper>(&j, "A step"));
    a->schedule_once("_go", 0.5, [&] { h.director().replace_scene(std::move(next)); });
    a->schedule_once("_late", 2, [&] { ++late; });
    h.down(10, 10);  // claimed by A
    h.frames(29);
    ASSERT_EQ(count("A released"), 1);
    EXPECT_EQ(updates, 30);
    EXPECT_EQ(count("A step"), 31) << "its starting step and one a frame";
    h.move(20, 20);
    h.up(20, 20);
    h.seconds(3);
    EXPECT_EQ(updates, 30);
    EXPECT_EQ(count("A step"), 31);
    EXPECT_EQ(late, 0);
    EXPECT_EQ(count("A moved") + count("A ended"), 0) << "a touch claimed by a released scene goes nowhere";
    EXPECT_EQ(count("B moved") + count("B ended"), 0) << "nor to the new scene that never claimed it";
}

TEST_F(Frames, ACoveredSceneIsPausedAndEnteredAgainWhenThePopupPops) {
    Screen* level = nullptr;
    Screen* popup = nullptr;
    h.director().textures().register_size("tool.png", 40, 40);
    h.run_scene(make("L", &level));
    Sprite* tool = level->add_child(Sprite::create("tool.png"));
    tool->run_action(act::move_to(2, {60, 0}));
    int updates = 0, after = 0;
    level->schedule_update([&](double) { ++updates; });
    // As the game does it: push from a callback, and schedule the follow-up just before.
    level->schedule_once("_push", 0.5, [&] {
        h.director().push_scene(make("P", &popup));
        level->schedule_once("_after", 0.1, [&] { ++after; });
    });
    h.frames(30);
    ASSERT_EQ(count("P entered"), 1);
    const float x_at_push = tool->position().x;
    EXPECT_NEAR(x_at_push, 15, 1e-3);

    h.seconds(2);
    h.tap(10, 10);
    EXPECT_EQ(count("P began"), 1);
    EXPECT_EQ(count("L began"), 0) << "a covered scene gets no touches";
    EXPECT_EQ(tool->position().x, x_at_push) << "its actions wait";
    EXPECT_EQ(updates, 30) << "its updates wait";
    EXPECT_EQ(after, 0) << "its timers wait";

    popup->began = [&](const Touch&) { h.director().pop_scene(); };
    h.down(10, 10);
    EXPECT_EQ(count("P released"), 1);
    EXPECT_EQ(count("L entered"), 2) << "entered again on the pop";
    EXPECT_EQ(level->touch_listeners().size(), 2u) << "with one more listener";
    h.up(10, 10);
    h.frames(4);
    EXPECT_EQ(after, 0);
    h.frames(1);
    EXPECT_EQ(after, 1) << "0.1 s after the popup went";
    EXPECT_NEAR(tool->position().x, x_at_push + 6 * 0.5f, 1e-3) << "its actions go on from where they stopped";

    j.clear();
    h.tap(10, 10);
    EXPECT_EQ(j, (Journal{"L began", "L ended"})) << "two listeners, each touch still handled once";
}

TEST_F(Frames, AnUpdateMayStopItselfOrRemoveItsNode) {
    Screen* a = nullptr;
    h.run_scene(make("A", &a));
    j.clear();
    Node* gone = a->add_child(std::make_unique<Node>());
    Node* later = a->add_child(std::make_unique<Node>());
    // Each notes its name after the call that drops it.
    a->schedule_update([this, a, name = std::string("stopped")](double) {
        a->unschedule_update();
        j.push_back(name);
    });
    gone->schedule_update([this, gone, name = std::string("removed")](double) {
        gone->remove_from_parent();
        j.push_back(name);
    });
    later->schedule_update([this](double) { j.push_back("later"); });
    h.frames(2);
    EXPECT_EQ(j, (Journal{"stopped", "removed", "later", "later"}));
}

// An entering scene can tell a switch asked for by a touch handler (a button
// press) from one asked for by a timer or between frames; a switch waiting
// for the frame's end is seen as pending by the frame's later touches.
TEST_F(Frames, AnEnteringSceneKnowsWhetherATouchAskedForIt) {
    class Noting : public Layer {
    public:
        explicit Noting(std::vector<bool>* seen) : seen_(seen) {}
        void on_enter() override {
            Layer::on_enter();
            seen_->push_back(Director::get().entering_by_touch());
        }

    private:
        std::vector<bool>* seen_;
    };
    std::vector<bool> seen;
    auto noting = [&] {
        auto s = Scene::create();
        s->add_child(std::make_unique<Noting>(&seen));
        return s;
    };
    Screen* a = nullptr;
    h.run_scene(make("A", &a));
    std::vector<bool> pending;
    a->began = [&](const Touch&) {
        pending.push_back(h.director().switch_pending());
        if (!h.director().switch_pending()) h.director().push_scene(noting());
    };
    // Two touches in one frame: the first asks for the switch, the second sees it waiting.
    h.director().queue_touch(TouchPhase::Began, 0, {10, 10});
    h.director().queue_touch(TouchPhase::Began, 1, {20, 20});
    h.frames(1);
    EXPECT_EQ(pending, (std::vector<bool>{false, true}));
    h.director().pop_scene();  // between frames
    h.frames(1);
    a->schedule_once("_push", 0, [&] { h.director().push_scene(noting()); });
    h.frames(1);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(h.director().entering_by_touch()) << "only while a scene enters";
}

}  // namespace
