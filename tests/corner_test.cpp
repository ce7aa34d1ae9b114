// The grown-ups' corner and its settings: the way in and the gate, the
// settings' keys, the sound switches, start over, gentle help, and every care
// level played by taps alone with tap to place on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/store.h"
#include "game/levels/Baby_birth.h"
#include "game/levels/Phase_1.h"
#include "game/levels/Phase_2.h"
#include "game/levels/Phase_3.h"
#include "game/levels/Phase_4.h"
#include "game/levels/Phase_5.h"
#include "game/menus/Grown_ups_corner.h"
#include "game/menus/HelloWorld.h"
#include "game/menus/Level_screen.h"
#include "game/popups/Injection_popup.h"
#include "game/popups/scan_popup.h"
#include "game/shell/app_delegate.h"
#include "game/app/identity.h"
#include "game/shell/progress.h"
#include "game/shell/settings.h"
#include "game_fixture.h"

namespace {

const std::string& kStoreFormat = selkora::identity().store_format;

using selkora::settings;

class Corner : public test::GameTest {
protected:
    eng::Store& store() { return harness.director().store(); }
    // The main menu, held on its top left corner for `hold` seconds.
    Grown_ups_corner* press_corner(double hold = 2.1) {
        open<HelloWorld>();
        harness.down(20, 1010);
        harness.seconds(hold);
        harness.up(20, 1010);
        harness.frames(1);
        return screen<Grown_ups_corner>();
    }
    void type(Grown_ups_corner* c, int number) {
        for (char d : std::to_string(number)) tap(c->Keys[d - '0']);
    }
    Grown_ups_corner* open_settings() {
        Grown_ups_corner* c = press_corner();
        if (!c) return nullptr;
        type(c, c->First + c->Second);
        tap(c->Ok_key);
        return c->Open ? c : nullptr;
    }
    // A fresh folder for a store file shared by two windows; empty on failure.
    static std::string store_dir() {
        std::string tmpl = ::testing::TempDir() + "selkora-corner-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
    }
    // Taps at design point (x, y); 768 x 1024 makes it a view point too.
    void tap_at(float x, float y) { harness.tap(x, y); }
};

// --- the way in and the gate ---

TEST_F(Corner, OnlyATwoSecondPressOnTheTopLeftCornerOpensTheGate) {
    struct Row {
        const char* name;
        std::function<void(test::Harness&)> press;
        bool opens;
    };
    const Row rows[] = {
        {"held 2 s", [](test::Harness& h) { h.down(20, 1010); h.seconds(2.1); }, true},
        {"let go at 1.9 s", [](test::Harness& h) { h.down(20, 1010); h.seconds(1.9); h.up(20, 1010); h.seconds(1); },
         false},
        {"slid out of the corner", [](test::Harness& h) {
             h.down(20, 1010);
             h.seconds(1);
             h.move(300, 900);
             h.seconds(1.5);
         }, false},
        {"taken away", [](test::Harness& h) { h.down(20, 1010); h.seconds(1); h.cancel(20, 1010); h.seconds(1.5); },
         false},
        {"held elsewhere", [](test::Harness& h) { h.down(384, 1000); h.seconds(2.5); }, false},
        {"taps in the corner", [](test::Harness& h) {
             for (int i = 0; i < 12; ++i) { h.tap(20, 1010); h.seconds(0.2); }
         }, false},
        {"a second finger rests there", [](test::Harness& h) {
             h.down(384, 500, 1);
             h.down(30, 1000, 2);
             h.up(384, 500, 1);
             h.seconds(2.1);
         }, true},
    };
    for (const Row& r : rows) {
        selkora::reset_globals();
        open<HelloWorld>();
        r.press(harness);
        EXPECT_EQ(screen<Grown_ups_corner>() != nullptr, r.opens) << r.name;
        EXPECT_EQ(screen<HelloWorld>() != nullptr, !r.opens) << r.name;
    }
}

TEST_F(Corner, TheGateOpensOnlyOnTheRightSumAndAWrongOneClosesIt) {
    Grown_ups_corner* c = press_corner();
    ASSERT_NE(c, nullptr);
    EXPECT_GE(c->First, 10);
    EXPECT_LE(c->First, 19);
    EXPECT_GE(c->Second, 2);
    EXPECT_LE(c->Second, 9);
    EXPECT_TRUE(harness.logged("Grown-ups' corner: " + std::to_string(c->First) + " + " + std::to_string(c->Second)));
    // The settings answer nothing before the gate: a tap on the tap-to-place switch's place.
    tap(c->Rows[0].toggle);
    EXPECT_FALSE(settings().tap_to_place);

    // A third digit is not taken; the erase key takes the last one back.
    const int answer = c->First + c->Second;
    type(c, answer);
    tap(c->Keys[5]);
    EXPECT_EQ(c->Typed, answer);
    tap(c->Erase_key);
    EXPECT_EQ(c->Typed, answer / 10);
    type(c, answer % 10);
    tap(c->Ok_key);
    EXPECT_TRUE(c->Open);
    EXPECT_EQ(screen<Grown_ups_corner>(), c);

    // Back goes to the menu as it was.
    tap(c->Back_button);
    EXPECT_NE(screen<HelloWorld>(), nullptr);

    for (int wrong : {0, 1}) {
        Grown_ups_corner* g = press_corner();
        ASSERT_NE(g, nullptr);
        if (wrong == 0) type(g, g->First + g->Second + 1);  // one off
        tap(g->Ok_key);                                      // or nothing typed
        EXPECT_NE(screen<HelloWorld>(), nullptr) << "a wrong answer closes the corner";
        EXPECT_EQ(harness.count_logged("Grown-ups' corner open"), 1) << "only the right answer above opened it";
    }
}

TEST_F(Corner, TheSumChangesFromOneOpeningToTheNext) {
    std::vector<int> sums;
    for (int i = 0; i < 6; ++i) {
        Grown_ups_corner* c = press_corner(2.1 + 0.05 * i);
        ASSERT_NE(c, nullptr);
        sums.push_back(c->First * 100 + c->Second);
        tap(c->Back_button);
        harness.seconds(0.3);
    }
    std::sort(sums.begin(), sums.end());
    EXPECT_GE(std::unique(sums.begin(), sums.end()) - sums.begin(), 4);
}

TEST_F(Corner, ADoubleTapOnBackLeavesTheMenuRunning) {
    Grown_ups_corner* c = open_settings();
    ASSERT_NE(c, nullptr);
    const eng::Vec2 back = centre(c->Back_button);
    harness.down(back.x, back.y);
    harness.up(back.x, back.y);
    harness.down(back.x, back.y, 1);
    harness.up(back.x, back.y, 1);
    harness.frames(2);
    EXPECT_NE(screen<HelloWorld>(), nullptr);
}

// --- the settings and their keys ---

TEST_F(Corner, EachSwitchFlipsItsOwnKeyAndWritesOnceWhenItChanges) {
    struct Row {
        int n;
        const char* key;
        bool saved_when_flipped;  // the saved value after one flip from the start
        std::function<bool()> now;
    };
    const Row rows[] = {
        {0, selkora::kTapToPlaceKey, true, [] { return settings().tap_to_place; }},
        {1, selkora::kGentleHelpKey, true, [] { return settings().gentle_help; }},
        {2, selkora::kMusicOffKey, true, [] { return settings().music_off; }},
        {3, selkora::kEffectsOffKey, true, [] { return settings().effects_off; }},
    };
    Grown_ups_corner* c = open_settings();
    ASSERT_NE(c, nullptr);
    for (const Row& r : rows) {
        const int flushes = store().flush_count();
        EXPECT_FALSE(r.now()) << r.key;
        tap(c->Rows[r.n].toggle);
        EXPECT_TRUE(r.now()) << r.key;
        EXPECT_EQ(store().get_bool(r.key), r.saved_when_flipped) << r.key;
        EXPECT_EQ(store().flush_count(), flushes + 1) << r.key << ": one write for one change";
        // The icon and the word flip it too.
        tap(c->Rows[r.n].icon);
        EXPECT_FALSE(r.now()) << r.key;
        tap(c->Rows[r.n].label);
        EXPECT_TRUE(r.now()) << r.key;
    }
    // Setting what is already set writes nothing.
    const int flushes = store().flush_count();
    selkora::set_tap_to_place(true);
    selkora::set_music_off(true);
    EXPECT_EQ(store().flush_count(), flushes);
    // The other keys are untouched.
    EXPECT_EQ(store().get_int("Get_Level"), 0);
    EXPECT_FALSE(store().get_bool("Tweet"));
}

TEST_F(Corner, SettingsComeBackAtTheNextStartAndAMissingKeyIsOff) {
    store().set_bool(selkora::kTapToPlaceKey, true);
    store().set_bool(selkora::kEffectsOffKey, true);
    selkora::AppDelegate app;
    app.did_finish_launching();
    EXPECT_TRUE(settings().tap_to_place);
    EXPECT_FALSE(settings().gentle_help);
    EXPECT_FALSE(settings().music_off);
    EXPECT_TRUE(settings().effects_off);
}

// Two windows share the store's file: a setting written in one must not
// undo what the other saved meanwhile, so each write carries its own key only.
TEST_F(Corner, ASettingSavedInOneWindowKeepsWhatAnotherSavedMeanwhile) {
    const std::string dir = store_dir(), path = dir + "/selkora.store";
    ASSERT_FALSE(dir.empty());
    auto mine = std::make_unique<eng::FileStore>(path, kStoreFormat);
    mine->load();
    harness.director().set_store(std::move(mine));
    selkora::load_settings();

    eng::FileStore other(path, kStoreFormat);
    other.load();
    other.set_bool(selkora::kGentleHelpKey, true);
    other.set_bool(selkora::kMusicOffKey, true);
    ASSERT_TRUE(other.flush());
    selkora::set_effects_off(true);  // this window still thinks the others are off
    selkora::set_music_off(false);   // no change here: nothing written

    eng::FileStore after(path, kStoreFormat);
    after.load();
    EXPECT_TRUE(after.get_bool(selkora::kGentleHelpKey));
    EXPECT_TRUE(after.get_bool(selkora::kMusicOffKey));
    EXPECT_TRUE(after.get_bool(selkora::kEffectsOffKey));
    EXPECT_FALSE(after.get_bool(selkora::kTapToPlaceKey));
    harness.director().set_store(std::make_unique<eng::Store>());
    std::system(("rm -rf '" + dir + "'").c_str());
}

// Progress never moves back across copies of the game, but a grown-up's start
// over must: neither this copy's save nor another copy still holding the old
// progress may bring it back.
TEST_F(Corner, StartOverHoldsAgainstACopyWithTheOldProgress) {
    const std::string dir = store_dir(), path = dir + "/selkora.store";
    ASSERT_FALSE(dir.empty());
    eng::FileStore stale(path, kStoreFormat);
    stale.keep_furthest(selkora::forward_keys());
    stale.load();
    stale.set_bool("isRunMoreThanOnce", true);
    stale.set_int("Get_Level", 5);
    stale.set_int("Get_Current_Level", 6);
    ASSERT_TRUE(stale.flush());

    auto mine = std::make_unique<eng::FileStore>(path, kStoreFormat);
    mine->load();
    harness.director().set_store(std::move(mine));
    selkora::AppDelegate app;
    app.did_finish_launching();
    ASSERT_EQ(Level, 5);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        selkora::start_over();
        EXPECT_EQ(Level, 0);
        EXPECT_EQ(Current_Level_Int, 1);
        // The stale copy saves something of its own with its old pair in memory.
        stale.set_bool("Tweet", true);
        ASSERT_TRUE(stale.flush());
        EXPECT_EQ(stale.get_int("Get_Level"), 0) << "the stale copy takes the fresh start";
        EXPECT_EQ(stale.get_int("Get_Current_Level"), 1);
        eng::FileStore after(path, kStoreFormat);
        after.load();
        EXPECT_EQ(after.get_int("Get_Level"), 0);
        EXPECT_EQ(after.get_int("Start_Over_Count"), round);
        // Play after the fresh start moves forward as before.
        selkora::level_complete(1);
        EXPECT_EQ(Level, 1);
        stale.set_int("Get_Level", 5);  // an old copy's pair, lower count
        stale.set_int("Get_Current_Level", 6);
        stale.set_int("Start_Over_Count", round - 1);
        ASSERT_TRUE(stale.flush());
        EXPECT_EQ(stale.get_int("Get_Level"), 1);
    }
    harness.director().set_store(std::make_unique<eng::Store>());
    std::system(("rm -rf '" + dir + "'").c_str());
}

