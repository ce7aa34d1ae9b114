// A child's two hands and slow double taps, scene by scene. Each gesture is
// played twice from a fresh game: once as one hand would, once with the
// extra finger or tap. Both must leave the same picture (every sprite's image,
// place, scale, turn and opacity), the same saved progress and the same
// requests to the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/particles.h"
#include "game/dressup/Phase_6.h"
#include "game/levels/Baby_birth.h"
#include "game/levels/Phase_1.h"
#include "game/levels/Phase_2.h"
#include "game/levels/Phase_3.h"
#include "game/levels/Phase_4.h"
#include "game/levels/Phase_5.h"
#include "game/menus/HelloWorld.h"
#include "game/menus/Level_screen.h"
#include "game/popups/scan_popup.h"
#include "game/shell/bridge.h"
#include "game/shell/globals.h"
#include "game_fixture.h"
#include "harness.h"

namespace {

constexpr int kRestingFinger = 5;

// One fresh game, headless.
class Game {
public:
    Game() { host = test::start_game(h_); }
    ~Game() { selkora::set_host(nullptr); }
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    test::Harness& h() { return h_; }
    eng::Director& director() { return h_.director(); }

    template <class T>
    T* screen() {
        return test::running_screen<T>(h_);
    }
    template <class T>
    T* open() {
        return test::open_screen<T>(h_);
    }
    // Level n from the level select as the next level to play.
    template <class T>
    T* open_level(int n) {
        Current_Level_Int = n;
        Level = n - 1;
        tap(open<Level_screen>()->Badge[n - 1]);
        return screen<T>();
    }

    static eng::Vec2 centre(const eng::Node* n) {
        eng::Rect r = n->bounding_box();
        return {r.origin.x + r.size.w / 2, r.origin.y + r.size.h / 2};
    }

    // Touches of one frame, delivered in this order.
    void queue(eng::TouchPhase phase, eng::Vec2 at, int id = 0) { director().queue_touch(phase, id, at); }
    void frame() {
        // A resting hand is never quite still.
        if (resting_) {
            ++rest_moves_;
            queue(eng::TouchPhase::Moved, rest_at_ + eng::Vec2{float(rest_moves_ % 2), float(rest_moves_ % 3 == 0)},
                  kRestingFinger);
        }
        h_.frames(1);
    }
    void frames(int n) {
        for (int k = 0; k < n; ++k) frame();
    }
    void seconds(double s) { frames(int(std::ceil(s * 60.0 - 1e-9))); }
    void down(eng::Vec2 p, int id = 0) {
        queue(eng::TouchPhase::Began, p, id);
        frame();
    }
    void move(eng::Vec2 p, int id = 0) {
        queue(eng::TouchPhase::Moved, p, id);
        frame();
    }
    void up(eng::Vec2 p, int id = 0) {
        queue(eng::TouchPhase::Ended, p, id);
        frame();
    }
    void tap(eng::Vec2 p, int id = 0) {
        down(p, id);
        up(p, id);
    }
    void tap(const eng::Node* n) { tap(centre(n)); }
    void drag(eng::Vec2 from, eng::Vec2 to, int steps = 10) {
        down(from);
        for (int i = 1; i <= steps; ++i) move(from + (to - from) * (float(i) / float(steps)));
        up(to);
    }
    // The other hand on the screen from now on, moving a pixel every frame.
    void rest(eng::Vec2 at) {
        rest_at_ = at;
        queue(eng::TouchPhase::Began, at, kRestingFinger);
        resting_ = true;
        frame();
    }

