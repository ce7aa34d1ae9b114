/*
 * Plays the first level through touches alone and checks its state, pictures, sounds and saved
 * progress after fixed waits. Tool_step carries the order of play: it holds the number of the tool
 * that may be used, and 0 while an effect runs and the tray is dead. The helpers build on each
 * other: use_tool drags one tool to its target, play_until repeats that up to a given step, and
 * finish_from goes on from there to the level select. The waits are counted in whole frames and
 * lie just past the moments at which the level changes state.
 */
#include <gtest/gtest.h>

#include "game/levels/Phase_1.h"
#include "game/menus/Level_screen.h"
#include "game_fixture.h"

namespace {

// Where a finger must lift a tool so that its marker (raised by the tool's
// offset) lands on the tool's target.
struct ToolDrop {
    eng::Vec2 target;
    float finger;
};
// Entry 0 is empty so that a tool's number is its index.
const ToolDrop kDrop[6] = {{}, {{395, 381}, 40}, {{337, 370}, 30}, {{383, 561}, 80}, {{394, 737}, 30}, {{317, 606}, 30}};

class Level1 : public test::GameTest {
protected:
    Phase_1* open_from_level_select() {
        auto* ls = open<Level_screen>();
        tap(ls->Badge[0]);
        return screen<Phase_1>();
    }
    // Takes n from 1 to 5; 0 gives null. For tools 1 and 5 this is the sprite in the tray, while a
    // separate Use_Tool sprite is the one carried.
    eng::Sprite* tool(Phase_1* l, int n) {
        eng::Sprite* t[] = {nullptr, l->Tool_1, l->Tool_2, l->Tool_3, l->Tool_4, l->Tool_5};
        return t[n];
    }
    eng::Vec2 drop_point(Phase_1* l, int n) {
        eng::Vec2 p = l->dp(kDrop[n].target.x, kDrop[n].target.y);
        // y grows upwards, so the finger lifts below the target. The offset is taken off after
        // dp() and is not converted by it: tool 3 is released 80 points under dp(383, 561).
        return {p.x, p.y - kDrop[n].finger};
    }
    // The drag itself takes 12 frames (0.2 s), and its last frame handles the drop, so the waits
    // in the tests start one frame after the release.
    void use_tool(Phase_1* l, int n) { harness.drag(centre(tool(l, n)), drop_point(l, n)); }
    void tap_drops(Phase_1* l, int times) {
        for (int i = 0; i < times; ++i) tap(l->Drops);
    }
    // Plays tools 1 .. n-1 so that tool n is open.
    void play_until(Phase_1* l, int n) {
        if (n > 1) { use_tool(l, 1); harness.seconds(6.1); }
        // Tool 2 needs two waits: the drops must be down before its step can end, and five taps on
        // them then start the delay that opens tool 3.
        if (n > 2) { use_tool(l, 2); harness.seconds(1.1); tap_drops(l, 5); harness.seconds(1.1); }
        if (n > 3) { use_tool(l, 3); harness.seconds(4.1); }
        if (n > 4) { use_tool(l, 4); harness.seconds(6.7); }
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(l->Tool_step, n);
    }
    // From tool n open to the level select, with level 1 saved.
    void finish_from(Phase_1* l, int n) {
        // Seconds to wait after tool k is dropped, indexed by tool; entry 0 is unused. Tool 2's
        // 1.1 covers only the fall of the drops, so the loop adds their taps and a second wait.
        const double waits[6] = {0, 6.1, 1.1, 4.1, 6.7, 5.2};
        for (int k = n; k <= 5; ++k) {
            ASSERT_EQ(l->Tool_step, k);
            use_tool(l, k);
            harness.seconds(waits[k]);
            if (k == 2) {
                tap_drops(l, 5);
                harness.seconds(1.1);
            }
        }
        EXPECT_NE(screen<Level_screen>(), nullptr);
        EXPECT_EQ(harness.director().store().get_int("Get_Level"), 1);
        EXPECT_EQ(harness.director().store().get_int("Get_Current_Level"), 2);
    }
};

TEST_F(Level1, PlaysThroughByTouchesAndSavesProgress) {
    // Progress is saved when the current level is this one; the replay test starts from 4 and gets
    // no save.
    Current_Level_Int = 1;
    harness.director().store().set_int("Get_Current_Level", 1);
    Phase_1* l = open_from_level_select();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->Tool_step, 1);
    EXPECT_EQ(harness.audio().music, "bg.mp3");