// --- the sound switches ---

TEST_F(Corner, MusicOffKeepsTheTuneSilentWhateverTheLevelsSoundButtonDoes) {
    selkora::set_music_off(true);
    auto* l = open_as_next_level<Phase_1>(1);
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(harness.audio().music_playing);
    EXPECT_EQ(harness.audio().music_volume(), 0.0f);
    harness.seconds(selkora::GameLayer::kArrivalGuard + 0.1);  // the badge's double tap is over
    tap(l->controls.sound);
    harness.seconds(0.1);
    tap(l->controls.sound);
    EXPECT_EQ(MUSIC, 1) << "the level's own button still flips the sound";
    EXPECT_EQ(harness.audio().music_volume(), 0.0f);
    EXPECT_EQ(harness.audio().effects_volume(), 5.0f);
    // Switched on again, the tune comes in where it is.
    selkora::set_music_off(false);
    EXPECT_EQ(harness.audio().music_volume(), 1.0f);
    // With the level muted, switching music on keeps it muted.
    tap(l->controls.sound);
    selkora::set_music_off(true);
    selkora::set_music_off(false);
    EXPECT_EQ(harness.audio().music_volume(), 0.0f);
}

TEST_F(Corner, EffectsOffSilencesEveryEffectAndMusicStays) {
    selkora::set_effects_off(true);
    auto* l = open_as_next_level<Phase_1>(1);
    ASSERT_NE(l, nullptr);
    harness.audio().clear();
    tap(l->Tool_1);  // a pick-up plays the tap sound
    auto* b = open<Baby_birth>();
    ASSERT_NE(b, nullptr);
    harness.seconds(1.3);
    tap(b->Panel_1);  // the crying and the tap sound
    EXPECT_TRUE(harness.audio().effects.empty());
    EXPECT_TRUE(harness.audio().music_playing);

    selkora::set_effects_off(false);
    l = open_as_next_level<Phase_1>(1);
    harness.audio().clear();
    tap(l->Tool_1);
    EXPECT_EQ(harness.audio().effects, std::vector<std::string>{"Button.mp3"});
}

