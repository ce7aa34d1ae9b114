/*
 * Plays the level 3 check-up and the birth scene that follows it with simulated drags, taps and
 * waits, then checks step numbers, pictures, sounds and saved progress. The fixture's helpers turn
 * target points into finger paths: play_level3 carries four tools in order, which brings up
 * Baby_birth, and play_birth does the same with four panels. Order and waits matter, because the
 * next step opens only some time after a drop and a tool out of turn does nothing. Several tests
 * disturb this path with repeated or cancelled touches and still expect it to finish.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "game/levels/Baby_birth.h"
#include "game/levels/Phase_3.h"
#include "game/menus/Level_screen.h"
#include "game_fixture.h"

namespace {

// finish_birth and watch_steps carry expectations of their own, so a failure inside them counts
// against the test that called them.
class Level3 : public test::GameTest {
protected:
    // Where the finger lifts so that its marker (raised by the raw offset) lands on the target.
    eng::Vec2 at(selkora::GameLayer* l, float x, float y, eng::Vec2 finger = {0, 0}) {
        // Subtracting the offset cancels the one the scene adds. With target (245, 375) and finger
        // (10, 70) the touch ends 10 to the left of the target and 70 below it, and the marker
        // sits on it. Only the target goes through dp; the offset stays raw.
        return l->dp(x, y) - finger;
    }
    // Each wait slightly outlasts the delay before the next step opens, for example 4.1 s for the
    // 4 s injection of tool 2. With a shorter wait the next drag would start out of turn and do
    // nothing. After the last 0.2 s the current screen is Baby_birth, no longer l.
    void play_level3(Phase_3* l) {
        harness.drag(centre(l->Tool_1), at(l, 422, 773));
        harness.seconds(0.6);
        harness.drag(centre(l->Tool_2), at(l, 245, 375, {10, 70}));
        harness.seconds(4.1);
        harness.drag(centre(l->Tool_3), at(l, 457, 372));
        harness.seconds(0.6);
        harness.drag(centre(l->Tool_4), at(l, 419, 626));
        harness.seconds(0.2);
    }
    // Needs the birth at step 1 with no panel placed yet. After open_birth the first wait merely
    // runs a second time.
    void play_birth(Baby_birth* b) {
        harness.seconds(1.3);  // the baby is brought in
        harness.drag(centre(b->Panel_1), at(b, 398, 356, {10, 60}));
        harness.seconds(2.1);
        harness.drag(centre(b->Panel_2), at(b, 394, 206, {10, 60}));
        harness.seconds(2.1);
        harness.drag(centre(b->Panel_3), at(b, 391, 326, {10, 60}));
        // Step 3 takes two inputs. The drop sets Tool3_state to 1, and only the touch that follows
        // starts the removal, which leaves the state at 3 and then opens step 4.
        harness.seconds(0.2);
        harness.tap(700, 500);  // the confirming touch, anywhere
        harness.seconds(2.6);
        harness.drag(centre(b->Panel_4), at(b, 411, 361, {10, 20}));
        harness.seconds(1.6);
    }
    // Level 3 played, the birth open and its baby brought in.
    Baby_birth* open_birth() {
        Phase_3* l = open_as_next_level<Phase_3>(3);
        // Returns null rather than asserting, because the ASSERT macros need a function that
        // returns void. Callers check the pointer themselves.
        if (!l) return nullptr;
        play_level3(l);
        harness.seconds(1.3);
        return screen<Baby_birth>();
    }
    // The birth to its end and back at the level select with level 3 saved.
    void finish_birth() {
        Baby_birth* b = screen<Baby_birth>();
        // A failed ASSERT leaves only this helper, and the calling test goes on. The saved values
        // checked below hold only if level 3 was opened as the next level to complete; played out
        // of order, the birth saves nothing.
        ASSERT_NE(b, nullptr);
        play_birth(b);
        harness.tap(100, 900);
        harness.seconds(8.1);
        EXPECT_NE(screen<Level_screen>(), nullptr);
        EXPECT_EQ(harness.director().store().get_int("Get_Level"), 3);
        EXPECT_EQ(harness.director().store().get_int("Get_Current_Level"), 4);
    }
    // Watches Tool_step for `s` seconds: it may rest at 0, never go back.
    void watch_steps(Phase_3* l, double s, int& highest) {
        // At 60 frames a second, 1 s gives 60 checks, so a step number that is wrong for a single
        // frame is still caught. The caller owns highest, which carries the bound from one call to
        // the next.
        for (int f = 0; f < int(s * 60); ++f) {
            harness.frames(1);
            // Leaves before reading l once another screen has taken its place.
            if (screen<Phase_3>() != l) return;
            if (l->Tool_step == 0) continue;
            EXPECT_GE(l->Tool_step, highest) << "Tool_step went back";
            highest = std::max(highest, l->Tool_step);
        }
    }
};

TEST_F(Level3, CheckUpThenBirthCompletesLevelThree) {
    // The run starts from 3 and 2 and must end with 4 and 3 saved, one level further on. Badge
    // counts from 0, so Badge[2] opens level 3.
    Current_Level_Int = 3;
    Level = 2;
    auto* ls = open<Level_screen>();
    tap(ls->Badge[2]);
    Phase_3* l = screen<Phase_3>();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->Tool_step, 1);
    EXPECT_GT(l->controls.home->running_actions(), 0u) << "home pulses in level 3";

    harness.drag(centre(l->Tool_1), at(l, 422, 773));
    EXPECT_EQ(l->Hair->image(), "Phase3_cap.png");
    // The picture changes with the drop but the step number only later, so the number is checked
    // on both sides of the wait.
    EXPECT_EQ(l->Tool_step, 1);
    harness.seconds(0.6);
    EXPECT_EQ(l->Tool_step, 2);
    EXPECT_NE(l->Cap_particles, nullptr);
    EXPECT_EQ(l->Tool_2->image(), "Phase3_UseTool_2.png");

    harness.drag(centre(l->Tool_2), at(l, 245, 375, {10, 70}));
    ASSERT_NE(l->Injection_2, nullptr);
    EXPECT_FALSE(l->Tool_2->visible());
    // The two ends of the injection are checked apart: by 3.1 s the syringe is hidden, yet step 3
    // opens only by 4.1 s.
    harness.seconds(3.1);
    EXPECT_FALSE(l->Injection_2->visible());
    harness.seconds(1);
    EXPECT_EQ(l->Tool_step, 3);

    harness.drag(centre(l->Tool_3), at(l, 457, 372));
    ASSERT_NE(l->Monitor, nullptr);
    EXPECT_TRUE(l->Sonography->visible());
    harness.seconds(0.6);
    EXPECT_EQ(l->Tool_step, 4);

    harness.drag(centre(l->Tool_4), at(l, 419, 626));
    EXPECT_EQ(harness.director().store().flush_count(), 0) << "level 3 itself saves nothing";
    harness.seconds(0.2);
    Baby_birth* b = screen<Baby_birth>();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Tool_step, 1);

    // Emptied here so that front() below gives the first effect of the birth, not one left over
    // from level 3.
    harness.audio().clear();
    harness.seconds(1.3);
    EXPECT_EQ(b->Baby->position(), b->dp(384, 512)) << "the baby slid in";
    harness.drag(centre(b->Panel_1), at(b, 398, 356, {10, 60}));
    EXPECT_EQ(harness.audio().effects.front(), "new_born_baby_crying.mp3");
    EXPECT_FALSE(b->Panel_1->visible());
    EXPECT_EQ(b->Qidai->image(), "Qidai_2.png");
    harness.seconds(2.1);
    EXPECT_EQ(b->Tool_step, 2);
    harness.drag(centre(b->Panel_2), at(b, 394, 206, {10, 60}));
    harness.seconds(2.1);
    EXPECT_EQ(b->Tool_step, 3);
    harness.drag(centre(b->Panel_3), at(b, 391, 326, {10, 60}));
    EXPECT_EQ(b->Tool3_state, 1);
    harness.seconds(0.2);
    harness.tap(700, 500);
    EXPECT_EQ(b->Tool3_tapped, 1);
    harness.seconds(2.6);
    EXPECT_EQ(b->Tool3_state, 3);
    EXPECT_EQ(b->Tool_step, 4);
    EXPECT_EQ(b->Qidai->image(), "Qidai_3.png");
    harness.drag(centre(b->Panel_4), at(b, 411, 361, {10, 20}));
    // The number falls to 0 as soon as the panel is dropped and stays off the next step until the
    // wait is over, so no step is open in between.
    EXPECT_EQ(b->Tool_step, 0);
    harness.seconds(1.6);
    EXPECT_EQ(b->Tool_step, 5);

    harness.tap(100, 900);
    harness.tap(200, 900);  // only one towel chain
    EXPECT_EQ(b->Towel_started, 1);
    // Counted from the taps, the checks fall at 1.1, 5.1, 6.1 and 8.1 s: baby hidden, laugh
    // played, hand picture changed, level select open. finish_birth waits the same 8.1 s in one
    // go.
    harness.seconds(1.1);
    EXPECT_FALSE(b->Baby->visible());
    harness.seconds(4);
    EXPECT_EQ(harness.audio().effects.back(), "baby_laugh.mp3");
    harness.seconds(1);
    EXPECT_EQ(b->Doctor_hand->image(), "Doctor_Hand_1.png") << "the hand brings the baby back wrapped";
    harness.seconds(2);
    EXPECT_NE(screen<Level_screen>(), nullptr);
    EXPECT_EQ(harness.director().store().get_int("Get_Level"), 3);
    EXPECT_EQ(harness.director().store().get_int("Get_Current_Level"), 4);
}

TEST_F(Level3, BirthOutOfOrderSavesNothingAndAMutedBirthIsSilent) {
    MUSIC = 0;
    // 6 does not match the level being played, so the end of the birth takes the branch that logs
    // a line and writes nothing to the store.
    Current_Level_Int = 6;
    Phase_3* l = open<Phase_3>();
    play_level3(l);
    Baby_birth* b = screen<Baby_birth>();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(harness.audio().effects_volume(), 0.0f);
    play_birth(b);
    harness.tap(100, 900);
    harness.seconds(8.1);
    EXPECT_NE(screen<Level_screen>(), nullptr);
    EXPECT_TRUE(harness.logged("Else in Baby Birth Complete"));
    EXPECT_EQ(harness.director().store().flush_count(), 0);
    // The cry is played without the sound test; everything else is silent.
    for (const std::string& e : harness.audio().effects) EXPECT_EQ(e, "new_born_baby_crying.mp3");
}

TEST_F(Level3, ReleasedToolsGoBack) {
    Phase_3* l = open<Phase_3>();
    harness.drag(centre(l->Tool_1), {740, 20});
    EXPECT_EQ(l->Tool_1->position(), l->dp(200, 87));
    EXPECT_EQ(l->Hand_hint->opacity(), 0);
    EXPECT_EQ(l->Tool_step, 1);
    // Tool_step is still 1 after the failed drag, so tools 2 to 4 are out of turn and a tap must
    // not raise their drag flags.
    for (int n = 2; n <= 4; ++n) tap(l->tool(n));
    EXPECT_FALSE(l->Drag_2 || l->Drag_3 || l->Drag_4) << "tools out of turn do nothing";
}

TEST_F(Level3, BirthPanelsReleasedOffTargetReturnToTheirTray) {
    Phase_3* l = open<Phase_3>();
    play_level3(l);
    Baby_birth* b = screen<Baby_birth>();
    ASSERT_NE(b, nullptr);
    harness.seconds(1.3);
    harness.drag(centre(b->Panel_1), {740, 20});
    EXPECT_EQ(b->Panel_1->position(), b->dp(187, 96));
    EXPECT_FALSE(b->Drag_1);
    EXPECT_GT(b->Hand_hint->running_actions(), 0u) << "the hint keeps looping after a release";
    harness.tap(700, 500);
    EXPECT_EQ(b->Tool_step, 1) << "a touch away from the panel does nothing before step 5";
}

// ---------------------------------------------------------------- a child's gestures

// A wiggle on the arm while the injection shows: the syringe, where the
// finger left it, is touched again at a moment of the 4 s window.
class Level3Wiggle : public Level3, public ::testing::WithParamInterface<double> {};

// The parameter is the time in seconds between the drop and the second touch. All five values fall
// before step 3 opens at about 4 s, from just after the drop to just before the change.
TEST_P(Level3Wiggle, TheInjectionRunsOnceAndTheStepNeverGoesBack) {
    const double after = GetParam();
    Phase_3* l = open_as_next_level<Phase_3>(3);
    ASSERT_NE(l, nullptr);
    harness.drag(centre(l->Tool_1), at(l, 422, 773));
    harness.seconds(0.6);
    const eng::Vec2 drop = at(l, 245, 375, {10, 70});
    harness.drag(centre(l->Tool_2), drop);
    eng::Sprite* injection = l->Injection_2;
    // Step 2 is already open here, so a fall back to 1 fails at once, while the resting value 0 is
    // skipped by watch_steps.
    int highest = 2;
    watch_steps(l, after, highest);
    harness.drag(drop, drop + eng::Vec2{4, 3}, 3);
    EXPECT_EQ(l->Injection_2, injection) << "a second syringe set";
    EXPECT_FALSE(l->Drag_2);
    // The two watches add up to 4.5 s for every parameter, such as 0.1 + 4.4 or 3.9 + 0.6, so step
    // 3 is due by the end of each run.
    watch_steps(l, 4.5 - after, highest);
    EXPECT_EQ(l->Tool_step, 3);
    harness.drag(centre(l->Tool_3), at(l, 457, 372));
    watch_steps(l, 0.6, highest);
    harness.drag(centre(l->Tool_4), at(l, 419, 626));
    harness.seconds(0.2);
    finish_birth();
}

INSTANTIATE_TEST_SUITE_P(During, Level3Wiggle, ::testing::Values(0.1, 1.0, 2.5, 3.5, 3.9));

// A tap on tool 3's tray spot just after the sonography device was placed.
TEST_F(Level3, ThePlacedDeviceStaysOnTheBelly) {
    Phase_3* l = open_as_next_level<Phase_3>(3);
    ASSERT_NE(l, nullptr);
    harness.drag(centre(l->Tool_1), at(l, 422, 773));
    harness.seconds(0.6);
    harness.drag(centre(l->Tool_2), at(l, 245, 375, {10, 70}));
    harness.seconds(4.1);
    harness.drag(centre(l->Tool_3), at(l, 457, 372));
    const eng::Vec2 placed = l->Sonography->position();
    eng::Sprite* monitor = l->Monitor;
    // Step 4 is not open yet, so tool 3 is still the tool in turn. First a tap and then a full
    // drag from its tray spot must neither move the placed device nor build another monitor.
    harness.tap(centre(l->Tool_3).x, centre(l->Tool_3).y);
    EXPECT_TRUE(l->Sonography->visible());
    EXPECT_EQ(l->Sonography->position(), placed);
    EXPECT_FALSE(l->Tool_3->visible()) << "the tool came back to the tray";
    harness.drag(centre(l->Tool_3), at(l, 457, 372));
    EXPECT_EQ(l->Monitor, monitor) << "a second monitor";
    harness.seconds(0.6);
    EXPECT_EQ(l->Tool_step, 4);
    harness.drag(centre(l->Tool_4), at(l, 419, 626));
    harness.seconds(0.2);
    finish_birth();
}

// Cancelled touches: whatever tool is held goes back as after a release off
// target, and a later touch anywhere carries nothing.
TEST_F(Level3, ACancelledDragLeavesNoToolHeld) {
    Phase_3* l = open_as_next_level<Phase_3>(3);
    ASSERT_NE(l, nullptr);
    struct Step {
        int tool;
        eng::Vec2 tray, target, finger;
        double wait;
    };
    const Step steps[] = {{1, {200, 87}, {422, 773}, {0, 0}, 0.6},
                          {2, {316, 97}, {245, 375}, {10, 70}, 4.1},
                          {3, {462, 69}, {457, 372}, {0, 0}, 0.6},
                          {4, {569, 60}, {419, 626}, {0, 0}, 0.2}};
    // Indexed by tool number, so slot 0 stays empty. Tools 1 and 2 are moved themselves, while
    // tools 3 and 4 are carried as separate pictures that must be hidden again after a cancel.
    eng::Sprite* carried[5] = {nullptr, l->Tool_1, l->Tool_2, l->Sonography, l->Oxygen_use};
    for (const Step& s : steps) {
        SCOPED_TRACE("tool " + std::to_string(s.tool));
        eng::Vec2 from = centre(l->tool(s.tool));
        harness.down(from.x, from.y);
        harness.move(from.x + 30, from.y + 200);
        harness.cancel(from.x + 30, from.y + 200);
        EXPECT_FALSE(l->drag(s.tool));
        EXPECT_TRUE(l->tool(s.tool)->visible());
        if (s.tool >= 3) {
            EXPECT_FALSE(carried[s.tool]->visible()) << "the carried picture floats";
        }
        EXPECT_EQ(l->tool(s.tool)->position(), l->dp(s.tray.x, s.tray.y));
        const eng::Vec2 before = carried[s.tool]->position();
        // Starts away from the tray, so a tool that was still held would follow this touch and its
        // position would differ from the one noted before.
        harness.drag({700, 500}, {600, 400});
        EXPECT_EQ(carried[s.tool]->position(), before) << "the next touch carried the tool";
        EXPECT_EQ(l->Tool_step, s.tool);
        // Using the same tool properly shows that the cancel left it usable, and opens the step
        // that the next round of the loop needs.
        harness.drag(centre(l->tool(s.tool)), at(l, s.target.x, s.target.y, s.finger));
        harness.seconds(s.wait);
    }
    finish_birth();
}

// The birth's own faults: the step 3 hint hand shows, the stethoscope never
// comes back, the step 2 hint reaches its point after tool 1 is tapped again.
TEST_F(Level3, BirthHintsShowAndPlacedToolsStayPlaced) {
    Baby_birth* b = open_birth();
    ASSERT_NE(b, nullptr);
    const eng::Vec2 drop1 = at(b, 398, 356, {10, 60});
    harness.drag(centre(b->Panel_1), drop1);
    harness.tap(drop1.x, drop1.y);  // tool 1, just placed, tapped again
    // Waits for the change itself, for at most 200 frames, so that the 60 frames scanned below
    // begin with the step 2 hint. If the step never comes, the ASSERT ends the test.
    for (int f = 0; f < 200 && b->Tool_step != 2; ++f) harness.frames(1);
    ASSERT_EQ(b->Tool_step, 2);
    eng::Vec2 farthest = b->Hand_hint->position();  // the round goes up from the tray
    for (int f = 0; f < 60; ++f) {
        harness.frames(1);
        if (b->Hand_hint->position().y > farthest.y) farthest = b->Hand_hint->position();
    }
    // Within a frame's step of the hint point; the added loops overshot to (520, 312).
    EXPECT_NEAR(farthest.x, b->dp(395, 180).x, 4) << "the step 2 hand overshot";
    EXPECT_NEAR(farthest.y, b->dp(395, 180).y, 4);
    harness.seconds(0.5);
    harness.drag(centre(b->Panel_2), at(b, 394, 206, {10, 60}));
    harness.seconds(2.1);
    EXPECT_EQ(b->Tool_step, 3);
    EXPECT_EQ(b->Hand_hint->opacity(), 255) << "no hint hand in step 3";
    const eng::Vec2 drop3 = at(b, 391, 326, {10, 60});
    harness.drag(centre(b->Panel_3), drop3);
    harness.seconds(0.2);
    harness.tap(700, 500);
    harness.seconds(2.1);  // between the removal and step 4
    EXPECT_EQ(b->Tool3_state, 3);
    // Ends on the earlier drop point in the last half second before step 4. A panel that still
    // reacted would bring Pukar_3 back from (10000, 10000), where it is parked after the removal.
    harness.drag(b->dp(404, 91), drop3);
    harness.seconds(0.5);
    EXPECT_EQ(b->Tool_step, 4);
    EXPECT_EQ(b->Pukar_3->position(), (eng::Vec2{10000, 10000})) << "the stethoscope came back";
    harness.drag(centre(b->Panel_4), at(b, 411, 361, {10, 20}));
    harness.seconds(1.6);
    EXPECT_EQ(b->Pukar_3->position(), (eng::Vec2{10000, 10000}));
    harness.tap(100, 900);
    harness.seconds(8.1);
    EXPECT_NE(screen<Level_screen>(), nullptr);
    EXPECT_EQ(harness.director().store().get_int("Get_Level"), 3);
    EXPECT_EQ(harness.director().store().get_int("Get_Current_Level"), 4);
}

// A cancelled panel drag in the birth goes back to the tray.
TEST_F(Level3, ACancelledBirthPanelGoesBackToItsTray) {
    Baby_birth* b = open_birth();
    ASSERT_NE(b, nullptr);
    eng::Vec2 from = centre(b->Panel_1);
    harness.down(from.x, from.y);
    harness.move(from.x + 50, from.y + 100);
    harness.cancel(from.x + 50, from.y + 100);
    EXPECT_FALSE(b->Drag_1);
    EXPECT_EQ(b->Panel_1->position(), b->dp(187, 96));
    // Ends on the panel's own target, so a panel still held would leave its tray and might even
    // count as placed.
    harness.drag({700, 500}, at(b, 398, 356, {10, 60}));
    EXPECT_EQ(b->Panel_1->position(), b->dp(187, 96)) << "the next touch carried the panel";
    EXPECT_EQ(b->Tool_step, 1);
    finish_birth();
}

}  // namespace