    selkora::RecordingHost* host = nullptr;

private:
    test::Harness h_;
    bool resting_ = false;
    eng::Vec2 rest_at_;
    int rest_moves_ = 0;
};

// What a run leaves behind.
struct Outcome {
    std::string scene;
    std::vector<std::string> picture;
    int get_level = 0, get_current = 0;
    bool tweet = false;
    int music = 0;
    std::vector<std::string> host_calls;
    long taps = 0;  // "Button.mp3" played
};

void describe(eng::Node* n, std::vector<std::string>& out) {
    for (eng::Node* c : n->sorted_children()) {
        if (auto* s = dynamic_cast<eng::Sprite*>(c); s && s->visible() && s->opacity() > 0) {
            char buf[256];
            std::snprintf(buf, sizeof buf, "%s at %.2f,%.2f scale %.3f,%.3f turn %.2f opacity %d z %d",
                          s->image().c_str(), double(s->position().x), double(s->position().y),
                          double(s->scale_x()), double(s->scale_y()), double(s->rotation()), int(s->opacity()),
                          s->local_z());
            out.push_back(buf);
        }
        describe(c, out);
    }
}

Outcome outcome_of(Game& g) {
    Outcome o;
    o.scene = g.director().running_scene_name();
    if (eng::Scene* s = g.h().scene()) describe(s, o.picture);
    eng::Store& store = g.director().store();
    o.get_level = store.get_int("Get_Level");
    o.get_current = store.get_int("Get_Current_Level");
    o.tweet = store.get_bool("Tweet");
    o.music = MUSIC;
    o.host_calls = g.host->calls;
    const auto& fx = g.h().audio().effects;
    o.taps = std::count(fx.begin(), fx.end(), "Button.mp3");
    return o;
}

using Script = std::function<void(Game&, bool extra)>;

Outcome play(const Script& script, bool extra) {
    Game g;
    script(g, extra);
    return outcome_of(g);
}

// The variant against its control.
void expect_same(const Outcome& one_hand, const Outcome& two) {
    EXPECT_EQ(two.scene, one_hand.scene);
    EXPECT_EQ(two.picture, one_hand.picture) << "a different picture";
    EXPECT_EQ(two.get_level, one_hand.get_level) << "different saved progress";
    EXPECT_EQ(two.get_current, one_hand.get_current);
    EXPECT_EQ(two.tweet, one_hand.tweet);
    EXPECT_EQ(two.music, one_hand.music);
    EXPECT_EQ(two.host_calls, one_hand.host_calls);
}

struct Gesture {
    const char* name;
    Script script;
    // What the control itself must show: the screen it ends on and the saved level.
    const char* scene;
    int get_level;
    bool same_taps = false;  // the extra finger or tap plays no second tap sound
};
void PrintTo(const Gesture& g, std::ostream* os) { *os << g.name; }

class Hands : public ::testing::TestWithParam<Gesture> {};

TEST_P(Hands, LeaveWhatOneHandLeaves) {
    const Gesture& c = GetParam();
    const Outcome one = play(c.script, false);
    EXPECT_EQ(one.scene, c.scene) << "the control went elsewhere";
    EXPECT_EQ(one.get_level, c.get_level);
    const Outcome two = play(c.script, true);
    expect_same(one, two);
    if (c.same_taps) {
        EXPECT_EQ(two.taps, one.taps) << "a second tap sound";
    }
}

std::string name_of(const ::testing::TestParamInfo<Gesture>& i) { return i.param.name; }

// ---------------------------------------------------------------- the levels played through

// Level 4 to its end; with `rest`, the other hand lies on the tub all along.
void play_level4(Game& g, bool rest) {
    auto* l = g.open_level<Phase_4>(4);
    ASSERT_NE(l, nullptr);
    if (rest) g.rest(l->dp(600, 330));
    else g.frame();
    auto use = [&](eng::Sprite* tool, float x, float y, eng::Vec2 finger) {
        g.drag(Game::centre(tool), l->dp(x, y) - finger);
    };
    use(l->Tool_1, 296, 706, {10, 70});
    g.seconds(6.1);
    use(l->Tool_1, 457, 702, {10, 70});
    g.seconds(7.1);
    use(l->Tool_2, 425, 443, {-10, 30});
    g.seconds(5.1);
    use(l->Tool_2, 308, 445, {-10, 30});
    g.seconds(5.1);
    use(l->Tool_2, 326, 360, {-10, 30});
    g.seconds(6.1);
    // The towel over every patch, a second on each.
    g.down(Game::centre(l->Tool_3));
    for (eng::Sprite* patch : {l->Shampoo_foam_1, l->Shampoo_foam_2, l->Foam_1, l->Foam_2, l->Foam_3}) {
        g.move(Game::centre(patch));
        g.seconds(1.1);
    }
    g.up({700, 600});
    g.seconds(1.1);
    EXPECT_EQ(l->Tool_step, 7) << "the towel step did not end";
    use(l->Tool_4, 377, 732, {0, 30});
    g.seconds(6.1);
    use(l->Tool_5, 383, 368, {0, 30});
    g.seconds(6.1);
    g.frames(1);
}

// The birth scene's four panels and the towel, with a hand resting on the
// baby where the first panel goes; the first try at that panel falls short.
void play_birth(Game& g, bool rest) {
    Current_Level_Int = 3;
    Level = 2;
    auto* b = g.open<Baby_birth>();
    ASSERT_NE(b, nullptr);
    g.seconds(1.3);
    const eng::Vec2 finger[5] = {{}, {10, 60}, {10, 60}, {10, 60}, {10, 20}};
    const eng::Vec2 target[5] = {{}, {398, 356}, {394, 206}, {391, 326}, {411, 361}};
    if (rest) g.rest(b->dp(target[1].x, target[1].y) - finger[1]);
    else g.frame();
    g.drag(Game::centre(b->panel(1)), b->dp(300, 200));
    g.seconds(1);
    EXPECT_FALSE(b->used(1)) << "the resting hand did the step";
    for (int n = 1; n <= 4; ++n) {
        g.drag(Game::centre(b->panel(n)), b->dp(target[n].x, target[n].y) - finger[n]);
        if (n == 3) {
            g.seconds(0.2);
            g.tap(b->dp(467, 250));
        }
        g.seconds(2.6);
    }
    g.tap(b->dp(384, 512));
    g.seconds(9);
}

// Level 2 up to the blood test.
void to_blood_test(Game& g, Phase_2*& l) {
    l = g.open_level<Phase_2>(2);
    ASSERT_NE(l, nullptr);
    const eng::Vec2 target[4] = {{}, {423, 483}, {459, 376}, {236, 409}};
    const eng::Vec2 finger[4] = {{}, {0, 0}, {0, 0}, {10, 60}};
    const double after[4] = {0, 3.2, 5.2, 6.1};
    for (int n = 1; n <= 3; ++n) {
        g.drag(Game::centre(l->tool(n)), l->dp(target[n].x, target[n].y) - finger[n]);
        g.seconds(after[n]);
    }
    ASSERT_NE(g.screen<selkora::Scan_popup>(), nullptr);
}

// A double tap on whatever opens a screen: the second tap `gap` frames after
// the first one's lift, where the first one was.
Script double_tap(std::function<eng::Vec2(Game&)> to, int gap) {
    return [to, gap](Game& g, bool second) {
        eng::Vec2 at = to(g);
        g.tap(at);
        if (second) {
            g.frames(gap);
            g.tap(at);
        } else {
            g.frames(gap + 2);
        }
        g.seconds(1);
    };
}

eng::Vec2 blood_test_back(Game& g) {
    Phase_2* l = nullptr;
    to_blood_test(g, l);
    auto* p = g.screen<selkora::Scan_popup>();
    return p ? Game::centre(p->Back_button) : eng::Vec2{};
}

Script back_double_tap(int gap) { return double_tap(blood_test_back, gap); }

eng::Vec2 badge(Game& g, int n) {
    Current_Level_Int = 6;
    Level = 5;
    return Game::centre(g.open<Level_screen>()->Badge[n - 1]);
}

template <class T>
eng::Vec2 level_button(Game& g, bool home) {
    T* l = g.open<T>();
    g.seconds(0.6);
    return Game::centre(home ? l->controls.home : l->controls.level);
}

// Fingers landing on buttons in one frame: the first `one_hand` of the
// points alone, or (with `extra`) all of them.
Script same_frame(std::function<std::vector<eng::Vec2>(Game&)> at, size_t one_hand = 1) {
    return [at, one_hand](Game& g, bool extra) {
        std::vector<eng::Vec2> p = at(g);
        const size_t fingers = extra ? p.size() : one_hand;
        for (size_t k = 0; k < fingers; ++k) g.queue(eng::TouchPhase::Began, p[k], int(k));
        g.frame();
        for (size_t k = 0; k < fingers; ++k) g.queue(eng::TouchPhase::Ended, p[k], int(k));
        g.frame();
        g.seconds(1);
    };
}

std::vector<eng::Vec2> around(eng::Vec2 c, int n) {
    std::vector<eng::Vec2> p;
    for (int k = 0; k < n; ++k) p.push_back(c + eng::Vec2{float(k % 3) * 3 - 3, float(k / 3) * 3});
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    TwoHands, Hands,
    ::testing::Values(
        // A tool belongs to the touch that picked it up.
        Gesture{"Level4WithAHandRestingOnTheTub", play_level4, "Level_screen", 4},
        Gesture{"BirthWithAHandRestingOnTheBaby", play_birth, "Level_screen", 3},
        Gesture{"Level2SecondFingerSlidesOntoTheTargetWhileTheFirstHoldsTheTool",
                [](Game& g, bool second) {
                    auto* l = g.open_level<Phase_2>(2);
                    ASSERT_NE(l, nullptr);
                    eng::Vec2 c = Game::centre(l->Tool_1);
                    g.down(c);
                    g.move(c + eng::Vec2{30, 60});
                    if (second) {
                        const eng::Vec2 wall{700, 950}, target = l->dp(423, 483);
                        g.down(wall, 1);
                        for (int k = 1; k <= 6; ++k) g.move(wall + (target - wall) * (float(k) / 6), 1);
                        g.up(target, 1);
                    } else {
                        g.frames(8);
                    }
                    g.move(c + eng::Vec2{40, 70});
                    g.up(c + eng::Vec2{40, 70});
                    g.seconds(4);
                    EXPECT_EQ(l->Tool_step, 1) << "the step was done by the other finger";
                },
                "Phase_2", 0},
        Gesture{"Level1HandRestingOnTheTargetWhileTheHeadphonesFallShort",
                [](Game& g, bool rest) {
                    auto* l = g.open_level<Phase_1>(1);
                    ASSERT_NE(l, nullptr);
                    const eng::Vec2 on_target = l->dp(395, 381) - eng::Vec2{0, 40};
                    if (rest) g.rest(on_target);
                    else g.frame();
                    g.drag(Game::centre(l->Tool_1), l->dp(250, 250));
                    g.seconds(1);
                    EXPECT_EQ(l->Tool_step, 1) << "the resting hand did the step";
                    g.drag(Game::centre(l->Tool_1), on_target);
                    g.seconds(7);
                    EXPECT_EQ(l->Tool_step, 2);
                },
                "Phase_1", 0},

        // A slow double tap on the blood test's back button.
        Gesture{"BackButtonTappedTwiceAtOnce", back_double_tap(0), "Phase_2", 0, true},
        Gesture{"BackButtonTappedTwice10FramesApart", back_double_tap(8), "Phase_2", 0, true},
        Gesture{"BackButtonTappedTwice0_2SecondsApart", back_double_tap(10), "Phase_2", 0, true},
        Gesture{"BackButtonTappedTwice0_4SecondsApart", back_double_tap(22), "Phase_2", 0, true},
        Gesture{"BackButtonTappedTwice0_5SecondsApart", back_double_tap(28), "Phase_2", 0, true},

        // A double tap on what opens a screen: the new screen's buttons ignore the second tap.
        Gesture{"Badge1TappedTwice", double_tap([](Game& g) { return badge(g, 1); }, 3), "Phase_1", 0},
        Gesture{"Badge2TappedTwice", double_tap([](Game& g) { return badge(g, 2); }, 3), "Phase_2", 0},
        Gesture{"Badge3TappedTwice", double_tap([](Game& g) { return badge(g, 3); }, 3), "Phase_3", 0},
        Gesture{"Badge4TappedTwice", double_tap([](Game& g) { return badge(g, 4); }, 3), "Phase_4", 0},
        Gesture{"Badge5TappedTwice", double_tap([](Game& g) { return badge(g, 5); }, 3), "Phase_5", 0},
        Gesture{"Badge6TappedTwice", double_tap([](Game& g) { return badge(g, 6); }, 1), "Phase_6", 0, true},
        Gesture{"Badge6TappedTwice0_3SecondsApart", double_tap([](Game& g) { return badge(g, 6); }, 16),
                "Phase_6", 0, true},
        Gesture{"Badge6TappedTwice0_5SecondsApart", double_tap([](Game& g) { return badge(g, 6); }, 28),
                "Phase_6", 0, true},
        Gesture{"LevelButtonTappedTwice",
                double_tap([](Game& g) { return level_button<Phase_6>(g, false); }, 12), "Level_screen", 0, true},
        Gesture{"HomeTappedTwice", double_tap([](Game& g) { return level_button<Phase_4>(g, true); }, 12),
                "HelloWorld", 0, true},

        // Several fingers on one button, or on several, in one frame.
        Gesture{"SixFingersOnSixBadges",
                same_frame([](Game& g) {
                    std::vector<eng::Vec2> p{badge(g, 4)};
                    auto* ls = g.screen<Level_screen>();
                    for (int n : {1, 2, 3, 5, 6}) p.push_back(Game::centre(ls->Badge[n - 1]));
                    return p;
                }),
                "Phase_4", 0, true},
        Gesture{"TwoFingersOnTheLevelButton",
                same_frame([](Game& g) { return around(level_button<Phase_3>(g, false), 2); }), "Level_screen", 0,
                true},
        Gesture{"ThreeFingersOnHome", same_frame([](Game& g) { return around(level_button<Phase_5>(g, true), 3); }),
                "HelloWorld", 0, true},
        Gesture{"TwoFingersOnTheSoundButton",
                same_frame([](Game& g) {
                    auto* l = g.open<Phase_1>();
                    return around(Game::centre(l->controls.sound), 2);
                }),
                "Phase_1", 0},
        Gesture{"ThreeFingersOnTheBackButton",
                same_frame([](Game& g) { return around(blood_test_back(g), 3); }),
                "Phase_2", 0, true},
        Gesture{"TwoFingersOnTheMenusSoundAndMoreButtons",
                same_frame([](Game& g) {
                    auto* m = g.open<HelloWorld>();
                    g.seconds(5);
                    const eng::Vec2 more = Game::centre(m->More_button), sound = Game::centre(m->Sound_button);
                    return std::vector<eng::Vec2>{more, sound, more + eng::Vec2{2, 2}, sound + eng::Vec2{2, 2}};
                }, 2),
                "HelloWorld", 0},
        Gesture{"TwoFingersOnTheLockedNext",
                same_frame([](Game& g) { return around(Game::centre(g.open<Phase_6>()->Next_btn), 2); }),
                "Phase_6", 0},
        Gesture{"FourFingersOnOnePanelButton",
                same_frame([](Game& g) { return around(Game::centre(g.open<Phase_6>()->Baby_toy_btn), 4); }),
                "Phase_6", 0, true}),
    name_of);

// Of several screen-changing buttons pressed in one frame, the first touch's wins.
TEST(SameFrame, TheFirstTouchsScreenChangeWins) {
    struct Case {
        bool home_first;
        const char* scene;
        const char* request;
    };
    for (Case c : {Case{true, "HelloWorld", "ShowBannerAd 1"}, Case{false, "Level_screen", "ShowFullscreenAdAM"}}) {
        Game g;
        auto* l = g.open<Phase_4>();
        eng::Vec2 home = Game::centre(l->controls.home), level = Game::centre(l->controls.level);
        g.queue(eng::TouchPhase::Began, c.home_first ? home : level, 0);
        g.queue(eng::TouchPhase::Began, c.home_first ? level : home, 1);
        g.frame();
        EXPECT_EQ(g.director().running_scene_name(), c.scene);
        EXPECT_EQ(g.host->calls, std::vector<std::string>{c.request});
        const auto& fx = g.h().audio().effects;
        EXPECT_EQ(std::count(fx.begin(), fx.end(), "Button.mp3"), 1);
    }
}

// A tool touched while the uncovered level's buttons are guarded is picked
// up all the same and follows the finger, before and after the guard ends.
TEST(SlowDoubleTap, AToolTouchedDuringTheGuardFollowsTheFinger) {
    Game g;
    g.tap(blood_test_back(g));
    auto* l = g.screen<Phase_2>();
    ASSERT_NE(l, nullptr);
    g.frames(6);  // 0.13 s after the close; tool 4 opened at 0.1 s
    ASSERT_EQ(l->Tool_step, 4);
    ASSERT_TRUE(l->buttons_guarded());
    // Along the way to the target, the whole guard long and beyond.
    const eng::Vec2 from = Game::centre(l->Tool_4), to = l->dp(463, 405), short_of = l->dp(463, 250);
    g.down(from);
    for (int k = 1; k <= 40; ++k) {
        const eng::Vec2 at = from + (short_of - from) * (float(k) / 40);
        g.move(at);
        EXPECT_EQ(l->Use_Tool_4->position(), at) << "move " << k;
    }
    EXPECT_FALSE(l->buttons_guarded());
    g.move(to);
    g.up(to);
    EXPECT_EQ(l->Drops_on, 1) << "the sonography box was not dropped";
}

}  // namespace
