/*
 * Drives the bath level through its eight steps with simulated touches and checks step numbers,
 * sprite scales and positions, sounds and saved progress. One helper does a single tool drag,
 * another the long towel stroke, and play_until chains them with the waits they need, so a test
 * can start from a chosen step. Steps and tools are numbered apart: Tool_1 serves steps 1 and 2,
 * Tool_2 steps 3 to 5, and the other three tools one step each.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "game/levels/Phase_4.h"
#include "game/menus/Level_screen.h"
#include "game_fixture.h"

namespace {

class Level4 : public test::GameTest {
protected:
    // Lifts a tool so that the finger marker (raised by its raw offset) lands on the target.
    void use(eng::Sprite* tool, float x, float y, eng::Vec2 finger) {
        // The target is used as given, without dp. For (296, 706) with finger (10, 70) the touch
        // is lifted at (286, 636).
        harness.drag(centre(tool), eng::Vec2{x, y} - finger);
    }
    void wipe(Phase_4* l) {
        eng::Vec2 start = centre(l->Tool_3);
        // One unbroken touch visits all five patches. Leaving a patch before its delayed test has
        // run would have that test find the towel elsewhere.
        harness.down(start.x, start.y);
        for (eng::Sprite* patch : {l->Shampoo_foam_1, l->Shampoo_foam_2, l->Foam_1, l->Foam_2, l->Foam_3}) {
            eng::Vec2 c = centre(patch);
            harness.move(c.x, c.y);
            harness.seconds(1.1);  // the wipe test runs 1 s after the move
        }
        harness.up(700, 600);
    }
    // Replays the drags from step 1 whatever step the level is at. In a second call the earlier
    // drags are out of turn or off target and must change nothing, which the closing ASSERT
    // confirms.
    void play_until(Phase_4* l, int step) {
        if (step > 1) { use(l->Tool_1, 296, 706, {10, 70}); harness.seconds(6.1); }
        if (step > 2) { use(l->Tool_1, 457, 702, {10, 70}); harness.seconds(7.1); }
        if (step > 3) { use(l->Tool_2, 425, 443, {-10, 30}); harness.seconds(5.1); }
        if (step > 4) { use(l->Tool_2, 308, 445, {-10, 30}); harness.seconds(5.1); }
        if (step > 5) { use(l->Tool_2, 326, 360, {-10, 30}); harness.seconds(6.1); }
        if (step > 6) { wipe(l); harness.seconds(1.1); }
        if (step > 7) { use(l->Tool_4, 377, 732, {0, 30}); harness.seconds(6.1); }
        ASSERT_EQ(l->Tool_step, step);
    }
};

TEST_F(Level4, BathPlaysThroughEightStepsAndSavesProgress) {
    Current_Level_Int = 4;
    Level = 3;
    auto* ls = open<Level_screen>();
    tap(ls->Badge[3]);
    Phase_4* l = screen<Phase_4>();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->Hand_hint_1->position().x, 100000) << "no hint hand at the start";

    use(l->Tool_1, 296, 706, {10, 70});
    EXPECT_EQ(l->Tool_step, 0);
    // The step number rests at 0 while the foam grows. Full scale is checked at 5.6 s and step 2
    // at 6.1 s, so the end of the growth and the step change are seen apart.
    harness.seconds(5.6);
    EXPECT_FLOAT_EQ(l->Shampoo_foam_1->scale_x(), l->sx) << "the growth run takes 5.5 s";
    harness.seconds(0.5);
    EXPECT_EQ(l->Tool_step, 2);
    EXPECT_EQ(l->Tool_1->position(), l->dp(97, 144));

    play_until(l, 6);
    EXPECT_EQ(l->Tool_3->image(), "Phase4_Tools_Use_3.png");
    wipe(l);
    EXPECT_EQ(l->All_wiped, 1);
    EXPECT_FLOAT_EQ(l->Dirt_2->scale_y(), l->sy) << "dirt 2 loses only its width";
    EXPECT_FLOAT_EQ(l->Dirt_2->scale_x(), 0);
    harness.seconds(1.1);
    EXPECT_EQ(l->Tool_step, 7);

    use(l->Tool_4, 377, 732, {0, 30});
    harness.seconds(5.05);
    EXPECT_EQ(l->Hair->image(), "Phase4_Use_hair.png");
    harness.seconds(1);
    EXPECT_EQ(l->Tool_step, 8);

    use(l->Tool_5, 383, 368, {0, 30});
    EXPECT_EQ(l->Tool_step, 8) << "step 8 keeps its number";
    EXPECT_EQ(l->Stick->position(), l->dp(381, 330));
    // The checks at 5.9 and 6.1 s enclose the 6 s end: the level must still be open at the first
    // and gone at the second.
    harness.seconds(5.9);
    ASSERT_NE(screen<Phase_4>(), nullptr) << "the level ends 6 s after the stick";
    harness.seconds(0.2);
    EXPECT_NE(screen<Level_screen>(), nullptr);
    EXPECT_EQ(harness.director().store().get_int("Get_Level"), 4);
    EXPECT_EQ(harness.director().store().get_int("Get_Current_Level"), 5);
}

TEST_F(Level4, WipingOnlySomePatchesKeepsTheTowelStepOpen) {
    Phase_4* l = open<Phase_4>();
    play_until(l, 6);
    eng::Vec2 start = centre(l->Tool_3);
    harness.down(start.x, start.y);
    eng::Vec2 c = centre(l->Shampoo_foam_2);  // far enough from the other patches
    harness.move(c.x, c.y);
    harness.seconds(1.1);
    harness.up(c.x, c.y);
    EXPECT_EQ(l->Wiped_2, 1);
    EXPECT_EQ(l->Wiped_1 + l->Wiped_3 + l->Wiped_4 + l->Wiped_5, 0);
    EXPECT_TRUE(l->Tool_3->visible()) << "a release shows the tray towel again";
    EXPECT_FALSE(l->Towel->visible());
    // Waits on after the release, so that a late completion from a single wiped patch would still
    // show up in the step number.
    harness.seconds(2);
    EXPECT_EQ(l->Tool_step, 6);
}

TEST_F(Level4, ReleasedToolsGoBackAndOtherToolsAreDead) {
    Phase_4* l = open<Phase_4>();
    tap(l->Tool_2);
    // Drag flags follow the step, not the tool: Tool_2 is first used in step 3, so its flag is
    // Drag_3.
    EXPECT_FALSE(l->Drag_3);
    harness.drag(centre(l->Tool_1), {740, 20});
    EXPECT_EQ(l->Tool_1->position(), l->dp(97, 144));
    EXPECT_EQ(l->Hand_hint_1->opacity(), 0);
    EXPECT_EQ(l->Tool_step, 1);
}


// ---------------------------------------------------------------- a child's gestures

class Level4Child : public Level4 {
protected:
    void finish(Phase_4* l) {
        // Only Tool_5 is left to use at this point. The saved values below also need the level to
        // have been opened as the next one.
        ASSERT_EQ(l->Tool_step, 8);
        use(l->Tool_5, 383, 368, {0, 30});
        harness.seconds(6.1);
        EXPECT_NE(screen<Level_screen>(), nullptr);
        EXPECT_EQ(harness.director().store().get_int("Get_Level"), 4);
        EXPECT_EQ(harness.director().store().get_int("Get_Current_Level"), 5);
    }
};

// After touching the comb the hint hand reaches its point, not beyond it.
TEST_F(Level4Child, TheCombsHintReachesItsPoint) {
    Phase_4* l = open_as_next_level<Phase_4>(4);
    ASSERT_NE(l, nullptr);
    play_until(l, 7);
    eng::Vec2 c = centre(l->Tool_4);
    // The comb is held without moving, so the hint keeps running for the 60 frames in which its
    // highest point is sought.
    harness.down(c.x, c.y);
    eng::Vec2 farthest = l->Hand_hint_1->position();  // the round goes up from the tray
    for (int f = 0; f < 60; ++f) {
        harness.frames(1);
        if (l->Hand_hint_1->position().y > farthest.y) farthest = l->Hand_hint_1->position();
    }
    harness.up(c.x, c.y);
    // Within one frame's step (about 14 points) of the hint point; two added loops reached y 796.
    EXPECT_NEAR(farthest.y, l->dp(379, 728).y, 15);
    use(l->Tool_4, 377, 732, {0, 30});
    harness.seconds(6.1);
    finish(l);
}

// The star tool ends each foam step back at its tray size.
TEST_F(Level4Child, TheStarToolGoesBackToItsTraySize) {
    Phase_4* l = open_as_next_level<Phase_4>(4);
    ASSERT_NE(l, nullptr);
    // Steps 4, 5 and 6 each open right after one of the three foam steps done with Tool_2, so its
    // size is checked after every use.
    for (int step : {4, 5, 6}) {
        play_until(l, step);
        EXPECT_FLOAT_EQ(l->Tool_2->scale_x(), l->sx) << "after step " << step - 1;
        EXPECT_FLOAT_EQ(l->Tool_2->scale_y(), l->sy);
    }
}

// Cancelled drags leave no tool held in any step; step 8 done a second time
// (after its stick went back) plays its effects once.
TEST_F(Level4Child, CancelledDragsLeaveNothingHeldAndStepEightPlaysOnce) {
    Phase_4* l = open_as_next_level<Phase_4>(4);
    ASSERT_NE(l, nullptr);
    // Both arrays are indexed by step, with slot 0 unused, so a tool that serves several steps
    // appears several times.
    eng::Sprite* tools[9] = {nullptr,   l->Tool_1, l->Tool_1, l->Tool_2, l->Tool_2,
                             l->Tool_2, l->Tool_3, l->Tool_4, l->Tool_5};
    const eng::Vec2 trays[9] = {{}, {97, 144}, {97, 144}, {214, 97}, {214, 97}, {214, 97}, {359, 78}, {521, 74}, {678, 93}};
    for (int step = 1; step <= 8; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        play_until(l, step);
        eng::Vec2 from = centre(tools[step]);
        harness.down(from.x, from.y);
        harness.move(from.x + 5, from.y + 100);
        harness.cancel(from.x + 5, from.y + 100);
        EXPECT_FALSE(l->drag(step));
        EXPECT_TRUE(tools[step]->visible());
        EXPECT_FALSE(l->Towel->visible());
        EXPECT_FALSE(l->Stick->visible());
        EXPECT_EQ(tools[step]->position(), l->dp(trays[step].x, trays[step].y));
        // A tool left held by the cancel would be picked up by this touch, which starts away from
        // the tray.
        harness.drag({700, 500}, {600, 400});
        EXPECT_EQ(l->Tool_step, step);
    }
    harness.audio().clear();
    use(l->Tool_5, 383, 368, {0, 30});
    harness.seconds(2.5);
    // Repeats the drag 2.5 s into the 6 s before the level ends. The sound list was cleared before
    // the first use, so a count of 1 shows that the repeat played nothing.
    use(l->Tool_5, 383, 368, {0, 30});
    EXPECT_FALSE(l->Stick->visible()) << "the stick came back";
    harness.seconds(6.1);
    EXPECT_EQ(std::count(harness.audio().effects.begin(), harness.audio().effects.end(), "Dress.mp3"), 1);
    EXPECT_NE(screen<Level_screen>(), nullptr);
    EXPECT_EQ(harness.director().store().get_int("Get_Level"), 4);
    EXPECT_EQ(harness.director().store().get_int("Get_Current_Level"), 5);
}

}  // namespace
