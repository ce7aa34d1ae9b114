// The platform's shared frame loop: how real time becomes fixed frames, the
// order of a turn's stages, and touches and the background handled alike for
// a window, a page and a replay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/app.h"
#include "engine/platform/run/game_input.h"
#include "engine/platform/run/frame_loop.h"
#include "engine/platform/run/frame_pacer.h"
#include "engine/platform/run/replay.h"
#include "harness.h"

namespace {

using eng::TouchPhase;
using eng::platform::FramePacer;
using eng::platform::GameInput;
using eng::platform::LoopHost;

// Checks three layers of the frame loop without a window. The pacer tests feed elapsed times to a
// FramePacer and compare the whole frames it owes, including what carries over between calls. A
// scripted host then drives loop_turn and logs the stages it is asked for, so their order can be
// compared as one list. The last test sends touches and background changes through GameInput, with
// the scene's listener and the app writing to one shared list, which fixes their order relative to
// each other.
constexpr double kFrame = 1.0 / 60.0;

// Fractions carry over between calls. At 50 Hz each turn adds 1.2 frames, so the remainders run
// 0.2, 0.4, 0.6, 0.8 and the fifth turn reaches 2.0, owing two. After a stall of ten, four are
// paid at once and just one more on the next turn; the other five are dropped.
TEST(FramePacer, TurnsElapsedTimeIntoWholeFramesCatchingUpAtMostFour) {
    struct Case {
        const char* what;
        std::vector<double> elapsed;  // in frames
        std::vector<int> due;
    };
    const Case cases[] = {
        {"a display at 60 Hz", {1, 1, 1}, {1, 1, 1}},
        {"a display at 120 Hz", {0.5, 0.5, 0.5, 0.5}, {0, 1, 0, 1}},
        {"a display at 50 Hz owes an extra frame now and then", {1.2, 1.2, 1.2, 1.2, 1.2}, {1, 1, 1, 1, 2}},
        {"three frames late, all three", {3}, {3}},
        {"a stall of ten frames: four, then at most one owed", {10, 0, 0}, {4, 1, 0}},
        {"time running backwards owes nothing", {-5, 1}, {0, 1}},
    };
    for (const Case& c : cases) {
        // A fresh pacer for each case, kept across its calls, so remainders build up within a case
        // but never leak into the next.
        FramePacer p;
        std::vector<int> got;
        for (double e : c.elapsed) got.push_back(p.due(e * kFrame, kFrame));
        EXPECT_EQ(got, c.due) << c.what;
    }
}

TEST(FramePacer, TimeSpentIdleIsNotCaughtUp) {
    FramePacer p;
    EXPECT_EQ(p.due(0.5 * kFrame, kFrame), 0);
    // Idling drops the stored half frame. Were it kept, the next 0.75 would make 1.25 and one
    // frame would be due; instead 0.75 is stored and 0.25 remains to wait.
    p.idle();
    EXPECT_EQ(p.due(0.75 * kFrame, kFrame), 0) << "the half frame before idling still counted";
    EXPECT_NEAR(p.until_next(kFrame), 0.25 * kFrame, 1e-9);
}

// A host that plays a list of turns: each says how many frames are due and
// whether they are shown.
class ScriptedHost : public LoopHost {
public:
    struct Turn {
        int due;
        bool shown;
    };
    explicit ScriptedHost(std::vector<Turn> turns) : turns_(std::move(turns)) {}
    bool input() override {
        // Running out of turns is what ends the test's loop. This last call logs no stage, and the
        // index must not be used after it.
        if (next_ == turns_.size()) return false;
        stages.push_back("input");
        return true;
    }
    int frames_due() override { return turns_[next_].due; }
    void stepped() override { stages.push_back("step"); }
    bool draw_due(int stepped) override {
        EXPECT_EQ(stepped, turns_[next_].due);
        // The only place the script advances, so frames_due and draw_due read the same turn as
        // long as draw_due is asked once per turn, after the steps.
        return turns_[next_++].shown;
    }
    void present() override { stages.push_back("present"); }
    std::vector<std::string> stages;

private:
    std::vector<Turn> turns_;
    size_t next_ = 0;
};

// The draw count is cumulative: the first turn raises it to 1 and the two turns not shown leave it
// there. The frame total is 3 + 0 + 2 = 5, and the middle turn, with nothing due and nothing
// shown, logs its input stage alone.
TEST(FrameLoop, ATurnStepsEveryDueFrameAndDrawsOnce) {
    test::Harness h;
    auto& drawn = h.record_drawing();
    h.run_scene(eng::Scene::create());
    ScriptedHost host({{3, true}, {0, false}, {2, false}});
    std::vector<int> draws;
    while (eng::platform::loop_turn(h.director(), host)) draws.push_back(drawn.frames);
    EXPECT_EQ(draws, (std::vector<int>{1, 1, 1})) << "screen clears after each turn";
    EXPECT_EQ(h.director().frames(), 5u);
    EXPECT_EQ(host.stages, (std::vector<std::string>{"input", "step", "step", "step", "present", "input",
                                                     "input", "step", "step"}));
}

class NotingApp : public eng::Application {
public:
    bool did_finish_launching() override { return true; }
    void did_enter_background() override { calls.push_back("app background"); }
    void will_enter_foreground() override { calls.push_back("app foreground"); }
    // A reference to the caller's list, which must outlive the app.
    std::vector<std::string>& calls;
    explicit NotingApp(std::vector<std::string>& out) : calls(out) {}
};

TEST(GameInput, CancelsHeldTouchesOnLeavingAndIgnoresNewOnesWhileAway) {
    enum Op { Down, Move, Up, Cancel, Away, Back };
    struct Step {
        Op op;
        // Unused by Away and Back, which concern no single touch.
        int id = 0;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::string> seen;  // by the scene and the app, in order
    };
    const Case cases[] = {
        {"a finished touch is not cancelled",
         {{Down, 0}, {Up, 0}, {Away}},
         {"began 0", "ended 0", "app background"}},
        // The game hears of leaving at once; the cancel, like every touch, at its next frame.
        {"only the touches still held are cancelled, where they last were",
         {{Down, 0}, {Down, 1}, {Move, 1}, {Up, 0}, {Away}},
         {"began 0", "began 1", "moved 1", "ended 0", "app background", "cancelled 1 at 5"}},
        {"a touch begun while away is dropped, and its end too",
         {{Away}, {Down, 2}, {Up, 2}, {Back}},
         {"app background", "app foreground"}},
        {"leaving or coming back twice tells the game once",
         {{Back}, {Away}, {Away}, {Back}, {Back}},
         {"app background", "app foreground"}},
        {"a touch cancelled before leaving is not cancelled again",
         {{Down, 3}, {Cancel, 3}, {Away}},
         {"began 3", "cancelled 3 at 0", "app background"}},
    };
    for (const Case& c : cases) {
        test::Harness h;
        std::vector<std::string> seen;
        auto scene = eng::Scene::create();
        auto l = eng::TouchListener::create();
        auto note = [&seen](const char* what, const eng::Touch& t) {
            seen.push_back(std::string(what) + " " + std::to_string(t.id));
        };
        l->on_began = [note](const eng::Touch& t) { note("began", t); return true; };
        l->on_moved = [note](const eng::Touch& t) { note("moved", t); };
        l->on_ended = [note](const eng::Touch& t) { note("ended", t); };
        // Only a cancel records its place, cut to a whole x. Touch 1 begins at 0 and moves to 5,
        // so "at 5" proves the last known position is used, not the first.
        l->on_cancelled = [&seen](const eng::Touch& t) {
            seen.push_back("cancelled " + std::to_string(t.id) + " at " +
                           std::to_string(int(t.location.x)));
        };
        // The listener has to be attached before the scene is moved into the harness on the next
        // line.
        scene->add_touch_listener(l);
        h.run_scene(std::move(scene));
        NotingApp app(seen);
        GameInput in(h.director(), app, nullptr);
        for (const Step& s : c.steps) {
            switch (s.op) {
            case Down: in.touch(TouchPhase::Began, s.id, {0, 0}); break;
            case Move: in.touch(TouchPhase::Moved, s.id, {5, 5}); break;
            case Up: in.touch(TouchPhase::Ended, s.id, {0, 0}); break;
            case Cancel: in.touch(TouchPhase::Cancelled, s.id, {0, 0}); break;
            case Away: in.enter_background(); break;
            case Back: in.enter_foreground(); break;
            }
            // One frame after every step delivers its queued touches before the next step, so the
            // list follows the script's order.
            h.frames(1);
        }
        EXPECT_EQ(seen, c.seen) << c.what;
    }
}

}  // namespace
