// Touch dispatch: the order of listeners by the scene graph, swallowing and
// claims, and several touches at once.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/director.h"
#include "engine/core/node.h"
#include "engine/core/touch.h"
#include "harness.h"

using namespace eng;

namespace {

using Journal = std::vector<std::string>;

// Builds small scenes of nodes whose listeners record what they hear, sends touches through the
// harness or straight into the director's queue, and compares the record with the exact order
// expected. SetUp starts an empty scene; pad hangs a recording listener on a new node and claims a
// touch by returning true from on_began. The listeners of a test share one journal, so the order
// of its lines shows who was asked first and who was passed over. A test that checks several steps
// separately has to clear the journal between them.
class Touches : public ::testing::Test {
protected:
    void SetUp() override { scene = h.run_scene(Scene::create()); }

    // A node spanning `area` with a listener that writes "name phase x,y<-px,py"
    // and claims the touches that begin inside `area`.
    Node* pad(Node* parent, const std::string& name, Rect area, int z = 0, bool swallow = true) {
        Node* n = parent->add_child(std::make_unique<Node>(), z);
        // The claim test in on_began uses area as given, not the node's place in the tree. Nested
        // pads here have a parent at the origin, so both agree.
        n->set_position(area.origin);
        n->set_content_size(area.size);
        auto l = TouchListener::create();
        l->swallow = swallow;
        // Copied into each callback together with the name, so it outlives this call. A move from
        // (10, 10) to (20, 30) on "top" becomes "top moved 20,30<-10,10"; int() drops any
        // fraction.
        auto note = [this, name](const char* phase, const Touch& t) {
            j.push_back(name + " " + phase + " " + std::to_string(int(t.location.x)) + "," +
                        std::to_string(int(t.location.y)) + "<-" + std::to_string(int(t.previous.x)) + "," +
                        std::to_string(int(t.previous.y)));
        };
        // The line is written before the claim is decided, so a listener that refuses a touch
        // still leaves a "began" line.
        l->on_began = [note, area](const Touch& t) {
            note("began", t);
            return area.contains(t.location);
        };
        l->on_moved = [note](const Touch& t) { note("moved", t); };
        l->on_ended = [note](const Touch& t) { note("ended", t); };
        l->on_cancelled = [note](const Touch& t) { note("cancelled", t); };
        n->add_touch_listener(l);
        // Keeps the listener alive for the whole test, even after its node is gone.
        listeners.push_back(l);
        return n;
    }