// --- start over ---

TEST_F(Corner, StartOverAsksTwiceAndLeavesANewPlayersStore) {
    store().set_bool("isRunMoreThanOnce", true);
    store().set_int("Get_Level", 5);
    store().set_int("Get_Current_Level", 6);
    store().set_bool("Tweet", true);
    Level = 5;
    Current_Level_Int = 6;
    is_next = true;
    selkora::set_gentle_help(true);

    Grown_ups_corner* c = open_settings();
    ASSERT_NE(c, nullptr);
    // A double tap on start over only asks; the cross asks no more.
    tap(c->Restart_icon);
    tap(c->Restart_icon);
    EXPECT_TRUE(c->Asking_again);
    EXPECT_EQ(store().get_int("Get_Level"), 5) << "the first press saves nothing";
    tap(c->Rows[0].toggle);  // while asking, the switches are hidden and wait
    EXPECT_FALSE(settings().tap_to_place);
    tap(c->No_button);
    tap(c->No_button);
    EXPECT_FALSE(c->Asking_again);
    EXPECT_EQ(store().get_int("Get_Level"), 5);
    EXPECT_FALSE(settings().tap_to_place);
    EXPECT_TRUE(settings().gentle_help) << "a double tap on the cross flips no switch";
    // The word asks too; a double tap on the tick starts over once and flips nothing.
    tap(c->Restart_label);
    EXPECT_TRUE(c->Asking_again);
    const int flushes = store().flush_count();
    tap(c->Yes_button);
    tap(c->Yes_button);
    EXPECT_FALSE(c->Asking_again);
    EXPECT_EQ(store().flush_count(), flushes + 1);

    const std::map<std::string, std::string> expected = {
        {"Get_Current_Level", "1"}, {"Get_Level", "0"}, {"isRunMoreThanOnce", "true"}, {"Tweet", "false"},
        {"Start_Over_Count", "1"}, {selkora::kGentleHelpKey, "true"}};
    EXPECT_EQ(store().dump(), expected);
    EXPECT_EQ(Level, 0);
    EXPECT_EQ(Current_Level_Int, 1);
    EXPECT_FALSE(is_next);
    EXPECT_TRUE(settings().gentle_help) << "the grown-up's settings stay";

    // The level select now offers level 1 only.
    tap(c->Back_button);
    auto* ls = open<Level_screen>();
    tap(ls->Badge[1]);
    EXPECT_NE(screen<Level_screen>(), nullptr);
    tap(ls->Badge[0]);
    EXPECT_NE(screen<Phase_1>(), nullptr);
}

