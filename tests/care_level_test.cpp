// What every care level and the birth scene rely on, shown on a small level
// of three tools: a step succeeds once, the open step never goes back, only
// the touch that picked a tool up carries, drops or releases it, and a touch
// taken away is a release off the target.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "game/levels/care_level.h"
#include "game_fixture.h"

namespace {

// Three tools on a tray; each drop opens the next step 1 s later, and the
// dropped step stays open until then (as in level 2), so the tool can be
// picked up again meanwhile.
class TrayLevel : public selkora::CareLevel {
public:
    static std::unique_ptr<eng::Scene> create_scene() { return selkora::create_scene<TrayLevel>(); }
    bool init() override {
        if (!eng::Layer::init()) return false;
        step_to(1);
        read_frame();
        const char* images[4] = {nullptr, "Phase2_Tool1.png", "Phase2_Tool2.png", "Phase2_Tool4.png"};
        const eng::Vec2 trays[4] = {{}, {150, 100}, {384, 100}, {600, 100}};
        const eng::Vec2 targets[4] = {{}, {200, 650}, {384, 700}, {560, 650}};
        std::vector<Tool> tools;
        for (int n = 1; n <= 3; ++n) {
            eng::Sprite* s = add_sprite(images[n], trays[n].x, trays[n].y);
            tools.push_back({n, s, s, &flags[n], trays[n], targets[n]});
        }
        Target_mark = add_sprite_scaled("CloseNormal.png", 10000, 100, 0.5, 0.5);
        Finger_mark = add_sprite_scaled("CloseNormal.png", 10000, 100, 0.5, 0.5);
        set_tools(std::move(tools));
        return true;
    }
    bool touch_began(const eng::Touch& t) override {
        for (int n = 1; n <= 3; ++n)
            if (pick_up(n, t)) ++picks[n];
        return true;
    }
    void dropped(int n) override {
        ++drops[n];
        next_ = n + 1;
        SELKORA_AFTER(1.0, _next);
    }
    void released(int n) override {
        ++releases[n];
        CareLevel::released(n);
    }
    void _next() { step_to(next_); }
    // A callback of an earlier step that comes late.
    void open(int n) { step_to(n); }
    eng::Vec2 target(int n) const { return dp(place(n).target.x, place(n).target.y); }

