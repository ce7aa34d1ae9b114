#pragma once
// A headless run of the game: fresh globals, a recording host, the built
// assets for picture sizes, and helpers to find the running screen.
#include <gtest/gtest.h>

#include <memory>

#include "game/menus/Level_screen.h"
#include "game/shell/bridge.h"
#include "game/shell/globals.h"
#include "harness.h"

namespace test {

// A fresh game on `h`: the globals reset, a recording host (returned; the
// game owns it until set_host(nullptr)), the built assets for picture sizes.
inline selkora::RecordingHost* start_game(Harness& h) {
    selkora::reset_globals();
    auto host = std::make_unique<selkora::RecordingHost>();
    selkora::RecordingHost* got = host.get();
    selkora::set_host(std::move(host));
    h.director().textures().set_root(SELKORA_ASSET_DIR);
    return got;
}

// The running screen's layer, if it is a T.
template <class T>
T* running_screen(Harness& h) {
    eng::Scene* s = h.scene();
    if (!s || s->children().empty()) return nullptr;
    return dynamic_cast<T*>(s->children().front().get());
}

// Opens a screen as the running one, as the game would.
template <class T>
T* open_screen(Harness& h) {
    h.director().replace_scene(T::create_scene());
    h.director().apply_pending();
    return running_screen<T>(h);
}

class GameTest : public ::testing::Test {
protected:
    void SetUp() override { host = start_game(harness); }
    void TearDown() override { selkora::set_host(nullptr); }

    // The running screen's layer, if it is a T.
    template <class T>
    T* screen() {
        return running_screen<T>(harness);
    }
    // Opens a screen as the running one, as the game would.
    template <class T>
    T* open() {
        return open_screen<T>(harness);
    }
    // Level n opened from the level select as the next level to play.
    template <class T>
    T* open_as_next_level(int n) {
        Current_Level_Int = n;
        Level = n - 1;
        auto* ls = open<Level_screen>();
        tap(ls->Badge[n - 1]);
        return screen<T>();
    }
    // Centre of a node's box.
    static eng::Vec2 centre(const eng::Node* n) {
        eng::Rect r = n->bounding_box();
        return {r.origin.x + r.size.w / 2, r.origin.y + r.size.h / 2};
    }
    void tap(const eng::Node* n) {
        eng::Vec2 c = centre(n);
        harness.tap(c.x, c.y);
    }

    Harness harness;
    selkora::RecordingHost* host = nullptr;
};

}  // namespace test