// --- gentle help ---

float distance(eng::Vec2 a, eng::Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

struct HelpRow {
    const char* name;
    int level;  // 0: the birth scene
    eng::Vec2 tool, to;  // design points: the first step's tool and where the hand rests
};
const HelpRow kHelpRows[] = {
    {"level 1", 1, {162, 118}, {395, 300}}, {"level 2", 2, {171, 57}, {423, 483}},
    {"level 3", 3, {200, 87}, {419, 771}},  {"birth", 0, {187, 96}, {398, 310}},
    {"level 4", 4, {97, 144}, {296, 706}},  {"level 5", 5, {138, 95}, {385, 459}},
};

class GentleHelp : public Corner, public ::testing::WithParamInterface<HelpRow> {
protected:
    // The level, opened as the next to play, and the hand its first step uses.
    selkora::CareLevel* open_level(int n, eng::Sprite*& hand) {
        selkora::CareLevel* l = nullptr;
        switch (n) {
        case 0: l = open<Baby_birth>(); break;
        case 1: l = open_as_next_level<Phase_1>(1); break;
        case 2: l = open_as_next_level<Phase_2>(2); break;
        case 3: l = open_as_next_level<Phase_3>(3); break;
        case 4: l = open_as_next_level<Phase_4>(4); break;
        case 5: l = open_as_next_level<Phase_5>(5); break;
        }
        hand = n == 4 ? static_cast<Phase_4*>(l)->Hand_hint_1 : l ? l->Hand_hint : nullptr;
        return l;
    }
};

TEST_P(GentleHelp, TheHandShowsTheFirstStepAfterEightIdleSecondsEasesAndRestsOnItsTarget) {
    const HelpRow& r = GetParam();
    selkora::set_gentle_help(true);
    eng::Sprite* hand = nullptr;
    selkora::CareLevel* l = open_level(r.level, hand);
    ASSERT_NE(l, nullptr);
    const eng::Vec2 tool = l->dp(r.tool.x, r.tool.y), to = l->dp(r.to.x, r.to.y);
    const double start = harness.director().time();
    int frames = 0;
    while (distance(hand->position(), tool) > 60 && frames < 10 * 60) {
        harness.frames(1);
        ++frames;
    }
    const double waited = harness.director().time() - start;
    EXPECT_GE(waited, 7.9);
    EXPECT_LE(waited, 8.1);
    EXPECT_EQ(hand->opacity(), 255);
    // Eased: after a quarter of the move's time, well short of a quarter of the way.
    harness.frames(18);
    EXPECT_LT(distance(hand->position(), tool), 0.2f * distance(to, tool));
    EXPECT_GT(distance(hand->position(), tool), 0.0f);
    // There after 1.2 s, and resting there for a while before the next round.
    harness.frames(72 - 18 + 2);
    EXPECT_LT(distance(hand->position(), to), 1);
    harness.frames(45);
    EXPECT_LT(distance(hand->position(), to), 1);
    EXPECT_TRUE(hand->visible());

    // A touch sends the hand away and the wait starts again.
    tap_at(700, 500);
    EXPECT_EQ(hand->opacity(), 0);
    harness.seconds(7.5);
    EXPECT_EQ(hand->opacity(), 0);
    harness.seconds(1);
    EXPECT_EQ(hand->opacity(), 255);
}

INSTANTIATE_TEST_SUITE_P(Levels, GentleHelp, ::testing::ValuesIn(kHelpRows),
                         [](const ::testing::TestParamInfo<HelpRow>& i) {
                             std::string n = i.param.name;
                             for (char& c : n)
                                 if (c == ' ') c = '_';
                             return n;
                         });

TEST_F(Corner, WithoutGentleHelpNoHandComesBeforeTheFirstPick) {
    auto* l = open_as_next_level<Phase_1>(1);
    harness.seconds(20);
    EXPECT_EQ(l->Hand_hint->position(), l->dp(100000, 1000));
}

// The touch that sends gentle help's hand away may be the pick-up whose own
// hint uses that same hand: the hint must be seen, not run hidden.
TEST_F(Corner, APickUpsOwnHintShowsAfterGentleHelpsHandWentAway) {
    selkora::set_gentle_help(true);
    auto* l = open_as_next_level<Phase_1>(1);
    ASSERT_NE(l, nullptr);
    harness.seconds(8.5);
    ASSERT_EQ(l->Hand_hint->opacity(), 255) << "gentle help's hand is out";
    const eng::Vec2 at = centre(l->Tool_1);
    harness.down(at.x, at.y);
    EXPECT_TRUE(l->Drag_1);
    EXPECT_EQ(l->Hand_hint->opacity(), 255);
    EXPECT_GT(l->Hand_hint->running_actions(), 0u);
    harness.up(at.x, at.y);
}

TEST_F(Corner, GentleHelpWaitsWhileAStepsEffectRunsAndShowsTheNextStep) {
    selkora::set_gentle_help(true);
    auto* l = open_as_next_level<Phase_4>(4);
    ASSERT_NE(l, nullptr);
    harness.drag(centre(l->Tool_1), l->dp(296, 706) - eng::Vec2{10, 70});
    // Step 2 opens 6 s after the drop with its own hint (Hand_hint_2); 8 s
    // after the last touch gentle help takes that same hand.
    harness.seconds(7.9);
    EXPECT_EQ(l->Tool_step, 2);
    harness.seconds(1.2 + 0.5);
    EXPECT_LT(distance(l->Hand_hint_2->position(), l->dp(457, 702)), 1);
    EXPECT_EQ(l->Hand_hint_1->opacity(), 0) << "one hand at a time";
}

// --- tap to place ---

class TapToPlace : public Corner {
protected:
    void SetUp() override {
        Corner::SetUp();
        selkora::set_tap_to_place(true);
    }
    selkora::CareLevel* care() { return screen<selkora::CareLevel>(); }
};

// One step played by taps: each tap at a place on the running screen, then a wait.
struct Tap {
    std::function<eng::Vec2(eng::Node*)> where;
    double wait = 0;
};

eng::Vec2 middle(const eng::Node* n) {
    eng::Rect r = n->bounding_box();
    return {r.origin.x + r.size.w / 2, r.origin.y + r.size.h / 2};
}
// Step n's tool on its tray.
Tap tool_of(int n) {
    return {[n](eng::Node* s) { return middle(dynamic_cast<selkora::CareLevel*>(s)->tool(n)); }};
}
// A design point (a view point at 768 x 1024).
Tap at(float x, float y, double wait = 0) {
    return {[x, y](eng::Node*) { return eng::Vec2{x, y}; }, wait};
}
template <class T>
Tap on(eng::Sprite* T::*member, double wait = 0) {
    return {[member](eng::Node* s) { return middle(dynamic_cast<T*>(s)->*member); }, wait};
}
// Pick the tool up with one tap and put it on its target with another.
std::vector<Tap> place(int n, float x, float y, double wait) { return {tool_of(n), at(x, y, wait)}; }

// A step's taps and the step open after them (0: the level is over).
struct StepByTaps {
    std::vector<Tap> taps;
    int opens;
};

struct LevelByTaps {
    const char* name;
    int level;
    std::vector<StepByTaps> steps;
};

std::vector<Tap> taps(std::initializer_list<std::vector<Tap>> groups) {
    std::vector<Tap> out;
    for (const auto& g : groups) out.insert(out.end(), g.begin(), g.end());
    return out;
}

const LevelByTaps kLevelsByTaps[] = {
    {"level_1", 1,
     {{place(1, 395, 381, 6.1), 2},
      // The drops are tapped away as always.
      {taps({place(2, 337, 370, 2.1), std::vector<Tap>(5, on(&Phase_1::Drops, 0.1)), {at(700, 600, 1.1)}}), 3},
      {place(3, 383, 561, 4.1), 4},
      {place(4, 394, 737, 6.8), 5},
      {place(5, 317, 606, 5.2), 0}}},
    {"level_2", 2,
     {{place(1, 423, 483, 3.2), 2},
      {place(2, 459, 376, 5.2), 3},
      // The blood test: two punches, then back.
      {taps({place(3, 236, 409, 6.2), {at(384, 600), at(300, 500), on(&selkora::Scan_popup::Back_button, 0.3)}}), 4},
      {taps({place(4, 463, 405, 2.1), std::vector<Tap>(5, on(&Phase_2::Drops, 0.1)), {at(700, 600, 0.3)}}), 5},
      {taps({place(5, 422, 373, 0.7), {at(384, 500), on(&selkora::Scan_popup::Back_button, 0.3)}}), 0}}},
    {"level_3_and_the_birth", 3,
     {{place(1, 422, 773, 0.6), 2},
      {place(2, 245, 375, 4.1), 3},
      {place(3, 457, 372, 0.6), 4},
      {place(4, 419, 626, 1.4), 1},  // the birth scene
      {place(1, 398, 356, 2.1), 2},
      {place(2, 394, 206, 2.1), 3},
      {taps({place(3, 391, 326, 0.3), {at(700, 600, 2.7)}}), 4},
      {place(4, 411, 361, 1.6), 5},
      {{at(618, 90, 8.2)}, 0}}},
    {"level_4", 4,
     {{place(1, 296, 706, 6.1), 2},
      {place(2, 457, 702, 7.1), 3},
      {place(3, 425, 443, 5.1), 4},
      {place(4, 308, 445, 5.1), 5},
      {place(5, 326, 360, 6.1), 6},
      // The towel: lifted, then a quick tap on each foam.
      {{tool_of(6), on(&Phase_4::Shampoo_foam_1, 0.3), on(&Phase_4::Shampoo_foam_2, 0.3), on(&Phase_4::Foam_1, 0.3),
        on(&Phase_4::Foam_2, 0.3), on(&Phase_4::Foam_3, 2.2)},
       7},
      {place(7, 377, 732, 6.1), 8},
      {place(8, 383, 368, 6.2), 0}}},
    {"level_5", 5,
     {{place(1, 385, 459, 5.1), 2},
      {{on(&Phase_5::Tool_2), on(&Phase_5::Toy_1, 1.1)}, 3},
      {place(3, 385, 459, 1.1), 4},
      {place(4, 504, 162, 1.1), 5},
      {{on(&Phase_5::Tool_5, 5.2)}, 0}}},
};

class TapLevel : public TapToPlace, public ::testing::WithParamInterface<LevelByTaps> {};

TEST_P(TapLevel, EveryStepByTapsAloneFinishesTheLevelAndSavesProgress) {
    const LevelByTaps& r = GetParam();
    Current_Level_Int = r.level;
    Level = r.level - 1;
    tap(open<Level_screen>()->Badge[r.level - 1]);
    int n = 0;
    for (const StepByTaps& s : r.steps) {
        ++n;
        for (const Tap& t : s.taps) {
            ASSERT_NE(harness.scene(), nullptr);
            const eng::Vec2 p = t.where(harness.scene()->children().front().get());
            harness.tap(p.x, p.y);
            harness.seconds(t.wait);
        }
        if (s.opens == 0) break;
        ASSERT_NE(care(), nullptr) << "step " << n;
        ASSERT_EQ(care()->Tool_step, s.opens) << "step " << n;
        EXPECT_EQ(care()->lifted(), 0) << "step " << n;
    }
    EXPECT_NE(screen<Level_screen>(), nullptr);
    EXPECT_EQ(Current_Level_Int, r.level + 1);
    EXPECT_EQ(store().get_int("Get_Level"), r.level);
    EXPECT_EQ(store().get_int("Get_Current_Level"), r.level + 1);
    EXPECT_EQ(harness.count_logged_containing("Else"), 0);
}

INSTANTIATE_TEST_SUITE_P(Levels, TapLevel, ::testing::ValuesIn(kLevelsByTaps),
                         [](const ::testing::TestParamInfo<LevelByTaps>& i) { return std::string(i.param.name); });

TEST_F(TapToPlace, ALiftedToolGlowsAndATapElsewherePutsItBack) {
    auto* l = open_as_next_level<Phase_1>(1);
    ASSERT_NE(l, nullptr);
    harness.audio().clear();
    const eng::Vec2 tray = l->Tool_1->position();
    tap(l->Tool_1);
    EXPECT_EQ(l->lifted(), 1);
    EXPECT_TRUE(l->Drag_1);
    ASSERT_NE(l->Glow, nullptr);
    EXPECT_EQ(l->Glow->parent(), l->Tool_1);
    EXPECT_GT(l->Tool_1->position().y, tray.y) << "lifted";
    EXPECT_EQ(harness.audio().effects, std::vector<std::string>{"Button.mp3"}) << "the pick-up's own sound";

    // Elsewhere: back on the tray, nothing used, nothing scheduled.
    tap_at(700, 600);
    EXPECT_EQ(l->lifted(), 0);
    EXPECT_FALSE(l->Drag_1);
    EXPECT_EQ(l->Glow, nullptr);
    EXPECT_EQ(l->Tool_1->position(), tray);
    EXPECT_FALSE(l->used(1));

    // On the lifted tool itself: put down, not lifted again.
    tap(l->Tool_1);
    tap(l->Tool_1);
    EXPECT_EQ(l->lifted(), 0);
    EXPECT_EQ(l->Tool_1->position(), tray);

    // A drag still works with tap to place on.
    harness.drag(centre(l->Tool_1), l->dp(395, 381) - eng::Vec2{0, 40});
    EXPECT_TRUE(l->used(1));
    EXPECT_EQ(l->lifted(), 0);
}

TEST_F(TapToPlace, ADropByTapIsTheDragsDropWithItsSoundsAndEffects) {
    // The same level played once by a drag and once by taps leaves the same scene.
    struct Seen {
        std::vector<std::string> effects;
        eng::Vec2 headphones;
        std::string image;
        int step;
    };
    auto play = [&](bool by_taps) {
        selkora::reset_globals();
        selkora::set_tap_to_place(by_taps);
        auto* l = open_as_next_level<Phase_1>(1);
        harness.audio().clear();
        if (by_taps) {
            tap(l->Tool_1);
            tap_at(395, 381);
        } else {
            harness.drag(centre(l->Tool_1), l->dp(395, 381) - eng::Vec2{0, 40});
        }
        harness.seconds(6.2);
        return Seen{harness.audio().effects, l->Use_Tool_1->position(), l->Use_Tool_1->image(), l->Tool_step};
    };
    const Seen dragged = play(false), tapped = play(true);
    EXPECT_EQ(tapped.effects, dragged.effects);
    EXPECT_EQ(tapped.headphones, dragged.headphones);
    EXPECT_EQ(tapped.image, dragged.image);
    EXPECT_EQ(tapped.step, 2);
    EXPECT_EQ(dragged.step, 2);
}

TEST_F(TapToPlace, OnlyTheOpenStepsToolLiftsAndASecondFingerCannotCarryIt) {
    auto* l = open_as_next_level<Phase_1>(1);
    tap(l->Tool_3);
    EXPECT_EQ(l->lifted(), 0) << "tool 3 waits for its step";
    tap(l->Tool_1);
    ASSERT_EQ(l->lifted(), 1);
    // A resting finger's moves over the target neither carry nor drop it.
    harness.down(600, 300, 3);
    harness.move(395, 381, 3);
    harness.move(395, 421, 3);
    harness.frames(1);
    EXPECT_FALSE(l->used(1));
    EXPECT_EQ(l->lifted(), 0) << "that finger's touch was a tap elsewhere: the tool went back";
    harness.up(395, 421, 3);
    EXPECT_FALSE(l->used(1));
}

TEST_F(TapToPlace, ScanPopupsTakeTapsAsPunches) {
    auto* p = open<Injection_popup>();
    ASSERT_NE(p, nullptr);
    harness.audio().clear();
    tap_at(300, 500);
    EXPECT_TRUE(p->Scan_on);
    EXPECT_EQ(p->Scan_frame->position(), (eng::Vec2{300, 500}));
    EXPECT_TRUE(p->is_scheduled("_back_image")) << "a punch, and its redraw waiting";
    harness.seconds(0.2);
    tap_at(500, 700);
    EXPECT_EQ(p->Scan_frame->position(), (eng::Vec2{500, 700}));
    EXPECT_EQ(harness.audio().effects, std::vector<std::string>{"Button.mp3"}) << "the frame's sound, once";
}

}  // namespace
