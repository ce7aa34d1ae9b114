// Nodes: bounding boxes and the hit and drop tests, the local space of
// children, z order after a reorder; and the debug log.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/node.h"
#include "harness.h"

using namespace eng;

namespace {

class Nodes : public ::testing::Test {
protected:
    void SetUp() override {
        h.director().textures().register_size("box.png", 100, 50);
        h.director().textures().register_size("dot.png", 10, 10);
        scene = h.run_scene(Scene::create());
    }
    // The 100 x 50 test picture centred on (200, 300).
    Sprite* box() {
        Sprite* s = scene->add_child(Sprite::create("box.png"));
        s->set_position(200, 300);
        return s;
    }

    test::Harness h;
    Scene* scene = nullptr;
};

void expect_rect(const Rect& r, float x, float y, float w, float hgt, float tol = 1e-3f) {
    EXPECT_NEAR(r.origin.x, x, tol);
    EXPECT_NEAR(r.origin.y, y, tol);
    EXPECT_NEAR(r.size.w, w, tol);
    EXPECT_NEAR(r.size.h, hgt, tol);
}

TEST_F(Nodes, BoundingBoxes) {
    struct Case {
        const char* name;
        std::function<void(Sprite&)> set;
        Rect want;
        bool exact_edges;  // the box's edges lie on exact points
    };
    const float d45 = 75 * std::sqrt(2.0f);  // (100 + 50) / sqrt 2
    const std::vector<Case> cases = {
        {"plain", [](Sprite&) {}, {150, 275, 100, 50}, true},
        {"scaled", [](Sprite& s) { s.set_scale(2, 0.5f); }, {100, 287.5f, 200, 25}, true},
        {"turned 90", [](Sprite& s) { s.set_rotation(90); }, {175, 250, 50, 100}, true},
        {"turned -90", [](Sprite& s) { s.set_rotation(-90); }, {175, 250, 50, 100}, true},
        {"turned 180", [](Sprite& s) { s.set_rotation(180); }, {150, 275, 100, 50}, true},
        {"turned 450", [](Sprite& s) { s.set_rotation(450); }, {175, 250, 50, 100}, true},
        {"turned 45", [](Sprite& s) { s.set_rotation(45); }, {200 - d45 / 2, 300 - d45 / 2, d45, d45}, false},
        {"scaled, then turned", [](Sprite& s) { s.set_scale(2, 1); s.set_rotation(90); }, {175, 200, 50, 200}, true},
        {"mirrored by scale", [](Sprite& s) { s.set_scale(-1, 1); }, {150, 275, 100, 50}, true},
        {"flipped", [](Sprite& s) { s.set_flipped_x(true); }, {150, 275, 100, 50}, true},
        {"hidden", [](Sprite& s) { s.set_visible(false); }, {150, 275, 100, 50}, true},
        {"transparent", [](Sprite& s) { s.set_opacity(0); }, {150, 275, 100, 50}, true},
        {"scale 0: empty, at its position", [](Sprite& s) { s.set_scale(0); }, {200, 300, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sprite* s = box();
        c.set(*s);
        const Rect r = s->bounding_box();
        expect_rect(r, c.want.origin.x, c.want.origin.y, c.want.size.w, c.want.size.h);
        if (c.exact_edges) {
            // Edges count as inside, for the hit test and the drop test alike.
            EXPECT_TRUE(r.contains({c.want.min_x(), c.want.min_y()}));
            EXPECT_TRUE(r.contains({c.want.max_x(), c.want.max_y()}));
            EXPECT_FALSE(r.contains({c.want.max_x() + 0.01f, c.want.max_y()}));
            EXPECT_FALSE(r.contains({c.want.min_x(), c.want.min_y() - 0.01f}));
            EXPECT_TRUE(r.intersects(Rect(c.want.max_x(), c.want.max_y(), 5, 5))) << "touching corners";
            EXPECT_FALSE(r.intersects(Rect(c.want.max_x() + 0.01f, c.want.min_y(), 5, 5)));
        }
        s->remove_from_parent();
    }
}

TEST_F(Nodes, ChildrenArePlacedInTheParentsUnscaledLocalSpace) {
    Sprite* parent = box();
    parent->set_scale(2);
    Node* corner = parent->add_child(std::make_unique<Node>());
    Sprite* dot = parent->add_child(Sprite::create("dot.png"));
    struct Case {
        Vec2 local, world;
    };
    // Origin at the parent's bottom-left corner; the parent's scale applies on the way out.
    for (Case c : {Case{{0, 0}, {100, 250}}, Case{{100, 50}, {300, 350}}, Case{{50, 25}, {200, 300}}}) {
        corner->set_position(c.local);
        Vec2 w = corner->node_to_world().apply({0, 0});
        EXPECT_NEAR(w.x, c.world.x, 1e-3) << c.local.x << "," << c.local.y;
        EXPECT_NEAR(w.y, c.world.y, 1e-3) << c.local.x << "," << c.local.y;
    }
    // A child's box is in its parent's local space: the parent's scale is not in it.
    expect_rect(dot->bounding_box(), -5, -5, 10, 10);

    // Turning the parent clockwise carries its bottom-left corner to the top left.
    parent->set_rotation(90);
    corner->set_position(0, 0);
    Vec2 w = corner->node_to_world().apply({0, 0});
    EXPECT_NEAR(w.x, 150, 1e-3);
    EXPECT_NEAR(w.y, 400, 1e-3);
}

TEST_F(Nodes, ZTiesDrawTheChildChangedLastOnTop) {
    auto& rec = h.record_drawing();
    Sprite* parent = box();
    std::vector<Sprite*> kids;
    for (uint8_t id = 1; id <= 4; ++id) {
        Sprite* k = parent->add_child(Sprite::create("dot.png"), id == 4 ? 1 : 0);
        k->set_position(10.0f * id, 0);
        kids.push_back(k);
    }
    // Which node a draw was: 9 for the wide parent, else the child's number from its place.
    auto order = [&] {
        rec.draws.clear();
        h.frames(1);
        std::vector<int> ids;
        for (auto& d : rec.draws)
            ids.push_back(d.bounds.size.w > 50 ? 9 : int(std::lround((d.bounds.origin.x - 145) / 10)));
        return ids;
    };
    EXPECT_EQ(order(), (std::vector<int>{9, 1, 2, 3, 4})) << "by z, then by arrival";
    kids[0]->set_local_z(0);  // same z, changed last: on top of its equals
    EXPECT_EQ(order(), (std::vector<int>{9, 2, 3, 1, 4}));
    kids[2]->set_local_z(1);  // to z 1, after the one already there
    EXPECT_EQ(order(), (std::vector<int>{9, 2, 1, 4, 3}));
    kids[1]->set_local_z(-1);  // below its parent
    EXPECT_EQ(order(), (std::vector<int>{2, 9, 1, 4, 3}));
    parent->remove_child(kids[3]);
    EXPECT_EQ(order(), (std::vector<int>{2, 9, 1, 3}));
    parent->set_visible(false);
    EXPECT_TRUE(order().empty()) << "a hidden node hides its children";
}

TEST(Log, OnePrintfStyleLinePerCallToTheChosenSink) {
    test::Harness h;
    eng::log("Width=%f  Height=%f", 12.5, 7.0);
    eng::log("Get_Level============================================%d", 3);
    const std::string longer(5000, 'x');
    eng::log("%s", longer.c_str());
    ASSERT_EQ(h.log.size(), 3u);
    EXPECT_EQ(h.log[0], "Width=12.500000  Height=7.000000");
    EXPECT_EQ(h.log[1], "Get_Level============================================3");
    EXPECT_EQ(h.log[2], longer);
    std::vector<std::string> mine;
    LogSink old = set_log_sink([&](const std::string& l) { mine.push_back(l); });
    eng::log("Lock is Close");
    set_log_sink(std::move(old));
    eng::log("back");
    EXPECT_EQ(mine, std::vector<std::string>{"Lock is Close"});
    EXPECT_EQ(h.log.back(), "back");
}

}  // namespace
