// The action rules, checked as values at chosen frames of the 1/60 s clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/action.h"
#include "engine/core/node.h"
#include "harness.h"

using namespace eng;
using namespace eng::act;

namespace {

// The position in this list is the frame number that Prop::Frame checks compare with.
const std::vector<std::string> kFrames = {"f0.png", "f1.png", "f2.png"};

// name_of() indexes its names by these values, so a new property needs its name at the same place
// there.
enum class Prop { X, Y, ScaleX, ScaleY, Rotation, Opacity, Visible, Frame, Running };

// One expected value. Frame 0 means right after start, before the clock has moved at all; frame 60
// is one second in.
struct Check {
    int frame;  // checked after this many frames
    Prop prop;
    double want;
};

// One row of the test: start sets the sprite up and runs its actions, checks may be listed in any
// order, and the hooks in `at` change the sprite on the way. A hook acts after its own frame's
// checks, so its effect can first be checked one frame later.
struct Case {
    const char* name;
    std::function<void(Sprite&)> start;
    std::vector<Check> checks;
    // Run right after the checks of their frame: jumps and later starts.
    std::map<int, std::function<void(Sprite&)>> at = {};
};

// Turns every property into a double, so that a single comparison with a tolerance serves them
// all.
double read(Sprite& s, Prop p) {
    switch (p) {
    case Prop::X: return s.position().x;
    case Prop::Y: return s.position().y;
    case Prop::ScaleX: return s.scale_x();
    case Prop::ScaleY: return s.scale_y();
    case Prop::Rotation: return s.rotation();
    case Prop::Opacity: return s.opacity();
    case Prop::Visible: return s.visible() ? 1 : 0;
    case Prop::Frame:
        // An image outside the list gives 3, the list's size, which no case expects.
        return double(std::find(kFrames.begin(), kFrames.end(), s.image()) - kFrames.begin());
    case Prop::Running: return double(s.running_actions());
    }
    return 0;
}

const char* name_of(Prop p) {
    static const char* names[] = {"x", "y", "scale x", "scale y", "rotation", "opacity", "visible", "frame", "running"};
    return names[int(p)];
}

// One round of a hint: appear, travel for 0.8 s (48 frames), then hide before the instant jump
// back, so the return is not seen.
ActionPtr hint_round(Vec2 from, Vec2 to) {
    return sequence(show(), move_to(0.8f, to), hide(), move_to(0.0f, from), hide());
}

// The expected values count on a new sprite at (0, 0) with scale 1, rotation 0 and opacity 255. In
// the sideways case the sprite is at x = 30 after 30 frames, the hook puts it at 130, and the
// remaining 30 units still follow, so it ends at 160 and not at 60. In the case that starts a move
// during another, the second leaves from (30, 0) for (30, 60): it adds nothing to x, which still
// reaches 60, and its y is half way, 30, at frame 60.
const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"move-to: on the way and at the end",
         [](Sprite& s) { s.run_action(move_to(1, {60, 120})); },
         {{30, Prop::X, 30}, {30, Prop::Y, 60}, {59, Prop::Running, 1}, {60, Prop::X, 60}, {60, Prop::Y, 120},
          {60, Prop::Running, 0}}},
        {"zero-second move-to places at once",
         [](Sprite& s) { s.run_action(move_to(0, {5, 7})); },
         {{0, Prop::X, 5}, {0, Prop::Y, 7}, {0, Prop::Running, 0}}},
        {"a jump during a move is kept and the move ends shifted by it",
         [](Sprite& s) { s.run_action(move_to(1, {60, 0})); },
         {{45, Prop::X, 45}, {45, Prop::Y, 100}, {60, Prop::X, 60}, {60, Prop::Y, 100}},
         {{30, [](Sprite& s) { s.set_position(30, 100); }}}},
        {"a sideways jump shifts the end the same way",
         [](Sprite& s) { s.run_action(move_to(1, {60, 0})); },
         {{60, Prop::X, 160}, {60, Prop::Y, 0}},
         {{30, [](Sprite& s) { s.set_position(130, 0); }}}},
        {"two move-tos at once add up",
         [](Sprite& s) {
             // Each move adds its own way from the start, (60, 0) and (0, 60), so together they
             // end at (60, 60), a point neither of them names.
             s.run_action(move_to(1, {60, 0}));
             s.run_action(move_to(1, {0, 60}));
         },
         {{30, Prop::X, 30}, {30, Prop::Y, 30}, {60, Prop::X, 60}, {60, Prop::Y, 60}}},
        {"a move-to started during another adds to it",
         [](Sprite& s) { s.run_action(move_to(1, {60, 0})); },
         {{60, Prop::X, 60}, {60, Prop::Y, 30}, {90, Prop::X, 60}, {90, Prop::Y, 60}},
         {{30, [](Sprite& s) { s.run_action(move_to(1, {30, 60})); }}}},
        {"the next move of a sequence leaves from wherever the node is",
         [](Sprite& s) { s.run_action(sequence(move_to(1, {60, 0}), move_to(1, {60, 60}))); },
         {{60, Prop::X, 60}, {60, Prop::Y, 100}, {90, Prop::Y, 80}, {120, Prop::X, 60}, {120, Prop::Y, 60}},
         {{30, [](Sprite& s) { s.set_position(30, 100); }}}},
        {"scale: the later-started decides while both run",
         [](Sprite& s) {
             // At frame 30 the first alone would give 1 + 2 * 0.25 = 1.5, but the second gives
             // 0.75 and wins. Once that one has ended, the first shows again: 1 + 2 * 0.75 = 2.5
             // at frame 90.
             s.run_action(scale_to(2, 3));
             s.run_action(scale_to(1, 0.5f));
         },
         {{30, Prop::ScaleX, 0.75}, {60, Prop::ScaleX, 0.5}, {90, Prop::ScaleX, 2.5}, {120, Prop::ScaleX, 3},
          {120, Prop::ScaleY, 3}}},
        {"scale-to with X and Y factors",
         [](Sprite& s) { s.run_action(scale_to(1, 2, 4)); },
         {{30, Prop::ScaleX, 1.5}, {30, Prop::ScaleY, 2.5}, {60, Prop::ScaleX, 2}, {60, Prop::ScaleY, 4}}},
        {"rotate: the later-started decides while both run",
         [](Sprite& s) {
             // Both start from 0; at frame 30 the values are 45 and -45, and the second is the one
             // that stays.
             s.run_action(rotate_to(1, 90));
             s.run_action(rotate_to(1, -90));
         },
         {{30, Prop::Rotation, -45}, {60, Prop::Rotation, -90}}},
        {"fade: the later-started decides while both run",
         [](Sprite& s) {
             // The second goes from 255 to 100 in two seconds: 216.25 after a quarter and 177.5
             // after half, and the checks expect the fraction dropped. The finished fade-out
             // leaves no trace at frame 60.
             s.run_action(fade_out(1));
             s.run_action(fade_to(2, 100));
         },
         {{30, Prop::Opacity, 216}, {60, Prop::Opacity, 177}, {120, Prop::Opacity, 100}}},
        {"fade-out",
         [](Sprite& s) { s.run_action(fade_out(1)); },
         {{30, Prop::Opacity, 127}, {60, Prop::Opacity, 0}}},
        {"rotate-to goes the short way round, up through 360",
         [](Sprite& s) {
             // From 350 to 10 is +20 degrees, not -340, so half way is 360. The end reads 10, the
             // target as given, and not 370.
             s.set_rotation(350);
             s.run_action(rotate_to(1, 10));
         },
         {{30, Prop::Rotation, 360}, {60, Prop::Rotation, 10}}},
        {"rotate-to goes the short way round, down through 0",
         [](Sprite& s) {
             // The way is -20 degrees, so half way is 0, and the end reads 350 rather than -10.
             s.set_rotation(10);
             s.run_action(rotate_to(1, 350));
         },
         {{30, Prop::Rotation, 0}, {60, Prop::Rotation, 350}}},
        {"rotate-to goes the short way round across 180",
         [](Sprite& s) {
             // The plain difference is 340, so the short way is -20: half way is -180, and the end
             // reads 170 rather than -190.
             s.set_rotation(-170);
             s.run_action(rotate_to(1, 170));
         },
         {{30, Prop::Rotation, -180}, {60, Prop::Rotation, 170}}},
        {"ease-back-out overshoots a move and settles",
         [](Sprite& s) { s.run_action(ease_back_out(move_to(1, {100, 0}))); },
         // 1 + u^2 (2.70158 u + 1.70158), u = t - 1: 1.08770 at t = 0.5, about 1.1 at its peak.
         {{30, Prop::X, 108.770}, {35, Prop::X, 109.999}, {60, Prop::X, 100}, {60, Prop::Running, 0}}},
        {"ease-back-out overshoots a scale",
         [](Sprite& s) { s.run_action(ease_back_out(scale_to(1, 2))); },
         {{30, Prop::ScaleX, 2.08770}, {60, Prop::ScaleX, 2}}},
        {"an eased fade stops at transparent instead of wrapping round",
         [](Sprite& s) { s.run_action(ease_back_out(fade_out(1))); },
         {{30, Prop::Opacity, 0}, {60, Prop::Opacity, 0}}},
        {"blink ends visible when it started visible",
         [](Sprite& s) { s.run_action(blink(1, 2)); },
         {{10, Prop::Visible, 0}, {20, Prop::Visible, 1}, {40, Prop::Visible, 0}, {50, Prop::Visible, 1},
          {60, Prop::Visible, 1}, {60, Prop::Running, 0}}},
        {"blink ends hidden when it started hidden",
         [](Sprite& s) {
             // Hidden before the blink starts, since the blink has to come back to the state it
             // found: it still shows the sprite at frame 20 but leaves it hidden at frame 60.
             s.set_visible(false);
             s.run_action(blink(1, 2));
         },
         {{20, Prop::Visible, 1}, {60, Prop::Visible, 0}}},
        {"a repeated sequence never drifts",
         // 0.13 s rounds don't fit the 1/60 s frames: every round carries its leftover.
         [](Sprite& s) { s.run_action(repeat_forever(sequence(move_to(0.13f, {13, 0}), move_to(0, {0, 0})))); },
         {{7, Prop::X, 11.667}, {600, Prop::X, 12.0}, {6000, Prop::X, 3.0}}},
        {"repeat n times ends after n rounds and passes its leftover on",
         [](Sprite& s) {
             // Three rounds of 0.125 s take 0.375 s, or 22.5 frames. At frame 22 the third round
             // is 0.1167 s in, at x = 11.667. By frame 30 the last move has had 0.125 s, so y = 60
             // * 0.125 = 7.5; without the passed-on half frame it would be less.
             s.run_action(sequence(repeat(sequence(move_to(0.125f, {12.5f, 0}), move_to(0, {0, 0})), 3),
                                   move_to(1, {0, 60})));
         },
         {{22, Prop::X, 11.667}, {22, Prop::Y, 0}, {30, Prop::X, 0}, {30, Prop::Y, 7.5}}},
        {"repeat zero times runs nothing, also inside a sequence",
         [](Sprite& s) { s.run_action(sequence(repeat(move_to(0, {50, 0}), 0), move_to(1, {0, 60}))); },
         {{0, Prop::X, 0}, {30, Prop::X, 0}, {30, Prop::Y, 30}}},
        {"sequence passes leftover time to the next part",
         [](Sprite& s) { s.run_action(sequence(delay(0.125f), move_to(1, {60, 0}))); },
         {{7, Prop::X, 0}, {30, Prop::X, 22.5}}},
        {"spawn runs its parts together",
         [](Sprite& s) { s.run_action(spawn(move_to(1, {60, 0}), scale_to(1, 2))); },
         {{30, Prop::X, 30}, {30, Prop::ScaleX, 1.5}, {60, Prop::Running, 0}}},
        {"spawn passes on the leftover of its longest part",
         [](Sprite& s) {
             // The longer part takes 0.125 s and decides when the spawn ends. At frame 30 the next
             // move has run for 0.375 s, which gives x = 60 * 0.375 = 22.5; counting from the 0.1
             // s delay would give 24.
             s.run_action(sequence(spawn(delay(0.1f), move_to(0.125f, {0, 10})), move_to(1, {60, 10})));
         },
         {{30, Prop::X, 22.5}, {30, Prop::Y, 10}}},
        {"frame animation: one frame per delay, the last one stays",
         [](Sprite& s) { s.run_action(animate(kFrames, 0.25f)); },
         {{0, Prop::Frame, 0}, {14, Prop::Frame, 0}, {15, Prop::Frame, 1}, {30, Prop::Frame, 2},
          {44, Prop::Running, 1}, {45, Prop::Frame, 2}, {45, Prop::Running, 0}, {90, Prop::Frame, 2}}},
        {"show and hide in a sequence",
         [](Sprite& s) { s.run_action(sequence(hide(), delay(0.5f), show())); },
         {{0, Prop::Visible, 0}, {29, Prop::Visible, 0}, {30, Prop::Visible, 1}}},
        {"the hint loop: a new round shows at once; the last one ends hidden at its start",
         [](Sprite& s) {
             // Starts hidden, so the check at frame 0 proves that the round's show() has already
             // run. At frame 48 the first round ends and the second shows the sprite in the same
             // frame; after 96 frames no round follows, and the final hide() stands.
             s.set_visible(false);
             s.run_action(repeat(hint_round({0, 0}, {80, 0}), 2));
         },
         {{0, Prop::Visible, 1}, {24, Prop::X, 40}, {48, Prop::X, 0}, {48, Prop::Visible, 1}, {72, Prop::X, 40},
          {96, Prop::X, 0}, {96, Prop::Visible, 0}, {96, Prop::Running, 0}}},
        {"a long move ends on its own frame",
         [](Sprite& s) { s.run_action(move_to(20, {1200, 0})); },
         {{600, Prop::X, 600}, {1199, Prop::Running, 1}, {1200, Prop::Running, 0}, {1200, Prop::X, 1200}}},
    };
    return all;
}