    use_tool(l, 1);
    EXPECT_EQ(l->Tool_step, 0);
    EXPECT_FALSE(l->Drag_1);
    EXPECT_EQ(l->Use_Tool_1->image(), "use_ipod_2.png");
    EXPECT_EQ(l->Use_Tool_1->position(), l->dp(390, 330));
    EXPECT_FALSE(l->Tool_1->visible());
    EXPECT_EQ(harness.audio().effects.back(), "Headphone.mp3");
    harness.seconds(1.1);
    ASSERT_NE(l->Music_1, nullptr);
    // With the 1.1 s above this makes 6.1 s since the drop. The burst's sound is looked for 0.2 s
    // later, after the step has already moved on.
    harness.seconds(5);
    EXPECT_EQ(l->Tool_step, 2);
    EXPECT_TRUE(l->Tool_1->visible());
    EXPECT_EQ(l->Tool_2->image(), "Use_sankh_1.png");
    harness.seconds(0.2);
    EXPECT_EQ(harness.audio().effects.back(), "Dress.mp3") << "tool 1's burst";

    // Unlike the other tools, this one leaves Tool_step at its own number after the drop. It turns
    // 0 when the drops are down, and 3 only after the five taps and their delay.
    use_tool(l, 2);
    ASSERT_NE(l->Drops, nullptr);
    EXPECT_EQ(l->Drops_on, 1);
    EXPECT_EQ(l->Tool_step, 2) << "stays 2 until the drops are down";
    harness.seconds(1.1);
    EXPECT_EQ(l->Tool_step, 0);
    EXPECT_EQ(l->Drops->image(), "Sankh_Drops_2.png");
    EXPECT_EQ(l->Tool_2->position(), l->dp(290, 102));
    tap_drops(l, 5);
    EXPECT_EQ(l->Drops_taps, 5);
    EXPECT_NE(l->Drops_particles, nullptr);
    harness.seconds(1.1);
    EXPECT_EQ(l->Tool_step, 3);
    EXPECT_EQ(l->Tool_3->image(), "use_glass.png");
    EXPECT_EQ(l->Juice->image(), "juice_use.png");

    use_tool(l, 3);
    EXPECT_EQ(l->Tool_step, 0);
    EXPECT_EQ(harness.audio().effects.back(), "Slurp_Juice.mp3");
    harness.seconds(2.1);
    EXPECT_FLOAT_EQ(l->Juice->scale_x(), 0.0f) << "the juice is gone after 2 s";
    harness.seconds(2);
    EXPECT_EQ(l->Tool_step, 4);
    EXPECT_EQ(l->Tool_3->position(), l->dp(404, 161));
    EXPECT_EQ(l->Lips->image(), "Phase1_lips_1.png");
    EXPECT_EQ(l->Tool_4->image(), "use_cambo.png");

    use_tool(l, 4);
    EXPECT_EQ(l->Tool_step, 0);
    // 6.55 s is 393 frames. The hair and the returned tool are checked there, and the open step 6
    // frames later.
    harness.seconds(6.55);
    EXPECT_EQ(l->Hair->image(), "Phase1_hair_2.png");
    EXPECT_EQ(l->Tool_4->position(), l->dp(510, 99));
    harness.seconds(0.1);
    EXPECT_EQ(l->Tool_step, 5);
    EXPECT_EQ(l->Tool5_overlay->opacity(), 255);

    use_tool(l, 5);
    EXPECT_EQ(l->Tool_step, 0);
    EXPECT_EQ(l->Use_Tool_5->position(), l->dp(332, 584));
    harness.seconds(1.05);
    ASSERT_NE(l->Mobile_text, nullptr);
    EXPECT_EQ(l->Use_Tool_5->image(), "Use_Tool_5_1.png");
    // This check falls 243 frames after the drop, with the sound played and nothing stored yet.
    // The save and the change of screen must come within the 60 frames that follow.
    harness.seconds(3);
    EXPECT_EQ(harness.audio().effects.back(), "Dress.mp3");
    EXPECT_EQ(harness.director().store().get_int("Get_Level"), 0) << "not yet";
    harness.seconds(1);
    EXPECT_NE(screen<Level_screen>(), nullptr);
    EXPECT_EQ(harness.director().store().get_int("Get_Level"), 1);
    EXPECT_EQ(harness.director().store().get_int("Get_Current_Level"), 2);
    EXPECT_TRUE(harness.logged("Current_Level_Int==================2"));
}

