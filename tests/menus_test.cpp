/*
 * Covers the main menu, the level select and the table that ties level numbers to scenes. The menu
 * tests run against the clock, because its buttons move into place and pressing play starts a
 * five-second departure. The level select tests set the global Level before opening the screen and
 * check which badges are open, which one pulses and where the fish swims. The table tests check
 * that lookups by number and by scene name lead to the same row, and that borrowed pictures exist
 * in another group.
 */
#include <gtest/gtest.h>

#include "game/levels/Phase_1.h"
#include "game/levels/Phase_2.h"
#include "game/levels/Phase_3.h"
#include "game/levels/Phase_4.h"
#include "game/levels/Phase_5.h"
#include "game/dressup/Phase_6.h"
#include "game/menus/HelloWorld.h"
#include "game/menus/Level_screen.h"
#include "game/shell/levels.h"
#include "game/shell/navigation.h"
#include "game_fixture.h"

namespace {

class MainMenu : public test::GameTest {
protected:
    eng::Vec2 final_place(float x, float y) { return eng::Vec2{x, y}; }  // 768 x 1024: design = screen
};

TEST_F(MainMenu, ButtonsAnswerOnlyWhereTheyAreAtTheMoment) {
    // One row is a moment after opening, with which of the three buttons a tap at its resting
    // place should reach by then.
    struct Row {
        double at;
        bool play, sound, more;
    };
    // Sound and more have arrived by 3.9 s, play not before the last row at 5.5 s.
    const Row rows[] = {{0.5, false, false, false}, {1.9, false, false, false}, {3.9, false, true, true},
                        {5.5, true, true, true}};
    for (const Row& r : rows) {
        // The rows share globals and a host: without the reset the sound switched off at 3.9 s
        // would carry over, and the ad count would grow from row to row.
        selkora::reset_globals();
        host->calls.clear();
        auto* m = open<HelloWorld>();
        ASSERT_NE(m, nullptr);
        harness.seconds(r.at);
        // Play is tapped first on purpose: in the last row sound and more still have to answer
        // after the departure has begun.
        harness.tap(580, 323);
        harness.tap(691, 68);
        harness.tap(577, 180);
        EXPECT_EQ(m->Play_clicked, r.play ? 1 : 0) << "at " << r.at;
        EXPECT_EQ(MUSIC, r.sound ? 0 : 1) << "at " << r.at;
        // Counts just this request, because building the menu has already recorded one for a
        // banner.
        int ads = int(std::count(host->calls.begin(), host->calls.end(), "ShowFullscreenAdCB"));
        EXPECT_EQ(ads, r.more ? 1 : 0) << "at " << r.at;
    }
}

TEST_F(MainMenu, BuildAsksForABannerAndStartsTheMusic) {
    auto* m = open<HelloWorld>();
    EXPECT_EQ(host->calls, std::vector<std::string>{"ShowBannerAd 1"});
    EXPECT_EQ(harness.audio().music, "bg.mp3");
    EXPECT_EQ(m->Sound_button->image(), "sound.png");
    EXPECT_TRUE(m->Fish->flipped_x());
    // The fish's entry takes six seconds, and the extra 0.1 s makes sure it has come to rest.
    harness.seconds(6.1);
    EXPECT_NEAR(m->Fish->position().x, 238, 0.01);
    EXPECT_NEAR(m->Fish->position().y, 758, 0.01);
}

TEST_F(MainMenu, PlayTwiceStartsOneDepartureAndOpensTheLevelSelect) {
    auto* m = open<HelloWorld>();
    // By six seconds the buttons are in place and the fish has arrived, so the tap on play is sure
    // to land.
    harness.seconds(6);
    harness.audio().clear();
    harness.tap(580, 323);
    harness.tap(580, 323);
    // The second tap falls within the departure and must count for nothing: one click, one sound.
    EXPECT_EQ(m->Play_clicked, 1);
    EXPECT_EQ(m->Play_button->color(), (eng::Color3{255, 0, 255}));
    EXPECT_FALSE(m->Fish->flipped_x());
    EXPECT_EQ(harness.audio().effects, std::vector<std::string>{"Button.mp3"});
    harness.seconds(4.9);
    ASSERT_NE(screen<HelloWorld>(), nullptr) << "not before 5 s";
    // From 758 the fish has to have dropped more than 180 of the 368 units down to 390.
    EXPECT_LT(m->Fish->position().y, 578) << "on its way down to (572, 390)";
    harness.seconds(0.1);
    EXPECT_NE(screen<Level_screen>(), nullptr);
}

TEST_F(MainMenu, SoundDuringTheWaitTogglesAndTheLevelSelectStillOpens) {
    auto* m = open<HelloWorld>();
    harness.seconds(6);
    harness.tap(580, 323);
    harness.seconds(1);
    harness.tap(691, 68);
    EXPECT_EQ(MUSIC, 0);
    EXPECT_EQ(m->Sound_button->image(), "mute.png");
    EXPECT_EQ(harness.audio().effects_volume(), 0.0f);
    harness.tap(691, 68);
    EXPECT_EQ(MUSIC, 1);
    EXPECT_EQ(harness.audio().effects_volume(), 5.0f);
    // 1 + 3.9 = 4.9 s, and the time taken by the sound taps covers the rest of the five seconds,
    // so neither toggle has restarted the wait.
    harness.seconds(3.9);
    EXPECT_NE(screen<Level_screen>(), nullptr);
}

TEST_F(MainMenu, AMutedMenuIsSilent) {
    // Set before opening, since the button's picture and the music are chosen while the menu is
    // built.
    MUSIC = 0;
    auto* m = open<HelloWorld>();
    EXPECT_EQ(m->Sound_button->image(), "mute.png");
    EXPECT_TRUE(harness.audio().music.empty());
    harness.seconds(6);
    harness.tap(580, 323);
    // Muting silences the click without disabling the button.
    EXPECT_EQ(m->Play_clicked, 1);
    EXPECT_TRUE(harness.audio().effects.empty());
}

TEST_F(MainMenu, TouchEndLogsTheLocation) {
    open<HelloWorld>();
    harness.tap(12.5f, 700);
    // Both numbers carry six decimals, and two spaces stand between them.
    EXPECT_TRUE(harness.logged("Width=12.500000  Height=700.000000"));
}

// One value of Level and what the screen should make of it; an empty log means that no message is
// checked.
struct Progress {
    int level;
    const char* log;
    int pulsing;            // badge number that pulses
    eng::Vec2 fish;         // where the fish is after `after` seconds
    double after;
};

class LevelSelect : public test::GameTest, public ::testing::WithParamInterface<Progress> {};

TEST_P(LevelSelect, ShowsProgress) {
    const Progress p = GetParam();
    Level = p.level;
    auto* ls = open<Level_screen>();
    ASSERT_NE(ls, nullptr);
    EXPECT_EQ(host->calls, std::vector<std::string>{"ShowFullscreenAdAM"});
    // Levels 1 to 5 open one badge beyond themselves, so 3 opens badges 1 to 4. Values outside
    // that range, such as 0 and 9, open just the first.
    const int open_up_to = (p.level >= 1 && p.level <= 5) ? p.level + 1 : 1;
    for (int n = 1; n <= Level_screen::kLevels; ++n) {
        eng::Sprite* b = ls->Badge[n - 1];
        bool open = n <= open_up_to;
        EXPECT_EQ(b->opacity(), open ? 255 : 100) << "badge " << n;
        std::string img = open ? "Level_No_" + std::to_string(n) + ".png" : "Level_No_H_" + std::to_string(n) + ".png";
        EXPECT_EQ(b->image(), img) << "badge " << n;
        // Exactly one badge may have an action running, the newest one open; a pulse on any other
        // fails here.
        EXPECT_EQ(b->running_actions() > 0, n == p.pulsing) << "badge " << n;
    }
    if (*p.log) {
        EXPECT_TRUE(harness.logged(p.log));
    }
    EXPECT_EQ(Level, p.level) << "the level select never changes the progress";
    // The fish's route depends on the level, so each row brings its own waiting time and the point
    // reached by then.
    harness.seconds(p.after);
    EXPECT_NEAR(ls->Fish->position().x, p.fish.x, 0.05);
    EXPECT_NEAR(ls->Fish->position().y, p.fish.y, 0.05);
}

// The row with 9 repeats the expectations of row 0, which pins the fallback for a value out of
// range. The tests are named after the level, so no two rows may share one.
INSTANTIATE_TEST_SUITE_P(Levels, LevelSelect,
                         ::testing::Values(Progress{0, "", 1, {272, 43}, 2}, Progress{1, "go to in level no 2", 2, {335, 268}, 6},
                                           Progress{2, "Go to in level no 3", 3, {455, 537}, 8},
                                           Progress{3, "Go to in level no 4", 4, {330, 490}, 3},
                                           Progress{4, "Get More then 10 Rewords......", 5, {246, 776}, 4.1},
                                           Progress{5, "Go into level no 6", 6, {460, 742}, 3.5},
                                           Progress{9, "", 1, {272, 43}, 2}),
                         [](const ::testing::TestParamInfo<Progress>& i) { return "Level" + std::to_string(i.param.level); });

// TEST_F on a parameterised fixture runs once and without a parameter, so GetParam() must not be
// called in it.
TEST_F(LevelSelect, LockedBadgesAreIgnored) {
    Level = 0;
    auto* ls = open<Level_screen>();
    harness.audio().clear();
    tap(ls->Badge[1]);
    EXPECT_NE(screen<Level_screen>(), nullptr);
    EXPECT_TRUE(harness.audio().effects.empty());
}

TEST_F(LevelSelect, EveryOpenBadgeOpensItsLevel) {
    for (int n = 1; n <= Level_screen::kLevels; ++n) {
        // Level 5 opens 5 + 1 = 6 badges, which is all of them. The select is opened afresh in
        // each round because the tap leaves it.
        Level = 5;
        auto* ls = open<Level_screen>();
        harness.audio().clear();
        tap(ls->Badge[n - 1]);
        EXPECT_EQ(harness.audio().effects, std::vector<std::string>{"Button.mp3"});
        // The false in front is a filler for index 0, so that opened[n] belongs to badge n.
        const bool opened[] = {false,
                               screen<Phase_1>() != nullptr,
                               screen<Phase_2>() != nullptr,
                               screen<Phase_3>() != nullptr,
                               screen<Phase_4>() != nullptr,
                               screen<Phase_5>() != nullptr,
                               screen<Phase_6>() != nullptr};
        // Seven entries for six levels: raising kLevels without adding a scene to the list stops
        // the build.
        static_assert(sizeof(opened) / sizeof(opened[0]) == Level_screen::kLevels + 1, "a scene per level");
        EXPECT_TRUE(opened[n]) << "badge " << n;
    }
}

// The prefetch and the progress find a level by these rows: a row whose scene
// name has drifted from its class would silently stop prefetching.
TEST_F(LevelSelect, EachRowOfTheLevelTableOpensTheSceneItNames) {
    ASSERT_EQ(int(selkora::levels().size()), selkora::kLevelCount);
    for (int n = 1; n <= selkora::kLevelCount; ++n) {
        const selkora::LevelEntry* l = selkora::level(n);
        ASSERT_NE(l, nullptr) << "level " << n;
        EXPECT_EQ(l->number, n);
        EXPECT_EQ(l->group, "level" + std::to_string(n));
        selkora::open_level(n);
        // open_level leaves the change of scene pending; applying it here makes the new scene the
        // running one before its name is read.
        harness.director().apply_pending();
        EXPECT_EQ(harness.director().running_scene_name(), l->scene) << "level " << n;
        // Compares addresses, not contents: both lookups have to return the same row of the table,
        // and so do the names of the scenes that come later in the level.
        EXPECT_EQ(selkora::level_of_scene(l->scene), l);
        for (const std::string& later : l->later_scenes) EXPECT_EQ(selkora::level_of_scene(later), l);
    }
    // Numbers run from 1 to kLevelCount; one step beyond either end gives null, as does a scene
    // that belongs to no level.
    EXPECT_EQ(selkora::level(0), nullptr);
    EXPECT_EQ(selkora::level(selkora::kLevelCount + 1), nullptr);
    EXPECT_EQ(selkora::level_of_scene("Level_screen"), nullptr);
}

// A borrowed picture is fetched ahead by its name: one renamed, moved into the
// level's own group or gone from the art would be fetched for nothing.
TEST(LevelTable, BorrowedPicturesAreOtherGroupsPictures) {
    eng::TextureCache pictures;
    pictures.set_root(SELKORA_ASSET_DIR);
    for (const selkora::LevelEntry& l : selkora::levels())
        for (const std::string& name : l.borrowed) {
            const eng::Trim* t = pictures.trim_of(name);
            // Fatal, because the next line reads through t; the first name that is not found ends
            // the whole test.
            ASSERT_NE(t, nullptr) << "level " << l.number << ": " << name << " is not in trim.tsv";
            EXPECT_NE(t->group, l.group) << "level " << l.number << ": " << name << " is its own";
        }
}

TEST_F(LevelSelect, EachVisitAsksForAnotherAd) {
    open<Level_screen>();
    open<Level_screen>();
    EXPECT_EQ(host->calls, (std::vector<std::string>{"ShowFullscreenAdAM", "ShowFullscreenAdAM"}));
}

}  // namespace
