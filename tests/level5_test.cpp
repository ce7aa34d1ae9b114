#include <gtest/gtest.h>

#include "game/levels/Phase_5.h"
#include "game/menus/Level_screen.h"
#include "game_fixture.h"

namespace {

class Level5 : public test::GameTest {};

TEST_F(Level5, BedtimePlaysThroughAndSavesProgress) {
    Current_Level_Int = 5;
    Level = 4;
    auto* ls = open<Level_screen>();
    tap(ls->Badge[4]);
    Phase_5* l = screen<Phase_5>();
    ASSERT_NE(l, nullptr);

    harness.drag(centre(l->Tool_1), eng::Vec2{385 - 10, 459 - 70});
    EXPECT_EQ(l->Tool_1->image(), "milk_botuls.png");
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
    EXPECT_EQ(l->Toy_panel->position(), l->dp(1676, 513));
    harness.seconds(1.05);
    EXPECT_EQ(l->Tool_step, 3);

    harness.drag(centre(l->Tool_3), eng::Vec2{385 - 10, 459 - 30});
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

}  // namespace