// googletest builds a new fixture for each test, so each test has its own harness and scene; the
// cases of the table share theirs.
class Actions : public ::testing::Test {
protected:
    void SetUp() override {
        // The names are given a size before any sprite is created from them.
        for (auto& f : kFrames) h.director().textures().register_size(f, 40, 40);
        scene = h.run_scene(Scene::create());
    }
    Sprite* fresh() { return scene->add_child(Sprite::create(kFrames[0])); }

    test::Harness h;
    Scene* scene = nullptr;
};

TEST_F(Actions, RulesAtChosenFrames) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // A sprite of its own keeps position, scale and running actions of one case out of the
        // next.
        Sprite* s = fresh();
        c.start(*s);
        std::vector<Check> checks = c.checks;
        // The loop below walks the checks with one cursor, so a check listed after a later frame
        // would be passed by. The stable sort keeps checks of the same frame in the order they
        // were written.
        std::stable_sort(checks.begin(), checks.end(),
                         [](const Check& a, const Check& b) { return a.frame < b.frame; });
        int frame = 0;
        size_t next = 0;
        // back() needs at least one check in each case. The map is ordered by frame, so its last
        // key is the latest hook.
        const int last = std::max(checks.back().frame, c.at.empty() ? 0 : c.at.rbegin()->first);
        for (;;) {
            // The first pass runs at frame 0, before the clock moves, which is how the zero-second
            // cases see what run_action() did by itself.
            for (; next < checks.size() && checks[next].frame == frame; ++next) {
                const Check& k = checks[next];
                // The tolerance lets expected values be written rounded, such as 11.667 for
                // 11.6667.
                EXPECT_NEAR(read(*s, k.prop), k.want, 1e-2) << name_of(k.prop) << " after frame " << frame;
            }
            auto hook = c.at.find(frame);
            if (hook != c.at.end()) hook->second(*s);
            // Left after the last frame's checks and hook, but before the clock moves again.
            if (frame == last) break;
            h.frames(1);
            ++frame;
        }
        // The scene is shared, so the sprite is taken out before the next case; its pointer is not
        // used after this.
        s->remove_from_parent();
    }
}

