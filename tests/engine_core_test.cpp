#include <gtest/gtest.h>

#include "engine/action.h"
#include "engine/director.h"
#include "engine/node.h"
#include "harness.h"

using namespace eng;

TEST(Smoke, Builds) {
    test::Harness h;
    auto s = Scene::create();
    h.director().run_with_scene(std::move(s));
    h.frames(1);
    EXPECT_NE(h.scene(), nullptr);
}
