/*
 * Exercises the dress-up screen: a lock that a share opens, a cycle of backgrounds behind it, and
 * item panels opened by buttons. The tests touch the screen, let frames or seconds pass, and read
 * the outcome from image names, item scales, played effects and the calls recorded by the host. A
 * closed panel shows as items with a horizontal scale of zero, an open one as items at the layer's
 * own scale, so waits of 1.1 s let the panels settle before scales are compared. The stored share
 * flag links the first two tests: one sets it by sharing, the other starts with it.
 */
#include <gtest/gtest.h>

#include "game/dressup/Phase_6.h"
#include "game_fixture.h"

namespace {

class Level6 : public test::GameTest {};

TEST_F(Level6, ShareUnlocksBackgroundModeAndTheBackgroundsCycle) {
    auto* l = open<Phase_6>();
    // The lock's state is brought up to date by a running frame, so one has to pass before it is
    // read.
    harness.frames(1);
    EXPECT_TRUE(l->Lock->visible());
    EXPECT_TRUE(harness.logged("Lock is Close"));
    tap(l->Next_btn);
    const std::string title = "Selkora #Vantorio #Selkora #Selkoragame #babygame";
    ASSERT_EQ(host->calls.size(), 1u);
    // The title appears twice, before the store link and again after the bar.
    EXPECT_EQ(host->calls[0], "TwitterTweet " + title + " " + selkora::bridge_settings().store_link + " | " + title);
    EXPECT_TRUE(harness.logged("Go to Tweet Share"));
    EXPECT_TRUE(harness.director().store().get_bool("Tweet"));
    EXPECT_EQ(l->Bg_mode, 0) << "the share changes nothing else";
    EXPECT_FALSE(l->Lock->visible()) << "the next frame opens the lock";

    // The first tap was used up by the share; with the lock open the same button now enters
    // background mode, and the host gets no second call.
    tap(l->Next_btn);
    EXPECT_EQ(l->Bg_mode, 1);
    EXPECT_EQ(host->calls.size(), 1u);
    EXPECT_EQ(l->Background_btn->position(), l->dp(680, 740));
    EXPECT_EQ(l->Background->image(), "Use_Bg_2.png") << "the entering touch lies on the new button too";
    // Entering has already advanced the picture to 2, so the list starts at 3. Five taps give 3,
    // 4, 1, 2, 3, which covers the wrap from 4 back to 1.
    const char* expected[] = {"Use_Bg_3.png", "Use_Bg_4.png", "Use_Bg_1.png", "Use_Bg_2.png", "Use_Bg_3.png"};
    for (const char* img : expected) {
        tap(l->Background_btn);
        EXPECT_EQ(l->Background->image(), img);
    }
}

TEST_F(Level6, AnEarlierShareOpensTheLockFromTheFirstFrame) {
    // Stored before the screen opens, as if left by an earlier visit.
    harness.director().store().set_bool("Tweet", true);
    auto* l = open<Phase_6>();
    harness.frames(1);
    EXPECT_FALSE(l->Lock->visible());
    tap(l->Next_btn);
    EXPECT_EQ(l->Bg_mode, 1);
    EXPECT_TRUE(host->calls.empty());
}

TEST_F(Level6, PanelsOpenOneAtATimeAndAnItemDressesOnlyItsTarget) {
    auto* l = open<Phase_6>();
    tap(l->Mom_hair_btn);
    EXPECT_TRUE(harness.logged("lock is open"));
    harness.seconds(1.1);
    for (eng::Sprite* s : l->Mom_hair_items) EXPECT_FLOAT_EQ(s->scale_x(), l->sx);
    // Opening the toy panel must also close the hair panel, which is why both sets of items are
    // measured after the wait.
    tap(l->Baby_toy_btn);
    harness.seconds(1.1);
    for (eng::Sprite* s : l->Mom_hair_items) EXPECT_FLOAT_EQ(s->scale_x(), 0);
    for (eng::Sprite* s : l->Baby_toy_items) EXPECT_FLOAT_EQ(s->scale_x(), l->sx);
    harness.audio().clear();
    // Off the item's centre: the closed panels' items lie there as empty boxes.
    auto near = [&](eng::Sprite* s) { eng::Vec2 c = centre(s); harness.tap(c.x + 3, c.y + 3); };
    near(l->Baby_toy_items[2]);
    // The array counts from zero and the pictures from one: item 2 gives Toy_3. The two dresses
    // below must keep their starting pictures.
    EXPECT_EQ(l->Baby_toy->image(), "Baby_Use_Toy_3.png");
    EXPECT_EQ(l->Mom_dress->image(), "Use_dressup_1.png");
    EXPECT_EQ(l->Baby_dress->image(), "Default_baby_dress.png");
    // A single effect shows that one item alone answered the touch, although items of other panels
    // share the spot.
    EXPECT_EQ(harness.audio().effects, std::vector<std::string>{"Dress.mp3"});
    harness.seconds(1.1);
    for (eng::Sprite* s : l->Baby_toy_items) EXPECT_FLOAT_EQ(s->scale_x(), 0) << "choosing closes the panel";
    // Item 0 would put on another toy if it still answered, so an unchanged Toy_3 picture proves
    // the touch was ignored.
    near(l->Baby_toy_items[0]);
    EXPECT_EQ(l->Baby_toy->image(), "Baby_Use_Toy_3.png") << "a closed panel's items answer no touch";
}

TEST_F(Level6, APanelButtonPlaysTheTapTwice) {
    auto* l = open<Phase_6>();
    harness.audio().clear();
    tap(l->Mom_dress_btn);
    EXPECT_EQ(harness.audio().effects, (std::vector<std::string>{"Button.mp3", "Button.mp3"}));
    EXPECT_FALSE(l->Panel_touch_1) << "cleared when the touch ends";
}


// ---------------------------------------------------------------- a child's gestures

// With every panel closed, the items are boxes with no area: one tap where
// three panels' items lie changes nothing.
TEST_F(Level6, ATapWhereClosedPanelsLieChangesNothing) {
    auto* l = open<Phase_6>();
    harness.audio().clear();
    for (eng::Vec2 p : {eng::Vec2{350, 110}, eng::Vec2{230, 110}, eng::Vec2{90, 110}}) harness.tap(p.x, p.y);
    EXPECT_EQ(l->Mom_hair->image(), "Phase6_Mom_hair.png");
    EXPECT_EQ(l->Baby_dress->image(), "Default_baby_dress.png");
    EXPECT_EQ(l->Baby_toy->image(), "Baby_default_toy.png");
    EXPECT_EQ(l->Mom_dress->image(), "Use_dressup_1.png");
    EXPECT_TRUE(harness.audio().effects.empty());
}

// A panel touch taken away leaves no flag: the next panel button opens its
// own panel alone, with its own two taps.
TEST_F(Level6, ACancelledPanelTouchLeavesNoFlagBehind) {
    auto* l = open<Phase_6>();
    eng::Vec2 c = centre(l->Mom_dress_btn);
    harness.down(c.x, c.y);
    // No touch end follows a cancel, so the flag has to be cleared on this path as well as on the
    // ordinary one.
    harness.cancel(c.x, c.y);
    EXPECT_FALSE(l->Panel_touch_1 || l->Panel_touch_2 || l->Panel_touch_3 || l->Panel_touch_4);
    harness.seconds(1.1);
    // Emptied after the cancelled press, so that the list below holds just the sounds of the
    // second button.
    harness.audio().clear();
    tap(l->Mom_hair_btn);
    EXPECT_EQ(harness.audio().effects, (std::vector<std::string>{"Button.mp3", "Button.mp3"}));
    harness.seconds(1.1);
    for (eng::Sprite* s : l->Mom_hair_items) EXPECT_FLOAT_EQ(s->scale_x(), l->sx);
    for (eng::Sprite* s : l->Mom_dress_items) EXPECT_FLOAT_EQ(s->scale_x(), 0) << "the cancelled panel opened too";
}

}  // namespace