TEST_F(Level1, ReplayAfterCompletionSavesNothing) {
    Level = 3;
    // Any level other than 1 as the current one makes this a replay: the ending still returns to
    // the level select, but nothing is flushed and the number stays 4.
    Current_Level_Int = 4;
    Phase_1* l = open_from_level_select();
    play_until(l, 5);
    use_tool(l, 5);
    harness.seconds(5.1);
    EXPECT_NE(screen<Level_screen>(), nullptr);
    EXPECT_TRUE(harness.logged("Else in level SCreen"));
    EXPECT_EQ(harness.director().store().flush_count(), 0);
    EXPECT_EQ(Current_Level_Int, 4);
}

TEST_F(Level1, AMissedDropReturnsEachToolAndKeepsTheStep) {
    for (int n = 1; n <= 5; ++n) {
        Phase_1* l = open<Phase_1>();
        play_until(l, n);
        // Read after play_until, so that the tool is compared with the place it has when its own
        // step is open.
        eng::Vec2 tray = tool(l, n)->position();
        harness.drag(centre(tool(l, n)), {740, 30});  // away from every target
        EXPECT_EQ(l->Tool_step, n) << "tool " << n;
        EXPECT_FALSE(l->Drag_1 || l->Drag_2 || l->Drag_3 || l->Drag_4 || l->Drag_5) << "tool " << n;
        switch (n) {
        case 1:
            EXPECT_FALSE(l->Use_Tool_1->visible());
            EXPECT_TRUE(l->Tool_1->visible());
            break;
        case 2:
            EXPECT_EQ(l->Tool_2->position(), tray);
            EXPECT_EQ(l->Tool_2->image(), "Use_sankh_1.png");
            break;
        case 3:
            EXPECT_EQ(l->Tool_3->position(), tray);
            EXPECT_EQ(l->Juice->position(), l->dp(399, 131));
            break;
        case 4:
            EXPECT_EQ(l->Tool_4->position(), tray);
            // Not the picture the step opened with, which is use_cambo.png: the returned tool 4
            // shows another one.
            EXPECT_EQ(l->Tool_4->image(), "Use_Tool_4.png");
            break;
        case 5:
            EXPECT_TRUE(l->Tool5_overlay->visible());
            // Tool 5's carried sprite is put away by position, far outside the 768-point view, and
            // not by hiding it.
            EXPECT_EQ(l->Use_Tool_5->position(), l->dp(20000, 100));
            break;
        }
        // The tool still works after a miss.
        use_tool(l, n);
        // A successful drop sets the step to 0, except for tool 2, whose step stays open until its
        // drops are down.
        EXPECT_EQ(n == 2 ? 2 : 0, l->Tool_step) << "tool " << n;
    }
}

TEST_F(Level1, DropsAnswerTheirTapCount) {
    struct Row {
        int taps;
        const char* image;
        int tap_sounds;
    };
    // The sounds are running totals. Taps 2, 4 and 5 each add one, while 1, 3 and 6 add none; the
    // picture changes on taps 2 and 4.
    const Row rows[] = {{1, "Sankh_Drops_2.png", 0}, {2, "Sankh_Drops_3.png", 1}, {3, "Sankh_Drops_3.png", 1},
                        {4, "Sankh_Drops_4.png", 2}, {5, "Sankh_Drops_4.png", 3}, {6, "Sankh_Drops_4.png", 3}};
    Phase_1* l = open<Phase_1>();
    play_until(l, 2);
    use_tool(l, 2);
    harness.seconds(1.1);
    // Drops the sounds of the earlier steps, so that the counts below start from zero.
    harness.audio().clear();
    for (const Row& r : rows) {
        tap(l->Drops);
        EXPECT_EQ(l->Drops_taps, r.taps);
        EXPECT_EQ(l->Drops->image(), r.image) << r.taps;
        EXPECT_EQ(l->Arrow->opacity(), 0);
        int taps = int(std::count(harness.audio().effects.begin(), harness.audio().effects.end(), "Button.mp3"));
        EXPECT_EQ(taps, r.tap_sounds) << r.taps;
    }
    // The sixth tap does not hold up the delay begun earlier: tool 3 is open 1.1 s after it.
    harness.seconds(1.1);
    EXPECT_EQ(l->Tool_step, 3);
}

