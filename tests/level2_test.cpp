/*
 * Plays the second level and its two scratch popups through touches, checking the order of steps,
 * the return from each popup and the saved progress. Tools 3 and 5 each open a popup that covers
 * the level; both popups are driven through their common base, Scan_popup, and the level goes on
 * only after the back button. Later tests repeat or cancel touches at awkward moments and then use
 * play_rest to show that the level can still be finished. Waits are counted in frames, so the
 * frames spent by taps and drags are part of the timing.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/levels/Phase_2.h"
#include "game/menus/Level_screen.h"
#include "game/popups/Baby_Popup.h"
#include "game/popups/Injection_popup.h"
#include "game_fixture.h"

namespace {

// Target points and the raw finger offsets of the five tools.
struct ToolDrop {
    eng::Vec2 target, finger;
};
// Entry 0 is empty so that a tool's number is its index. The offset is where the tool's marker
// lies from the finger, in both axes: tool 5's (-50, 50) means the finger lifts 50 to the right of
// and 50 below the target.
const ToolDrop kDrop[6] = {{}, {{423, 483}, {0, 0}}, {{459, 376}, {0, 0}}, {{236, 409}, {10, 60}},
                           {{463, 405}, {0, 0}}, {{422, 373}, {-50, 50}}};

class Level2 : public test::GameTest {
protected:
    eng::Vec2 drop_point(Phase_2* l, int n) {
        eng::Vec2 p = l->dp(kDrop[n].target.x, kDrop[n].target.y);
        return p - kDrop[n].finger;
    }
    void use_tool(Phase_2* l, int n) { harness.drag(centre(l->tool(n)), drop_point(l, n)); }
    // A little scratching, then the back button.
    void scratch_and_close() {
        auto* p = screen<selkora::Scan_popup>();
        ASSERT_NE(p, nullptr);
        // The tap on the frame turns scanning on; without it the frame would not follow the
        // strokes below.
        tap(p->Scan_frame);
        EXPECT_TRUE(p->Scan_on);
        eng::Vec2 c = centre(p->Reveal_image);
        harness.down(c.x, c.y);
        for (int i = 0; i < 10; ++i) harness.move(c.x + 4 * i, c.y + 2 * i);
        harness.up(c.x + 40, c.y + 20);
        // The last of the ten moves has i = 9, so the frame ends at +36, +18. The lift at +40, +20
        // does not move it.
        EXPECT_EQ(p->Scan_frame->position(), (eng::Vec2{c.x + 36, c.y + 18}));
        tap(p->Back_button);
    }
    void play_until(Phase_2* l, int n) {
        if (n > 1) { use_tool(l, 1); harness.seconds(3.2); }
        if (n > 2) { use_tool(l, 2); harness.seconds(5.2); }
        // Tool 3's effect takes about 6 s to bring up its popup. The level is paused beneath it,
        // so the step advances only in the 0.2 s after the popup is closed.
        if (n > 3) {
            use_tool(l, 3);
            harness.seconds(6.1);
            scratch_and_close();
            harness.seconds(0.2);
        }
        if (n > 4) {
            use_tool(l, 4);
            for (int i = 0; i < 5; ++i) tap(l->Drops);
            harness.seconds(0.2);
        }
        ASSERT_EQ(l->Tool_step, n);
    }
    // From step n open (its tool not yet used) to the level select. Tool n may
    // already be on its target: then only what follows is played.
    void play_rest(Phase_2* l, int n) {
        // Either the level itself or a popup over it; once the level select is showing, the loop
        // ends.
        auto in_level = [&] { return screen<Phase_2>() == l || screen<selkora::Scan_popup>() != nullptr; };
        for (int k = n; k <= 5 && in_level(); ++k) {
            // A step other than k means that k's effect is still running, usually with Tool_step
            // at 0, so it is given time to end before anything is touched.
            if (l->Tool_step != k) harness.seconds(8);  // the step's effect and popup
            // A popup already open belongs to a tool used before the call. Closing it completes
            // step k, so the loop moves on without using the tool again.
            if (auto* p = screen<selkora::Scan_popup>()) {
                tap(p->Back_button);
                harness.seconds(0.2);
                continue;
            }
            if (screen<Phase_2>() != l) break;
            // Still true for a tool that was dropped but keeps its step open, as tools 2, 3 and 4
            // do. It is then dropped again, which must not restart its effect.
            if (l->Tool_step == k) {
                use_tool(l, k);
                if (k == 4) for (int i = 0; i < 5; ++i) tap(l->Drops);
                // Tool 3 waits for its popup and tool 5 for its shorter way to one. The 5.3 s for
                // the rest covers the longest of their effects, tool 2's.
                harness.seconds(k == 3 ? 6.1 : k == 5 ? 0.6 : 5.3);
            }
            if (auto* p = screen<selkora::Scan_popup>()) {
                tap(p->Back_button);
                harness.seconds(0.2);
            }
        }
        EXPECT_NE(screen<Level_screen>(), nullptr) << "level 2 did not finish";
    }
};

TEST_F(Level2, PlaysThroughBothPopupsAndSavesProgress) {
    Current_Level_Int = 2;
    auto* ls = open<Level_screen>();
    Level = 1;
    ls = open<Level_screen>();
    // The badge is taken from the second screen, the one opened after Level was set to 1.
    tap(ls->Badge[1]);
    Phase_2* l = screen<Phase_2>();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->Tool_step, 1);

    use_tool(l, 1);
    EXPECT_EQ(l->Tool_step, 0);
    ASSERT_NE(l->Heart, nullptr);
    EXPECT_TRUE(l->Use_Tool_1->visible());
    harness.seconds(3.2);
    EXPECT_EQ(l->Tool_step, 2);
    EXPECT_TRUE(harness.logged("Tool 1 Done"));
    EXPECT_EQ(l->Tool_2->image(), "Phase2_Use_Tool2.png");

    // Here the step stays at 2 while the monitor runs, whereas tool 1 set it to 0 for the length
    // of its effect.
    use_tool(l, 2);
    EXPECT_EQ(l->Tool_step, 2);
    ASSERT_NE(l->Monitor, nullptr);
    harness.seconds(5.2);
    EXPECT_EQ(l->Tool_step, 3);
    EXPECT_FALSE(l->Monitor->visible());

    use_tool(l, 3);
    EXPECT_FALSE(l->Use_Tool_3->visible());
    // Three stages follow the drop: the injection's move is logged by 1.05 s, the blood machine is
    // there by 3.05 s and the popup by 6.05 s.
    harness.seconds(1.05);
    EXPECT_TRUE(harness.logged("Into a Move Injecetion"));
    harness.seconds(2);
    ASSERT_NE(l->Blood_machine, nullptr);
    EXPECT_EQ(l->Injection_1->rotation(), 90);
    harness.seconds(3);
    auto* injection = screen<Injection_popup>();
    ASSERT_NE(injection, nullptr) << "the blood test covers the level";
    // Long enough for the step to end if the level's timers kept running under the popup.
    harness.seconds(2);
    EXPECT_EQ(l->Tool_step, 3) << "the level is paused under the popup";
    scratch_and_close();
    EXPECT_EQ(screen<Phase_2>(), l);
    // Three frames after the pop the step must still be 3, and after six more it must be 4. The
    // pair brackets the delay from both sides.
    harness.seconds(0.05);
    EXPECT_EQ(l->Tool_step, 3);
    harness.seconds(0.1);
    EXPECT_EQ(l->Tool_step, 4) << "_tool3_comp runs about 0.1 s after the pop";

    use_tool(l, 4);
    ASSERT_NE(l->Drops, nullptr);
    EXPECT_EQ(l->Drops_on, 1);
    // Lets the drops come down first, so that all five taps land on them at rest; other tests tap
    // right after the drop.
    harness.seconds(1.1);
    EXPECT_EQ(l->Drops->image(), "Phase2_Drops_2.png");
    for (int i = 0; i < 5; ++i) tap(l->Drops);
    harness.seconds(0.2);
    EXPECT_EQ(l->Tool_step, 5);

    use_tool(l, 5);
    EXPECT_EQ(l->Tool_5->position(), l->dp(455, 327));
    harness.seconds(0.6);
    ASSERT_NE(screen<Baby_Popup>(), nullptr);
    scratch_and_close();
    harness.seconds(0.2);
    EXPECT_NE(screen<Level_screen>(), nullptr);
    EXPECT_EQ(harness.director().store().get_int("Get_Level"), 2);
    EXPECT_EQ(harness.director().store().get_int("Get_Current_Level"), 3);
    EXPECT_TRUE(harness.logged("Current_Level_Int==================3"));
}

TEST_F(Level2, ReplayedOutOfOrderSavesNothing) {
    // The current level is not 2, so finishing logs the replay message and returns to the level
    // select without flushing the store.
    Current_Level_Int = 5;
    Phase_2* l = open<Phase_2>();
    play_until(l, 5);
    use_tool(l, 5);
    harness.seconds(0.6);
    scratch_and_close();
    harness.seconds(0.2);
    EXPECT_NE(screen<Level_screen>(), nullptr);
    EXPECT_TRUE(harness.logged("Else Play Level 2"));
    EXPECT_EQ(harness.director().store().flush_count(), 0);
}

TEST_F(Level2, AReleasedDragPutsTheToolBack) {
    for (int n = 1; n <= 5; ++n) {
        Phase_2* l = open<Phase_2>();
        // Each pass opens a fresh level and plays up to tool n, so a miss with one tool cannot
        // affect the next.
        play_until(l, n);
        harness.drag(centre(l->tool(n)), {740, 20});
        EXPECT_TRUE(l->tool(n)->visible()) << n;
        EXPECT_FALSE(l->use_tool(n)->visible()) << n;
        EXPECT_FALSE(l->drag(n)) << n;
        EXPECT_EQ(l->Tool_step, n);
        // Tool 3 keeps pulsing after its pick-up; the others were stopped.
        EXPECT_EQ(l->tool(n)->running_actions() > 0, n == 3) << n;
    }
}

TEST_F(Level2, ToolsOutOfTurnDoNothing) {
    Phase_2* l = open<Phase_2>();
    for (int n = 2; n <= 5; ++n) tap(l->tool(n));
    EXPECT_FALSE(l->Drag_2 || l->Drag_3 || l->Drag_4 || l->Drag_5);
    // The drop sets the step to 0, so even the tool that has just been used must ignore the tap.
    use_tool(l, 1);
    tap(l->Tool_1);
    EXPECT_FALSE(l->Drag_1) << "no tool answers during tool 1's effect";
}

TEST_F(Level2, DropsCountFromTheDropAndTheFifthTouchSchedulesOnce) {
    Phase_2* l = open<Phase_2>();
    play_until(l, 4);
    use_tool(l, 4);
    // The taps start right after the drop and span 14 frames. The count runs on to 7, but only the
    // fifth tap may schedule the end of the step, hence a single log line.
    for (int i = 0; i < 7; ++i) tap(l->Drops);  // before and after _Drops_Down
    EXPECT_EQ(l->Drops_taps, 7);
    harness.seconds(0.2);
    EXPECT_EQ(l->Tool_step, 5);
    EXPECT_EQ(harness.count_logged("Tool 4 Done"), 1);
}

class Popups : public test::GameTest {};

TEST_F(Popups, ScanningNeedsTheFrameFirstAndNeverClosesThePopup) {
    auto* p = open<Baby_Popup>();
    eng::Vec2 start = p->Scan_frame->position();
    // Scanning is still off, so this drag must leave the frame alone.
    harness.drag({384, 300}, {400, 320});
    EXPECT_FALSE(p->Scan_on);
    EXPECT_EQ(p->Scan_frame->position(), start);
    tap(p->Scan_frame);
    // Once scanning is on, a touch need not begin on the frame: the frame jumps to the finger and
    // ends at the last point.
    harness.drag({100, 100}, {120, 130});  // begins away from the frame
    EXPECT_EQ(p->Scan_frame->position(), (eng::Vec2{120, 130}));
    harness.seconds(3);
    EXPECT_NE(screen<Baby_Popup>(), nullptr);
}

TEST_F(Popups, EveryTouchOnTheFrameGathersTheDropsAndTheirMovesGoOnFromThere) {
    auto* p = open<Injection_popup>();
    harness.seconds(1);  // drop 4 is half way from (150, 640) to (100, 250): at (125, 445)
    const eng::Vec2 g{384, 512};
    harness.down(g.x, g.y);  // gathered, then one frame of movement
    for (eng::Sprite* d : p->Blood_drops) {
        eng::Vec2 off = d->position() - g;
        // The margin leaves room for the one frame of movement that follows the jump within
        // down().
        EXPECT_LT(std::abs(off.x) + std::abs(off.y), 12) << "every drop jumps to the finger";
    }
    harness.up(g.x, g.y);
    // 60 frames, one each for down and up, and these 58 make 120.
    harness.frames(58);  // 2 s since the build: drop 4's first move ends, shifted by the jump
    // The jump moves the drop but not the rest of its move: it was at (125, 445) with (-25, -195)
    // still to go, so it ends that far from the finger.
    EXPECT_NEAR(p->Blood_drops[3]->position().x, g.x + (100 - 125), 0.01);
    EXPECT_NEAR(p->Blood_drops[3]->position().y, g.y + (250 - 445), 0.01);
    harness.seconds(1);  // the next move heads for (500, 340) from there
    // The next move has a fixed end point, so the jump shifts only its start. After 1 s it is half
    // way from x = 359 to 500, at 429.5.
    EXPECT_NEAR(p->Blood_drops[3]->position().x, (g.x - 25 + 500) / 2, 0.01);
    harness.drag({200, 200}, {220, 220});
    EXPECT_EQ(p->Scan_frame->position(), (eng::Vec2{220, 220})) << "a drag away from the frame moves it";
}

TEST_F(Popups, PunchesOnlyInsideTheRevealBoxAndOneRedrawPerBurst) {
    auto* p = open<Baby_Popup>();
    tap(p->Scan_frame);
    eng::Rect r = p->Reveal_image->bounding_box();
    harness.down(r.origin.x - 20, r.origin.y - 20);
    // Still 10 points outside the box in both axes, so scanning alone does not cause a punch.
    harness.move(r.origin.x - 10, r.origin.y - 10);
    EXPECT_FALSE(p->is_scheduled("_back_image")) << "outside the baby picture: no punch";
    harness.move(r.origin.x + 10, r.origin.y + 10);
    EXPECT_TRUE(p->is_scheduled("_back_image"));
    EXPECT_EQ(p->Reveal_image->local_z(), 2);
    // With the reveal picture at 2 and the background at 1, the picture lies on top while a redraw
    // is pending.
    EXPECT_EQ(p->Scan_background->local_z(), 1);
    // Parked just left of the finger after the punch (W / 1024, not 768).
    EXPECT_FLOAT_EQ(p->Brush->position().x, r.origin.x + 10 - 10 * 768.0f / 1024);
    // The punching move stepped the first of the six frames. These two, the next move and one more
    // make five, with the redraw still pending; the sixth runs it. A move that restarted the delay
    // would keep it scheduled past that.
    harness.frames(2);
    harness.move(r.origin.x + 12, r.origin.y + 12);  // a pending redraw keeps its time
    harness.frames(1);
    EXPECT_TRUE(p->is_scheduled("_back_image"));
    harness.frames(1);
    EXPECT_FALSE(p->is_scheduled("_back_image")) << "redrawn 0.1 s (6 frames) after the first punch of the burst";
    harness.move(r.origin.x + 14, r.origin.y + 14);
    EXPECT_TRUE(p->is_scheduled("_back_image")) << "the next move punches again";
}

TEST_F(Popups, NoPunchWithinOnePointOfTheOrigin) {
    for (bool baby : {true, false}) {
        selkora::Scan_popup* p = baby ? static_cast<selkora::Scan_popup*>(open<Baby_Popup>())
                                      : static_cast<selkora::Scan_popup*>(open<Injection_popup>());
        tap(p->Scan_frame);
        // Make the reveal box reach the origin, so only the distance rule can stop the punch.
        p->Reveal_image->set_position(0, 0);
        // Both points lie within one unit of (0, 0), the second about 0.85 away, so neither may
        // punch although the box covers them. At (2, 2) the rule no longer applies.
        harness.down(0.5f, 0.5f);
        harness.move(0.6f, 0.6f);
        EXPECT_FALSE(p->is_scheduled("_back_image"));
        harness.move(2, 2);
        EXPECT_TRUE(p->is_scheduled("_back_image"));
        // Ends the touch before the next popup is opened.
        harness.up(2, 2);
    }
}

// ---------------------------------------------------------------- a child's gestures

// A double tap on a popup's back button: the second tap, a few frames after
// the first, lands where level 2's home button lies under the back button.
struct BackDoubleTap {
    int tool;            // whose popup is closed by a double tap
    int frames_between;  // from the first tap's lift to the second tap
};
class Level2BackDoubleTap : public Level2, public ::testing::WithParamInterface<BackDoubleTap> {};

TEST_P(Level2BackDoubleTap, NeverReachesTheLevelBelowAndProgressIsSaved) {
    const BackDoubleTap c = GetParam();
    Phase_2* l = open_as_next_level<Phase_2>(2);
    ASSERT_NE(l, nullptr);
    play_until(l, c.tool);
    use_tool(l, c.tool);
    harness.seconds(c.tool == 3 ? 6.1 : 0.6);
    auto* p = screen<selkora::Scan_popup>();
    ASSERT_NE(p, nullptr);
    // Taken before the first tap, because that tap closes the popup and the button should not be
    // read afterwards.
    eng::Vec2 back = centre(p->Back_button);
    harness.tap(back.x, back.y);
    // tap() has already stepped the frame of the lift, so with 0 here the second tap comes on the
    // very next frame.
    harness.frames(c.frames_between);
    harness.tap(back.x, back.y);
    // After tool 3 the level is still to be played to its end. After tool 5 closing the popup ends
    // it, so a short wait is enough.
    if (c.tool == 3) {
        EXPECT_EQ(screen<Phase_2>(), l) << "the second tap left the level";
        harness.seconds(0.2);
        EXPECT_EQ(l->Tool_step, 4);
        play_rest(l, 4);
    } else {
        harness.seconds(0.2);
    }
    EXPECT_NE(screen<Level_screen>(), nullptr);
    EXPECT_EQ(harness.director().store().get_int("Get_Level"), 2) << "level 2's progress was lost";
    EXPECT_EQ(harness.director().store().get_int("Get_Current_Level"), 3);
}

INSTANTIATE_TEST_SUITE_P(Popups, Level2BackDoubleTap,
                         ::testing::Values(BackDoubleTap{3, 0}, BackDoubleTap{3, 4}, BackDoubleTap{5, 0},
                                           BackDoubleTap{5, 4}),
                         [](const auto& info) {
                             // Builds names such as Tool3After4Frames, since test names may hold
                             // only letters, digits and underscores.
                             return "Tool" + std::to_string(info.param.tool) + "After" +
                                    std::to_string(info.param.frames_between) + "Frames";
                         });

class Level2Tool : public Level2, public ::testing::WithParamInterface<int> {};

// During a tool's completion window the tool can be touched again: a second
// drop, or a wiggle where it lies, must not play its effect again.
TEST_P(Level2Tool, ASecondDropDuringTheStepsWindowPlaysNothingAgain) {
    const int n = GetParam();
    Phase_2* l = open_as_next_level<Phase_2>(2);
    ASSERT_NE(l, nullptr);
    play_until(l, n);
    use_tool(l, n);
    auto made = [&](int k) -> eng::Node* {
        // What each tool's drop produces, indexed by tool. A repeated effect would put a new node
        // in the member, so comparing pointers reveals it.
        eng::Node* m[6] = {nullptr, l->Heart, l->Monitor, l->Injection_2, l->Drops, l->Use_Tool_5};
        return m[k];
    };
    eng::Node* first = made(n);
    // First a full second drop from wherever the tool now lies, then a small wiggle of (3, -2) on
    // the target itself.
    harness.drag(centre(l->tool(n)), drop_point(l, n));
    harness.drag(drop_point(l, n), drop_point(l, n) + eng::Vec2{3, -2});
    EXPECT_EQ(made(n), first) << "the drop's effect was made twice";
    EXPECT_FALSE(l->drag(n));
    // Brings up the baby popup, so that play_rest finds it and closes it instead of dropping tool
    // 5 once more.
    if (n == 5) harness.seconds(0.6);
    play_rest(l, n);
    // Counted over the whole playthrough, including the steps before tool n, so one line each
    // means that neither effect ran twice at any point.
    EXPECT_EQ(harness.count_logged("Tool 1 Done"), 1);
    EXPECT_EQ(harness.count_logged("Into a Move Injecetion"), 1);
    EXPECT_EQ(harness.director().store().get_int("Get_Level"), 2);
    EXPECT_EQ(harness.director().store().get_int("Get_Current_Level"), 3);
}

// A touch taken away by the window (a call, the notification shade) ends
// without its action: the tool goes back, and the next touch carries nothing.
TEST_P(Level2Tool, ACancelledDragPutsTheToolBackAndTheLevelGoesOn) {
    const int n = GetParam();
    Phase_2* l = open_as_next_level<Phase_2>(2);
    ASSERT_NE(l, nullptr);
    play_until(l, n);
    eng::Vec2 from = centre(l->tool(n));
    harness.down(from.x, from.y);
    harness.move(from.x + 20, from.y + 40);
    harness.cancel(from.x + 20, from.y + 40);
    EXPECT_FALSE(l->drag(n));
    EXPECT_TRUE(l->tool(n)->visible());
    EXPECT_FALSE(l->use_tool(n)->visible());
    // Starts away from the tool and ends on its drop point: if the cancel had left the drag flag
    // set, the tool would be carried there and its step would play.
    harness.drag({700, 600}, drop_point(l, n));
    EXPECT_EQ(l->Tool_step, n) << "a later touch carried the tool onto its target";
    play_rest(l, n);
    EXPECT_EQ(harness.director().store().get_int("Get_Level"), 2);
    EXPECT_EQ(harness.director().store().get_int("Get_Current_Level"), 3);
}

// Range excludes its end, so both tests run for tools 1 to 5.
INSTANTIATE_TEST_SUITE_P(Tools, Level2Tool, ::testing::Range(1, 6));


// A scan taken away stops: a later touch elsewhere does not move the frame.
TEST_F(Popups, ACancelledScanLeavesTheFrameWhereItIs) {
    harness.run_scene(Baby_Popup::create_scene());
    auto* p = screen<selkora::Scan_popup>();
    ASSERT_NE(p, nullptr);
    eng::Vec2 c = centre(p->Scan_frame);
    // Touching the frame turns scanning on, and the cancel has to turn it off again. After a
    // normal lift it stays on, which is what lets later strokes move the frame.
    harness.down(c.x, c.y);
    harness.move(c.x + 10, c.y + 10);
    harness.cancel(c.x + 10, c.y + 10);
    EXPECT_FALSE(p->Scan_on);
    // Read after the cancel, so that only movement caused by the later touch would show.
    const eng::Vec2 at = p->Scan_frame->position();
    harness.down(10, 10);
    harness.move(30, 30);
    harness.up(30, 30);
    EXPECT_EQ(p->Scan_frame->position(), at);
}

}  // namespace
