#include <gtest/gtest.h>

#include "game/levels/Baby_birth.h"
#include "game/levels/Phase_3.h"
#include "game/menus/Level_screen.h"
#include "game_fixture.h"

namespace {

class Level3 : public test::GameTest {
protected:
    // Where the finger lifts so that its marker (raised by the raw offset) lands on the target.
    eng::Vec2 at(selkora::GameLayer* l, float x, float y, eng::Vec2 finger = {0, 0}) {
        return l->dp(x, y) - finger;
    }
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
    void play_birth(Baby_birth* b) {
        harness.seconds(1.3);  // the baby is brought in
        harness.drag(centre(b->Panel_1), at(b, 398, 356, {10, 60}));
        harness.seconds(2.1);
        harness.drag(centre(b->Panel_2), at(b, 394, 206, {10, 60}));
        harness.seconds(2.1);
        harness.drag(centre(b->Panel_3), at(b, 391, 326, {10, 60}));
        harness.seconds(0.2);
        harness.tap(700, 500);  // the confirming touch, anywhere
        harness.seconds(2.6);
        harness.drag(centre(b->Panel_4), at(b, 411, 361, {10, 20}));
        harness.seconds(1.6);
    }
};

TEST_F(Level3, CheckUpThenBirthCompletesLevelThree) {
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
    EXPECT_EQ(l->Tool_step, 1);
    harness.seconds(0.6);
    EXPECT_EQ(l->Tool_step, 2);
    EXPECT_NE(l->Cap_particles, nullptr);
    EXPECT_EQ(l->Tool_2->image(), "Phase3_UseTool_2.png");

    harness.drag(centre(l->Tool_2), at(l, 245, 375, {10, 70}));
    ASSERT_NE(l->Injection_2, nullptr);
    EXPECT_FALSE(l->Tool_2->visible());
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
    EXPECT_EQ(b->Tool_step, 0);
    harness.seconds(1.6);
    EXPECT_EQ(b->Tool_step, 5);

    harness.tap(100, 900);
    harness.tap(200, 900);  // only one towel chain
    EXPECT_EQ(b->Towel_started, 1);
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

}  // namespace