TEST_F(Actions, StopAllLeavesTheNodeAsItIsAndRunsNothingMore) {
    Sprite* s = fresh();
    s->run_action(sequence(move_to(1, {60, 0}), move_to(0, {500, 500})));
    s->run_action(repeat_forever(blink(1, 2)));
    s->run_action(animate(kFrames, 0.25f));
    // At frame 40 the move is at x = 40, the second blink (frames 30 to 60) is 10 frames in, and
    // the animation, at 15 frames a picture, shows its third.
    h.frames(40);  // the blink is in a hidden half
    ASSERT_FALSE(s->visible());
    s->stop_all_actions();
    EXPECT_EQ(s->running_actions(), 0u);
    // Long enough for the one-second move to have ended and the jump to (500, 500) to have
    // happened, had the stop not dropped them.
    h.frames(60);
    EXPECT_NEAR(s->position().x, 40, 1e-3) << "the rest of the sequence never runs";
    EXPECT_FALSE(s->visible()) << "a stopped blink leaves the node as the stop found it";
    EXPECT_EQ(s->image(), kFrames[2]);
    // A node can run again after a stop.
    s->run_action(move_to(0.5f, {0, 0}));
    // 30 frames are the whole 0.5 s of the new move.
    h.frames(30);
    EXPECT_NEAR(s->position().x, 0, 1e-3);
}

}  // namespace
