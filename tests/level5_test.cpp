/*
 * Plays the bedtime level with simulated drags, taps and clock time, then checks the pictures,
 * positions, step number and saved progress that result. One test walks through the whole level;
 * the others try a second toy pick, a drop off the target and cancelled drags. Tool_step names the
 * step that is open, so a step's action has to be followed by a wait before the next step can be
 * played. The fixture's two helpers replay a single dragged step and the rest of the level, which
 * lets the parameterised test break off at a chosen step and still finish.
 */
#include <gtest/gtest.h>

#include "game/levels/Phase_5.h"
#include "game/menus/Level_screen.h"
#include "game_fixture.h"

namespace {

class Level5 : public test::GameTest {
protected:
    // Each dragged step's drop point and the wait for the next step to open.
    void use(Phase_5* l, int step) {
        // 385 - 10 = 375 and 459 - 70 = 389: the same point that a later test writes out as {375,
        // 389}.
        if (step == 1) harness.drag(centre(l->Tool_1), eng::Vec2{385 - 10, 459 - 70});
        if (step == 3) harness.drag(centre(l->Tool_3), eng::Vec2{385 - 10, 459 - 30});
        // After a cancelled drag the towel is already out, so the finger has to start on the towel
        // itself and not on the fourth tool.
        if (step == 4) harness.drag(l->Towel->visible() ? l->Towel->position() : centre(l->Tool_4), l->dp(504, 162));
    }
    // From step n open to the level select, with level 5 saved.
    void finish_from(Phase_5* l, int n) {
        for (int k = n; k <= 5; ++k) {
            // A fatal assertion leaves just this helper: a wrong step skips the remaining steps
            // and the progress checks, while the calling test goes on.
            ASSERT_EQ(l->Tool_step, k);
            if (k == 2) {
                tap(l->Tool_2);
                tap(l->Toy_3);
            } else if (k == 5) {
                tap(l->Tool_5);
            } else {
                use(l, k);
            }
            // Steps 1 and 5 need five seconds, the others one. The extra 0.1 s carries the clock
            // past the change, so the next round finds Tool_step at k.
            harness.seconds(k == 1 ? 5.1 : k == 5 ? 5.1 : 1.1);
        }
        EXPECT_NE(screen<Level_screen>(), nullptr);
        EXPECT_EQ(harness.director().store().get_int("Get_Level"), 5);
        EXPECT_EQ(harness.director().store().get_int("Get_Current_Level"), 6);
    }
};

TEST_F(Level5, BedtimePlaysThroughAndSavesProgress) {
    // With Level at 4 the select opens the badges up to 5, and Badge counts from zero, so Badge[4]
    // is level 5.
    Current_Level_Int = 5;
    Level = 4;
    auto* ls = open<Level_screen>();
    tap(ls->Badge[4]);
    Phase_5* l = screen<Phase_5>();
    ASSERT_NE(l, nullptr);

    harness.drag(centre(l->Tool_1), eng::Vec2{385 - 10, 459 - 70});
    EXPECT_EQ(l->Tool_1->image(), "milk_botuls.png");
    // Step 0 lasts while the bottle is in use. The waits add up to 4.05 + 1 = 5.05 s, just past
    // the moment when step 2 opens.
    EXPECT_EQ(l->Tool_step, 0);
    harness.seconds(4.05);
    EXPECT_EQ(l->Tool_1->image(), "tool_1.png");
    harness.seconds(1);
    EXPECT_EQ(l->Tool_step, 2);

    tap(l->Tool_2);
    EXPECT_EQ(l->Toy_panel->position(), l->dp(676, 513));
    harness.audio().clear();
    tap(l->Toy_3);
    EXPECT_EQ(harness.audio().effects.front(), "Dress.mp3");
    EXPECT_EQ(l->Toy_shown->image(), "Use_toy_3.png");
    EXPECT_EQ(l->Toy_shown->position(), l->dp(240, 367));
    // The panel leaves by 1676 - 676 = 1000 units to the right, more than the 768 of the screen's
    // width.
    EXPECT_EQ(l->Toy_panel->position(), l->dp(1676, 513));
    harness.seconds(1.05);
    EXPECT_EQ(l->Tool_step, 3);

    harness.drag(centre(l->Tool_3), eng::Vec2{385 - 10, 459 - 30});
    // The drop was at (375, 429), so this also shows that the tool snaps to its own place and does
    // not stay under the finger.
    EXPECT_EQ(l->Tool_3->position(), l->dp(385, 430));
    harness.seconds(1.05);
    EXPECT_EQ(l->Tool_step, 4);

    // The towel stays where it is released; the drag ends there, and a drag
    // that starts on the towel carries it on.
    harness.drag(centre(l->Tool_4), {740, 40});
    EXPECT_FALSE(l->Drag_4);
    EXPECT_EQ(l->Towel->position(), (eng::Vec2{740, 40}));
    harness.drag({600, 600}, {500, 500});
    EXPECT_EQ(l->Towel->position(), (eng::Vec2{740, 40})) << "a touch elsewhere leaves the towel";
    harness.drag({740, 40}, {504, 162});
    EXPECT_EQ(l->Towel->position(), l->dp(383, 610));
    harness.seconds(1.05);
    EXPECT_EQ(l->Tool_step, 5);

    tap(l->Tool_5);
    EXPECT_TRUE(l->Night->visible());
    EXPECT_TRUE(l->Close_eye->visible());
    EXPECT_EQ(l->Close_eye->running_actions(), 0u) << "the eyes stay closed";
    harness.seconds(5.05);
    EXPECT_NE(screen<Level_screen>(), nullptr);
    EXPECT_EQ(harness.director().store().get_int("Get_Level"), 5);
    EXPECT_EQ(harness.director().store().get_int("Get_Current_Level"), 6);
}

TEST_F(Level5, ASecondToyWithinTheSecondIsShownAndStepThreeOpensOnce) {
    Phase_5* l = open<Phase_5>();
    harness.drag(centre(l->Tool_1), eng::Vec2{375, 389});
    harness.seconds(5.1);
    tap(l->Tool_2);
    tap(l->Toy_2);
    tap(l->Tool_2);  // still step 2: the panel comes back
    tap(l->Toy_1);   // toy 1 keeps the picture of the earlier pick
    EXPECT_EQ(l->Toy_shown->image(), "Use_toy_2.png");
    // This wait outlasts the second that follows either pick, yet the step has moved on by one,
    // from 2 to 3.
    harness.seconds(1.1);
    EXPECT_EQ(l->Tool_step, 3);
    EXPECT_EQ(l->Hand_hint->opacity(), 255);
}

TEST_F(Level5, ReleasedBottleGoesBackAndLogsTheTouchEnd) {
    Phase_5* l = open<Phase_5>();
    harness.drag(centre(l->Tool_1), {740, 20});
    EXPECT_EQ(l->Tool_1->position(), l->dp(138, 95));
    EXPECT_EQ(l->Hand_hint->opacity(), 0);
    EXPECT_TRUE(harness.logged("Width==740.000000 Height== 20.000000"));
}


// ---------------------------------------------------------------- a child's gestures

class Level5Step : public Level5, public ::testing::WithParamInterface<int> {};

// A cancelled drag (bottle, third tool, towel) holds nothing afterwards: a
// later touch anywhere carries no tool, and the level still finishes.
TEST_P(Level5Step, ACancelledDragHoldsNothingAndTheLevelFinishes) {
    const int step = GetParam();
    Phase_5* l = open_as_next_level<Phase_5>(5);
    ASSERT_NE(l, nullptr);
    for (int k = 1; k < step; ++k) {
        if (k == 2) {
            tap(l->Tool_2);
            tap(l->Toy_3);
        } else {
            use(l, k);
        }
        harness.seconds(k == 1 ? 5.1 : 1.1);
    }
    ASSERT_EQ(l->Tool_step, step);
    // In step 4 the finger goes down on the tool but moves the towel, so the start point and the
    // carried sprite come from different nodes.
    eng::Sprite* carried = step == 4 ? l->Towel : l->tool(step);
    eng::Vec2 from = centre(l->tool(step));
    harness.down(from.x, from.y);
    harness.move(from.x + 40, from.y + 300);
    harness.cancel(from.x + 40, from.y + 300);
    EXPECT_FALSE(l->drag(step));
    // Read after the cancel: the towel has no fixed place to return to, so the test asks merely
    // that it stays where it was left.
    const eng::Vec2 rest = carried->position();
    if (step == 1) {
        EXPECT_EQ(rest, l->dp(138, 95)) << "the bottle is back on the tray";
    }
    if (step == 3) {
        EXPECT_EQ(rest, l->dp(421, 47)) << "the tool is back on the tray";
    }
    harness.drag({700, 600}, {300, 500});
    EXPECT_EQ(carried->position(), rest) << "a later touch carried the tool";
    // The helper first asserts that Tool_step still equals step, so a cancelled drag must not have
    // counted as a finished one.
    finish_from(l, step);
}

// Steps 2 and 5 are played by taps and have no drag to cancel.
INSTANTIATE_TEST_SUITE_P(Steps, Level5Step, ::testing::Values(1, 3, 4));

}  // namespace