    test::Harness h;
    Scene* scene = nullptr;
    Journal j;
    std::vector<std::shared_ptr<TouchListener>> listeners;
};

TEST_F(Touches, ListenersAreAskedFromTheTopDrawnNodeDown) {
    // Nobody claims a touch at (900, 900), so every listener is asked in turn.
    Node* low = pad(scene, "low", {0, 0, 10, 10}, 0);
    pad(scene, "high", {0, 0, 10, 10}, 2);
    Node* mid = pad(scene, "mid", {0, 0, 10, 10}, 1);
    // A negative z puts the child beneath its own parent, so it is asked after low; the z 0 child
    // lies above low and is asked before it.
    pad(low, "under low", {0, 0, 10, 10}, -1);
    pad(low, "over low", {0, 0, 10, 10}, 0);
    // Cuts "high began 900,900<-900,900" down to "high". As no claim is made, the tap's release
    // reaches no listener and adds no line.
    auto asked = [&] {
        j.clear();
        h.tap(900, 900);
        Journal names;
        for (auto& line : j) names.push_back(line.substr(0, line.find(" began")));
        return names;
    };
    EXPECT_EQ(asked(), (Journal{"high", "mid", "over low", "low", "under low"}));
    mid->set_local_z(0);  // now a tie with low; changed last, so drawn above it
    EXPECT_EQ(asked(), (Journal{"high", "mid", "over low", "low", "under low"}));
    // The step above would also pass if ties went by order of adding, since mid was added after
    // low. Only this one shows that the latest set_local_z decides.
    low->set_local_z(0);  // the same z again: changed last, low (with its children) goes above mid
    EXPECT_EQ(asked(), (Journal{"high", "over low", "low", "under low", "mid"}));
}

TEST_F(Touches, ASwallowingClaimKeepsTheTouchToItsListener) {
    pad(scene, "bottom", {0, 0, 100, 100}, 0);
    pad(scene, "top", {0, 0, 50, 50}, 1);
    h.down(10, 10);
    h.move(20, 30);
    h.up(25, 35);
    EXPECT_EQ(j, (Journal{"top began 10,10<-10,10", "top moved 20,30<-10,10", "top ended 25,35<-20,30"}))
        << "claimed and swallowed: nobody below sees it; moved and ended follow the claim, wherever they go";
    j.clear();
    h.down(70, 70);  // outside top: not claimed there, so it passes on down
    h.up(70, 70);
    EXPECT_EQ(j, (Journal{"top began 70,70<-70,70", "bottom began 70,70<-70,70", "bottom ended 70,70<-70,70"}));
    j.clear();
    h.down(10, 10);
    // The claimer hears on_cancelled in place of on_ended.
    h.cancel(10, 10);
    EXPECT_EQ(j, (Journal{"top began 10,10<-10,10", "top cancelled 10,10<-10,10"}));
}

// The point (10, 10) lies in both pads. Without swallowing, top's claim does not stop bottom from
// being asked, and the release goes to both in the same top-first order.
TEST_F(Touches, WithoutSwallowingEveryClaimerFollowsTheTouch) {
    pad(scene, "bottom", {0, 0, 100, 100}, 0, false);
    pad(scene, "top", {0, 0, 50, 50}, 1, false);
    h.down(10, 10);
    h.up(10, 10);
    EXPECT_EQ(j, (Journal{"top began 10,10<-10,10", "bottom began 10,10<-10,10", "top ended 10,10<-10,10",
                          "bottom ended 10,10<-10,10"}));
}

TEST_F(Touches, SeveralTouchesAtOnceAreEachDeliveredOnTheirOwn) {
    pad(scene, "left", {0, 0, 100, 100});
    pad(scene, "right", {200, 0, 100, 100});
    // Events are queued by hand here because each needs its own touch id.
    auto& d = h.director();
    d.queue_touch(TouchPhase::Began, 1, {10, 10});
    d.queue_touch(TouchPhase::Began, 2, {210, 10});
    h.frames(1);
    // Touch 2 is queued before touch 1, so right's line must come first: delivery follows the
    // queue, not the ids. Each touch keeps its own previous point, 210,10 for touch 2 despite the
    // other's events.
    d.queue_touch(TouchPhase::Moved, 2, {220, 20});
    d.queue_touch(TouchPhase::Moved, 1, {30, 30});
    h.frames(1);
    d.queue_touch(TouchPhase::Ended, 1, {40, 40});
    h.frames(1);
    d.queue_touch(TouchPhase::Moved, 2, {230, 30});
    // Shares a frame with the move before it, yet both arrive, and its previous point is that
    // move's 230,30.
    d.queue_touch(TouchPhase::Ended, 2, {240, 40});
    d.queue_touch(TouchPhase::Moved, 1, {50, 50});  // already ended: goes nowhere
    h.frames(1);
    EXPECT_EQ(j, (Journal{
                     "right began 10,10<-10,10",  // touch 1 is asked top-down and passed on
                     "left began 10,10<-10,10",
                     "right began 210,10<-210,10",
                     "right moved 220,20<-210,10",
                     "left moved 30,30<-10,10",
                     "left ended 40,40<-30,30",
                     "right moved 230,30<-220,20",
                     "right ended 240,40<-230,30",
                 }));
}

// The touch at (5, 5) lies inside victim, and top refuses it, so only the removal can keep victim
// from being asked. Its listener is still held by the fixture, so the silence does not come from
// the listener being destroyed.
TEST_F(Touches, AListenerWhoseNodeWasRemovedDuringTheSameTouchIsNotAsked) {
    Node* victim = pad(scene, "victim", {0, 0, 10, 10}, 0);
    Node* top = scene->add_child(std::make_unique<Node>(), 1);
    auto l = TouchListener::create();
    l->on_began = [&](const Touch&) {
        j.push_back("top began");
        victim->remove_from_parent();
        return false;
    };
    top->add_touch_listener(l);
    h.down(5, 5);
    EXPECT_EQ(j, Journal{"top began"});
}

}  // namespace
