/*
 * Drives the game's launch, level saving, in-level controls and host bridge through a test
 * harness, and checks what each leaves behind. The evidence is the store's keys and flush count,
 * the log lines, the recorded audio and host calls, and the screen that is up. Progress lives
 * twice, in the store and in globals such as Level and Current_Level_Int, so the launch and saving
 * tests compare both copies. State is seeded before the code under test runs, and a frame or a
 * touch then lets a scene change take effect before the screen is looked at.
 */
#include <gtest/gtest.h>

#include "game/menus/HelloWorld.h"
#include "game/menus/Level_screen.h"
#include "game/shell/app_delegate.h"
#include "game/shell/level_controls.h"
#include "game/shell/progress.h"
#include "game_fixture.h"

using test::GameTest;

namespace {

class Launch : public GameTest {};

TEST_F(Launch, FirstStartWritesDefaultsAndLogsThem) {
    selkora::AppDelegate app;
    ASSERT_TRUE(app.did_finish_launching());
    eng::Store& st = harness.director().store();
    EXPECT_TRUE(st.get_bool("isRunMoreThanOnce"));
    EXPECT_EQ(st.get_int("Get_Level"), 0);
    EXPECT_EQ(st.get_int("Get_Current_Level"), 1);
    // One flush follows the loading, as on a later start; the extra one belongs to the first
    // start's writing of defaults.
    EXPECT_EQ(st.flush_count(), 2);
    EXPECT_EQ(Level, 0);
    EXPECT_EQ(Current_Level_Int, 1);
    EXPECT_TRUE(harness.logged("Get_Level============================================0"));
    EXPECT_TRUE(harness.logged("Current_Level_Int========================================1"));
    EXPECT_DOUBLE_EQ(harness.director().frame_interval(), 1.0 / 60);
    ASSERT_NE(harness.director().view(), nullptr);
    EXPECT_EQ(harness.director().view()->name(), "My Game");
    harness.frames(1);
    EXPECT_NE(screen<HelloWorld>(), nullptr);
}

TEST_F(Launch, SecondStartLoadsWhatIsSaved) {
    eng::Store& st = harness.director().store();
    // The flag has to be set before launch, or the start counts as a first one. 3 and 4 differ
    // from the defaults 0 and 1, so an overwrite would show.
    st.set_bool("isRunMoreThanOnce", true);
    st.set_int("Get_Level", 3);
    st.set_int("Get_Current_Level", 4);
    selkora::AppDelegate app;
    app.did_finish_launching();
    EXPECT_EQ(st.get_int("Get_Level"), 3);
    EXPECT_EQ(st.get_int("Get_Current_Level"), 4);
    EXPECT_EQ(st.flush_count(), 1);  // only the flush after loading
    EXPECT_EQ(Level, 3);
    EXPECT_EQ(Current_Level_Int, 4);
    EXPECT_TRUE(harness.logged("Get_Level============================================3"));
    EXPECT_TRUE(harness.logged("Current_Level_Int========================================4"));
}

TEST_F(Launch, BackgroundAndForegroundPauseTheMusicAndTheFrames) {
    // Pausing must not depend on the mute state: both values of MUSIC expect the same two calls.
    // The recorded calls are cleared after launch so that its own music calls don't count.
    for (int music : {1, 0}) {
        selkora::AppDelegate app;
        app.did_finish_launching();
        harness.frames(1);
        MUSIC = music;
        auto& audio = harness.audio();
        audio.calls.clear();
        uint64_t before = harness.director().frames();
        app.did_enter_background();
        harness.frames(5);
        EXPECT_EQ(harness.director().frames(), before) << "frames run in the background";
        EXPECT_TRUE(audio.music_paused);
        app.will_enter_foreground();
        harness.frames(1);
        EXPECT_FALSE(audio.music_paused);
        EXPECT_EQ(audio.calls, (std::vector<std::string>{"pause_music", "resume_music"}))
            << "MUSIC=" << music;
    }
}

// One finished level n against the current level stored beforehand. The message is looked up only
// when saves is false, so the saving rows leave it empty.
struct CompleteCase {
    int n, current_before;
    bool saves;
    const char* message;
};

class LevelComplete : public GameTest, public ::testing::WithParamInterface<CompleteCase> {};

TEST_P(LevelComplete, SavesOnlyTheLevelToPlayNext) {
    const CompleteCase c = GetParam();
    eng::Store& st = harness.director().store();
    // Store and globals start from the same pair, with Level one below the current level: for {3,
    // 5} that is 4 and 5.
    st.set_int("Get_Level", c.current_before - 1);
    st.set_int("Get_Current_Level", c.current_before);
    Level = c.current_before - 1;
    Current_Level_Int = c.current_before;
    selkora::level_complete(c.n);
    // A save happens only when n equals the current level: {2, 2} turns the pair (1, 2) into (2,
    // 3) with two flushes. Otherwise nothing is flushed and the current level stays.
    if (c.saves) {
        EXPECT_EQ(st.get_int("Get_Level"), c.n);
        EXPECT_EQ(st.get_int("Get_Current_Level"), c.n + 1);
        EXPECT_EQ(Level, c.n);
        EXPECT_EQ(Current_Level_Int, c.n + 1);
        EXPECT_EQ(st.flush_count(), 2);
        EXPECT_TRUE(harness.logged(std::to_string(c.n)));
        EXPECT_TRUE(harness.logged("Current_Level_Int==================" + std::to_string(c.n + 1)));
    } else {
        EXPECT_EQ(st.get_int("Get_Current_Level"), c.current_before);
        EXPECT_EQ(Current_Level_Int, c.current_before);
        EXPECT_EQ(st.flush_count(), 0);
        EXPECT_TRUE(harness.logged(c.message));
    }
    // Both outcomes lead to the level select, which is up once a frame has run.
    harness.frames(1);
    EXPECT_NE(screen<Level_screen>(), nullptr);
}

// Each level has one saving row and one that must not save. The latter cover replaying a level
// already passed, as {3, 5}, and finishing one beyond the current level, as {4, 2}.
INSTANTIATE_TEST_SUITE_P(Table, LevelComplete,
                         ::testing::Values(CompleteCase{1, 1, true, ""}, CompleteCase{1, 2, false, "Else in level SCreen"},
                                           CompleteCase{2, 2, true, ""}, CompleteCase{2, 1, false, "Else Play Level 2"},
                                           CompleteCase{3, 3, true, ""},
                                           CompleteCase{3, 5, false, "Else in Baby Birth Complete"},
                                           CompleteCase{4, 4, true, ""}, CompleteCase{4, 2, false, "Else In Level 4 Done"},
                                           CompleteCase{5, 5, true, ""}, CompleteCase{5, 6, false, "Else in Level 5 Done"}),
                         [](const ::testing::TestParamInfo<CompleteCase>& i) {
                             // Gives names such as Level3WhenCurrentIs5. GoogleTest needs them
                             // unique and free of punctuation, so a repeated pair of numbers in
                             // the table would clash.
                             return "Level" + std::to_string(i.param.n) + "WhenCurrentIs" +
                                    std::to_string(i.param.current_before);
                         });

// A bare level with the common controls in a chosen variant.
class ControlsLevel : public selkora::GameLayer {
public:
    // Static because create_scene takes no arguments: a test sets the style first, and the init of
    // the next level opened reads it.
    static selkora::ControlsStyle style;
    static std::unique_ptr<eng::Scene> create_scene() { return selkora::create_scene<ControlsLevel>(); }
    bool init() override {
        read_frame();
        // The callback counts as well as plays the sound, so a test can tell whether a button went
        // through it.
        controls.setup(*this, style, [this] { ++taps; selkora::play_sound("Button.mp3"); });
        controls.make_all();
        controls.apply_sound_state();
        return true;
    }
    bool touch_began(const eng::Touch& t) override {
        controls.touch_began(t);
        // Counted after the controls have acted, so it shows that the handler still runs to its
        // end when a button has just asked for another scene.
        ++handled;
        return true;
    }
    selkora::LevelControls controls;
    int taps = 0;
    // Static so that it can still be read once the touch has released the layer.
    static int handled;
};
selkora::ControlsStyle ControlsLevel::style;
int ControlsLevel::handled = 0;

class Controls : public GameTest {};

TEST_F(Controls, FullMuteThenUnmuteWithLevelOneLogLines) {
    ControlsLevel::style = {false, true, true, {80, 760}};
    auto* l = open<ControlsLevel>();
    ASSERT_NE(l, nullptr);
    auto& audio = harness.audio();
    EXPECT_EQ(audio.music, "bg.mp3");
    EXPECT_EQ(l->controls.sound->image(), "Phase_Sound.png");
    tap(l->controls.sound);
    EXPECT_EQ(MUSIC, 0);
    EXPECT_EQ(l->controls.sound->image(), "Phase_Mute.png");
    EXPECT_EQ(audio.music_volume(), 0.0f);
    EXPECT_EQ(audio.effects_volume(), 0.0f);
    EXPECT_TRUE(harness.logged("Mute Sound"));
    tap(l->controls.sound);
    EXPECT_EQ(MUSIC, 1);
    EXPECT_EQ(audio.music_volume(), 1.0f);
    // Unmuting in this style sets the effects to 5 while the music goes to 1.
    EXPECT_EQ(audio.effects_volume(), 5.0f);
    EXPECT_TRUE(harness.logged("sound on"));
    EXPECT_EQ(l->taps, 0) << "the sound button plays no tap";
}

TEST_F(Controls, MusicMuteKeepsEffectsAndTheNextLevelBuildsMuted) {
    ControlsLevel::style = {true, false, false, {80, 760}};
    auto* l = open<ControlsLevel>();
    auto& audio = harness.audio();
    tap(l->controls.sound);
    EXPECT_EQ(MUSIC, 0);
    EXPECT_EQ(audio.effects_volume(), 1.0f);
    EXPECT_FALSE(harness.logged("Mute Sound"));
    // MUSIC is a global and stays 0 across scenes; clearing here leaves only the calls made by the
    // second build.
    audio.calls.clear();
    auto* next = open<ControlsLevel>();
    EXPECT_EQ(next->controls.sound->image(), "Phase_Mute.png");
    EXPECT_EQ(audio.calls, std::vector<std::string>{"music_volume 0"}) << "muted build neither starts nor stops music";
}

TEST_F(Controls, HomeAndLevelSwitchAfterTheRestOfTheHandler) {
    struct Case {
        bool home;
    };
    for (Case c : {Case{true}, Case{false}}) {
        ControlsLevel::style = {false, false, false, {80, 760}};
        auto* l = open<ControlsLevel>();
        ControlsLevel::handled = 0;
        harness.audio().clear();
        // Taken while l still exists, since the touch-down releases it; the same point serves for
        // lifting the finger.
        eng::Vec2 at = centre(c.home ? l->controls.home : l->controls.level);
        harness.down(at.x, at.y);  // releases l
        EXPECT_EQ(ControlsLevel::handled, 1) << "the rest of the handler ran on the old scene";
        if (c.home) EXPECT_NE(screen<HelloWorld>(), nullptr);
        else EXPECT_NE(screen<Level_screen>(), nullptr);
        // Guards front() against an empty list. Only the first effect is compared, so sounds the
        // new scene might add don't matter.
        ASSERT_FALSE(harness.audio().effects.empty());
        EXPECT_EQ(harness.audio().effects.front(), "Button.mp3");
        harness.up(at.x, at.y);
    }
}

TEST_F(Controls, PulseTurnsTheButtonsToTheUniformPulseScale) {
    ControlsLevel::style = {true, false, false, {80, 760}};
    auto* l = open<ControlsLevel>();
    harness.frames(1);
    // The pulse works on the mean of the two screen scales, not on each axis: with sx 1 and sy 0.9
    // a button would swing between 0.95 and 0.855.
    const float mean = (l->sx + l->sy) / 2;
    for (eng::Sprite* b : {l->controls.home, l->controls.level}) {
        EXPECT_FLOAT_EQ(b->scale_x(), b->scale_y()) << "uniform from the first step";
        EXPECT_LT(b->scale_x(), mean);
    }
    harness.frames(59);  // 1 s since the build
    EXPECT_NEAR(l->controls.home->scale_x(), 0.9f * mean, 1e-4);
    // One second down to 0.9 of the mean and one second back make a full cycle, so the button is
    // at its full size again here.
    harness.seconds(1);
    EXPECT_NEAR(l->controls.home->scale_x(), mean, 1e-4);
}

// Uses no fixture, so it builds its own harness and resets the globals itself; is_next would
// otherwise depend on earlier tests.
TEST(Bridge, TweetMarksTheShareAndPassesMessageAndTitle) {
    test::Harness h;
    selkora::reset_globals();
    auto rec = std::make_unique<selkora::RecordingHost>();
    // set_host takes ownership, so this plain pointer is the way to the recorded calls, and is
    // good only until the host is replaced.
    auto* r = rec.get();
    selkora::set_host(std::move(rec));
    selkora::tweet("Look at my baby", "Selkora", "shot.png");
    EXPECT_TRUE(is_next);
    EXPECT_TRUE(h.director().store().get_bool("Tweet"));
    // The share is marked in the store but not flushed by the tweet itself.
    EXPECT_EQ(h.director().store().flush_count(), 0);
    EXPECT_EQ(r->calls, std::vector<std::string>{"TwitterTweet Look at my baby | Selkora"});
    // With a null host, calls go to a default one that writes them to the log. The whole log is
    // compared below, so the recorded tweet must have logged nothing.
    selkora::set_host(nullptr);
    selkora::show_banner_ad();
    selkora::show_fullscreen_ad_am();
    selkora::show_fullscreen_ad_cb();
    selkora::host().TwitterTweet("m", "t");
    EXPECT_EQ(h.log, (std::vector<std::string>{"host: ShowBannerAd 1", "host: ShowFullscreenAdAM",
                                                "host: ShowFullscreenAdCB", "host: TwitterTweet m | t"}));
}

}  // namespace