TEST_F(Level1, TrayIsDeadWhileAnEffectRuns) {
    Phase_1* l = open<Phase_1>();
    use_tool(l, 1);
    ASSERT_EQ(l->Tool_step, 0);
    for (int n = 1; n <= 5; ++n) tap(tool(l, n));
    EXPECT_FALSE(l->Drag_1 || l->Drag_2 || l->Drag_3 || l->Drag_4 || l->Drag_5);
    tap(l->controls.sound);
    EXPECT_EQ(MUSIC, 0) << "the sound button still works";
}

TEST_F(Level1, AMutedLevelIsSilent) {
    // Set before the level opens, because the mute picture and the missing music are decided while
    // it is built.
    MUSIC = 0;
    Current_Level_Int = 1;
    Phase_1* l = open<Phase_1>();
    EXPECT_EQ(l->controls.sound->image(), "Phase_Mute.png");
    play_until(l, 5);
    use_tool(l, 5);
    harness.seconds(5.1);
    EXPECT_TRUE(harness.audio().effects.empty());
    EXPECT_TRUE(harness.audio().music.empty()) << "muted levels don't start the music";
    // Muting affects sound alone; the finished level still moves progress from 1 to 2.
    EXPECT_EQ(Current_Level_Int, 2);
}


// ---------------------------------------------------------------- a child's gestures

class Level1Tool : public Level1, public ::testing::WithParamInterface<int> {};

// The window takes the touch away mid-drag: the tool goes back as after a
// release off target, and the next touch anywhere carries nothing.
TEST_P(Level1Tool, ACancelledDragGoesBackAndTheLevelStillFinishes) {
    const int n = GetParam();
    Phase_1* l = open_as_next_level<Phase_1>(1);
    ASSERT_NE(l, nullptr);
    play_until(l, n);
    eng::Sprite* carried[6] = {nullptr, l->Use_Tool_1, l->Tool_2, l->Tool_3, l->Tool_4, l->Use_Tool_5};
    eng::Vec2 from = centre(tool(l, n));
    harness.down(from.x, from.y);
    harness.move(from.x + 10, from.y + 150);
    harness.cancel(from.x + 10, from.y + 150);
    EXPECT_FALSE(l->Drag_1 || l->Drag_2 || l->Drag_3 || l->Drag_4 || l->Drag_5);
    EXPECT_TRUE(tool(l, n)->visible());
    const eng::Vec2 rest = carried[n]->position();
    // Starts away from the tool but ends on its drop point, so a drag flag left set by the cancel
    // would carry the tool there and play its effect.
    harness.drag({700, 500}, drop_point(l, n));
    EXPECT_EQ(carried[n]->position(), rest) << "the next touch carried the tool";
    EXPECT_EQ(l->Tool_step, n);
    finish_from(l, n);
}

// Range excludes its end, so this runs tools 1 to 5.
INSTANTIATE_TEST_SUITE_P(Tools, Level1Tool, ::testing::Range(1, 6));

// Tool 2 answers until its drops are down: a second drop makes no second set of drops.
TEST_F(Level1, TheDropsToolDroppedTwiceMakesOneSetOfDrops) {
    Phase_1* l = open_as_next_level<Phase_1>(1);
    ASSERT_NE(l, nullptr);
    play_until(l, 2);
    use_tool(l, 2);
    eng::Sprite* drops = l->Drops;
    // This second drag takes 0.2 s, so it ends before the drops are down, while step 2 is still
    // open. Comparing the pointers shows whether new drops replaced the first.
    harness.drag(centre(l->Tool_2), drop_point(l, 2));
    EXPECT_EQ(l->Drops, drops);
    harness.seconds(1.1);
    tap_drops(l, 5);
    harness.seconds(1.1);
    finish_from(l, 3);
}

}  // namespace