    std::array<bool, 4> flags{};
    std::array<int, 4> picks{}, drops{}, releases{};

private:
    int next_ = 0;
};

// What a script leaves behind in step 1 (or later, as named).
struct Outcome {
    int step;      // Tool_step after the script and 1.1 s more
    int drops;     // of tool 1
    int releases;  // of tool 1
    bool held;     // tool 1 still held at the end of the script
    enum Where { Tray, Target, Finger } where;  // tool 1 at the end of the script
};

struct Guarantee {
    const char* name;
    std::function<void(test::Harness&, TrayLevel&)> script;
    Outcome outcome;
};

void PrintTo(const Guarantee& g, std::ostream* os) { *os << g.name; }

class CareContract : public test::GameTest, public ::testing::WithParamInterface<Guarantee> {};

eng::Vec2 centre_of(const eng::Node* n) {
    eng::Rect r = n->bounding_box();
    return {r.origin.x + r.size.w / 2, r.origin.y + r.size.h / 2};
}

// The finger that holds tool 1 ends at this point, off the target.
constexpr eng::Vec2 kHeldAt{300, 400};

void carry_off_target(test::Harness& h, TrayLevel& l, int id = 0) {
    eng::Vec2 c = centre_of(l.tool(1));
    h.down(c.x, c.y, id);
    h.move(kHeldAt.x, kHeldAt.y, id);
}

TEST_P(CareContract, Holds) {
    const Guarantee& g = GetParam();
    auto* l = open<TrayLevel>();
    ASSERT_NE(l, nullptr);
    g.script(harness, *l);
    const Outcome& o = g.outcome;
    EXPECT_EQ(l->drops[1], o.drops);
    EXPECT_EQ(l->releases[1], o.releases);
    EXPECT_EQ(l->held_by(1, 0), o.held) << "held by the touch that picked it up";
    EXPECT_FALSE(l->held_by(1, 1)) << "never by another touch";
    switch (o.where) {
    case Outcome::Tray: EXPECT_EQ(l->tool(1)->position(), l->dp(150, 100)); break;
    case Outcome::Target: EXPECT_EQ(l->tool(1)->position(), l->target(1)); break;
    case Outcome::Finger: EXPECT_EQ(l->tool(1)->position(), kHeldAt); break;
    }
    harness.seconds(1.1);
    EXPECT_EQ(l->Tool_step, o.step);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CareContract,
    ::testing::Values(
        Guarantee{"DragOntoTheTarget",
                  [](test::Harness& h, TrayLevel& l) { h.drag(centre_of(l.tool(1)), l.target(1)); },
                  {2, 1, 0, false, Outcome::Target}},
        // One success per step: the step stays open after its drop, the tool can be lifted again.
        Guarantee{"DroppedTwiceBeforeTheNextStepOpens",
                  [](test::Harness& h, TrayLevel& l) {
                      h.drag(centre_of(l.tool(1)), l.target(1));
                      h.drag(centre_of(l.tool(1)), l.target(1) + eng::Vec2{2, -3});
                  },
                  {2, 1, 0, false, Outcome::Target}},
        Guarantee{"WiggledOnTheTargetAfterTheDrop",
                  [](test::Harness& h, TrayLevel& l) {
                      eng::Vec2 c = centre_of(l.tool(1)), t = l.target(1);
                      h.down(c.x, c.y);
                      for (int k = 0; k < 4; ++k) h.move(t.x + float(k % 2), t.y);
                      h.up(t.x, t.y);
                  },
                  {2, 1, 0, false, Outcome::Target}},
        Guarantee{"LiftedOffTheTarget",
                  [](test::Harness& h, TrayLevel& l) {
                      carry_off_target(h, l);
                      h.up(kHeldAt.x, kHeldAt.y);
                  },
                  {1, 0, 1, false, Outcome::Tray}},
        // Cancel = release off target, also when the cancelled move lay on the target.
        Guarantee{"TakenAwayOnTheWay",
                  [](test::Harness& h, TrayLevel& l) {
                      carry_off_target(h, l);
                      h.cancel(kHeldAt.x, kHeldAt.y);
                  },
                  {1, 0, 1, false, Outcome::Tray}},
        Guarantee{"HeldWhileASecondFingerSlidesOntoTheTarget",
                  [](test::Harness& h, TrayLevel& l) {
                      carry_off_target(h, l);
                      h.down(700, 900, 1);
                      for (int k = 1; k <= 5; ++k)
                          h.move(700 + (l.target(1).x - 700) * float(k) / 5, 900 + (l.target(1).y - 900) * float(k) / 5, 1);
                      h.up(l.target(1).x, l.target(1).y, 1);
                  },
                  {1, 0, 0, true, Outcome::Finger}},
        Guarantee{"HeldWhileARestingFingerMovesAPixel",
                  [](test::Harness& h, TrayLevel& l) {
                      h.down(700, 500, 1);
                      carry_off_target(h, l);
                      h.move(701, 500, 1);
                      h.move(701, 501, 1);
                  },
                  {1, 0, 0, true, Outcome::Finger}},
        Guarantee{"HeldWhileASecondFingerTapsTheSameTool",
                  [](test::Harness& h, TrayLevel& l) {
                      carry_off_target(h, l);
                      h.down(kHeldAt.x, kHeldAt.y, 1);
                      h.move(l.target(1).x, l.target(1).y, 1);
                      h.up(l.target(1).x, l.target(1).y, 1);
                  },
                  {1, 0, 0, true, Outcome::Finger}},
        Guarantee{"HeldWhileAnotherTouchIsTakenAway",
                  [](test::Harness& h, TrayLevel& l) {
                      h.down(700, 500, 1);
                      carry_off_target(h, l);
                      h.cancel(700, 500, 1);
                  },
                  {1, 0, 0, true, Outcome::Finger}},
        // The next step's tool, and the earlier step's callback coming late.
        Guarantee{"ALaterStepsToolIsDead",
                  [](test::Harness& h, TrayLevel& l) { h.drag(centre_of(l.tool(2)), l.target(2)); },
                  {1, 0, 0, false, Outcome::Tray}},
        Guarantee{"ALateCallbackNeverOpensAnEarlierStep",
                  [](test::Harness& h, TrayLevel& l) {
                      l.open(3);
                      l.open(2);
                      h.frames(1);
                  },
                  {3, 0, 0, false, Outcome::Tray}}),
    [](const ::testing::TestParamInfo<Guarantee>& i) { return std::string(i.param.name); });

}  // namespace
