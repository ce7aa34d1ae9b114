// The game plays the same at any visible size. Each replay is played from a
// fresh game at the design size and at other sizes, its touches (view points
// of 768 x 1024) moved to the other size by x W/768 and y H/1024, as
// tools/bench/frame_times.py --size moves them for the binary. Every run must
// save the same keys, log the same lines and ask the host the same things,
// and at each of the replay's screenshots the running screen must hold the
// same sprites and effects in the same design places and design scales.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/core/particles.h"
#include "engine/core/render_texture.h"
#include "engine/platform/run/replay.h"
#include "game/shell/app_delegate.h"
#include "game/shell/bridge.h"
#include "game/shell/game_layer.h"
#include "game_fixture.h"
#include "harness.h"

namespace {

using eng::platform::ReplayCommand;

// One node of the running screen, its place and scale in design terms: the
// layer's own children divided by the screen's (sx, sy); their children
// (already scaled by their parents) as they stand. A canvas is made at the
// screen's size and drawn unscaled: its size is divided instead. Effects keep
// their own size at every screen size.
struct Seen {
    std::string what;  // image or effect file, and the path of indices down to it
    std::string image;
    float x = 0, y = 0, scale_x = 0, scale_y = 0, w = 0, h = 0, turn = 0;
    bool visible = false;
    int opacity = 0;
    size_t particles = 0;
};

// Everything a run leaves to compare.
struct Played {
    std::map<std::string, std::string> store;
    std::vector<std::string> log;  // without the touch-end lines, which give screen points
    std::vector<std::string> host_calls;
    std::vector<std::vector<Seen>> screens;  // at each screenshot
};

void look(eng::Node* n, const std::string& path, float kx, float ky, std::vector<Seen>& out) {
    int i = 0;
    for (eng::Node* c : n->sorted_children()) {
        Seen s;
        s.what = path + "/" + std::to_string(i++);
        if (auto* sprite = dynamic_cast<eng::Sprite*>(c)) {
            s.image = sprite->image();
            s.what += " " + s.image;
        }
        // An effect is placed in design points but drawn at its own size.
        const bool effect = dynamic_cast<eng::ParticleSystem*>(c) != nullptr;
        if (effect) {
            auto* p = static_cast<eng::ParticleSystem*>(c);
            s.what += " " + p->file();
            s.particles = p->particle_count();
        }
        s.x = c->position().x / kx;
        s.y = c->position().y / ky;
        const bool canvas = dynamic_cast<eng::RenderTexture*>(c) != nullptr;
        s.scale_x = c->scale_x() / (canvas || effect ? 1 : kx);
        s.scale_y = c->scale_y() / (canvas || effect ? 1 : ky);
        s.w = c->content_size().w / (canvas ? kx : 1);
        s.h = c->content_size().h / (canvas ? ky : 1);
        s.turn = c->rotation();
        s.visible = c->visible();
        s.opacity = c->opacity();
        out.push_back(s);
        // A canvas's own picture is the screen's pixels.
        if (!canvas) look(c, s.what, 1, 1, out);
    }
}

std::vector<Seen> look_at_screen(test::Harness& h) {
    std::vector<Seen> out;
    eng::Scene* scene = h.scene();
    auto* layer = scene && !scene->children().empty()
                      ? dynamic_cast<selkora::GameLayer*>(scene->children().front().get())
                      : nullptr;
    if (!layer) return out;
    look(layer, typeid(*layer).name(), layer->sx, layer->sy, out);
    return out;
}

Played play_at(const eng::platform::Replay& script, eng::Size size) {
    Played run;
    test::Harness h(size);
    selkora::RecordingHost* host = test::start_game(h);
    selkora::AppDelegate app;
    app.did_finish_launching();
    h.director().apply_pending();
    const float kx = size.w / selkora::kDesignW, ky = size.h / selkora::kDesignH;
    for (const ReplayCommand& c : script.commands) {
        switch (c.kind) {
        case ReplayCommand::Kind::Frames: h.frames(int(c.frames)); break;
        case ReplayCommand::Kind::Touch: h.director().queue_touch(c.phase, c.id, {c.at.x * kx, c.at.y * ky}); break;
        case ReplayCommand::Kind::Background: app.did_enter_background(); break;
        case ReplayCommand::Kind::Foreground: app.will_enter_foreground(); break;
        case ReplayCommand::Kind::Screenshot: run.screens.push_back(look_at_screen(h)); break;
        }
    }
    run.store = h.director().store().dump();
    for (const std::string& l : h.log)
        if (l.rfind("Width", 0) != 0) run.log.push_back(l);
    run.host_calls = host->calls;
    selkora::set_host(nullptr);
    return run;
}

std::string describe(const Seen& s) {
    std::ostringstream o;
    o << s.what << " at " << s.x << "," << s.y << " scale " << s.scale_x << "," << s.scale_y << " size " << s.w << "," << s.h << " turn " << s.turn
      << (s.visible ? " shown" : " hidden") << " opacity " << s.opacity << " particles " << s.particles;
    return o.str();
}

// The buttons the button pulse runs on. It scales them uniformly, to the mean
// of sx and sy, so where the two differ they lose the screen's stretch while
// they pulse (and on the way to it): their scales are not compared there.
bool pulsing_button(const Seen& s) {
    for (const char* b : {"home.png", "level.png", "play.png", "Corner_icon_restart.png"})
        if (s.image == b) return true;
    return false;
}

// The same within float rounding: places to a hundredth of a design point.
bool same(const Seen& a, const Seen& b, bool same_aspect) {
    auto near = [](float p, float q, float tol) { return std::fabs(p - q) <= tol; };
    const bool scales = (!same_aspect && pulsing_button(a)) ||
                        (near(a.scale_x, b.scale_x, 1e-4f) && near(a.scale_y, b.scale_y, 1e-4f));
    return a.what == b.what && near(a.x, b.x, 0.01f) && near(a.y, b.y, 0.01f) && scales && near(a.w, b.w, 0.01f) &&
           near(a.h, b.h, 0.01f) && near(a.turn, b.turn, 1e-3f) && a.visible == b.visible &&
           a.opacity == b.opacity && a.particles == b.particles;
}

struct Case {
    const char* replay;
    int get_level;  // what it saves at the design size: it played its levels through
};

void PrintTo(const Case& c, std::ostream* o) { *o << c.replay; }

class AnySize : public ::testing::TestWithParam<Case> {};

TEST_P(AnySize, PlaysAsAtTheDesignSize) {
    const Case c = GetParam();
    const std::string file = std::string(SELKORA_TEST_DATA_DIR) + "/" + c.replay + ".replay";
    eng::platform::Replay script;
    std::string err;
    ASSERT_TRUE(eng::platform::load_replay(file, script, err)) << err;

    const Played design = play_at(script, {768, 1024});
    ASSERT_EQ(design.store.count("Get_Level"), 1u);
    ASSERT_EQ(design.store.at("Get_Level"), std::to_string(c.get_level));

    // Twice the design size (a tablet's points), smaller by a fraction (0.78125),
    // and a shorter screen of the same width, where sx != sy.
    for (eng::Size size : {eng::Size{1536, 2048}, eng::Size{600, 800}, eng::Size{768, 900}}) {
        SCOPED_TRACE(std::to_string(int(size.w)) + "x" + std::to_string(int(size.h)));
        const bool same_aspect = size.w * selkora::kDesignH == size.h * selkora::kDesignW;
        const Played other = play_at(script, size);
        EXPECT_EQ(other.store, design.store);
        EXPECT_EQ(other.host_calls, design.host_calls);
        // The first line that differs says where the play went another way.
        for (size_t i = 0; i < std::max(design.log.size(), other.log.size()); ++i) {
            const std::string want = i < design.log.size() ? design.log[i] : "(no more lines)";
            const std::string got = i < other.log.size() ? other.log[i] : "(no more lines)";
            if (want != got) {
                ADD_FAILURE() << "log line " << i << ": \"" << got << "\", at the design size \"" << want << "\"";
                break;
            }
        }
        ASSERT_EQ(other.screens.size(), design.screens.size());
        for (size_t n = 0; n < design.screens.size(); ++n) {
            const auto& want = design.screens[n];
            const auto& got = other.screens[n];
            ASSERT_EQ(got.size(), want.size()) << "nodes on screen at screenshot " << n;
            for (size_t k = 0; k < want.size(); ++k) {
                if (same(got[k], want[k], same_aspect)) continue;
                ADD_FAILURE() << "screenshot " << n << ": " << describe(got[k]) << "\n  at the design size: "
                              << describe(want[k]);
                break;
            }
        }
    }
}

// Each level's replay and the child's and the taps-only ones.
const Case kCases[] = {
    {"level1", 1},       {"level2", 2},       {"level3", 3},       {"level4", 4},
    {"level5", 5},       {"level6", 5},       {"child_level2", 2}, {"child_level3", 3},
    {"child_level4", 4}, {"child_level5", 5}, {"child_level6", 5}, {"taps_whole_game", 5},
};

INSTANTIATE_TEST_SUITE_P(Replays, AnySize, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.replay); });

}  // namespace
