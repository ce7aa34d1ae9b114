#include <gtest/gtest.h>

#include <vector>

#include "engine/platform/sdl/sdl_renderer.h"
#include "engine/core/render_texture.h"
#include "game/popups/Baby_Popup.h"
#include "game/popups/Injection_popup.h"
#include "game_fixture.h"

namespace {

// The popups drawn for real, on the software renderer into an off-screen picture.
class PopupPixels : public test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        std::string err;
        renderer = eng::platform::SdlRenderer::create_headless({768, 1024}, err);
        ASSERT_NE(renderer, nullptr) << err;
        harness.director().set_renderer(renderer.get());
    }
    void TearDown() override {
        // Scenes and textures go while their renderer still exists.
        harness.director().replace_scene(eng::Scene::create());
        harness.director().apply_pending();
        harness.director().textures().clear();
        harness.director().set_renderer(nullptr);
        renderer.reset();
        GameTest::TearDown();
    }
    // Alpha of the canvas at screen point p (origin bottom left).
    int canvas_alpha(selkora::Scan_popup* p, eng::Vec2 at) {
        std::vector<uint8_t> px;
        int w = 0, h = 0;
        EXPECT_TRUE(renderer->read_pixels(p->Cover_canvas->texture(), px, w, h));
        int x = int(at.x), y = h - 1 - int(at.y);
        return px[size_t((y * w + x) * 4 + 3)];
    }
    std::unique_ptr<eng::platform::SdlRenderer> renderer;
};

TEST_F(PopupPixels, APunchClearsTheCanvasUnderTheBrushUntilTheRedraw) {
    for (bool baby : {true, false}) {
        selkora::Scan_popup* p = baby ? static_cast<selkora::Scan_popup*>(open<Baby_Popup>())
                                      : static_cast<selkora::Scan_popup*>(open<Injection_popup>());
        harness.frames(1);
        tap(p->Scan_frame);
        eng::Vec2 c = centre(p->Reveal_image);
        EXPECT_EQ(canvas_alpha(p, c), 255) << "the cover is whole before any punch";
        harness.down(c.x, c.y);
        harness.move(c.x, c.y);
        // The brush was drawn on the line from the origin, raised by 50 design units.
        const float d = std::sqrt(c.x * c.x + c.y * c.y);
        const float k = float(int(d) - 1) / d;
        eng::Vec2 hole{c.x * k, c.y * k + 50};
        EXPECT_EQ(canvas_alpha(p, hole), 0) << (baby ? "baby" : "injection");
        EXPECT_EQ(canvas_alpha(p, {hole.x + 70, hole.y}), 0) << "the brush is 160 points wide";
        EXPECT_EQ(canvas_alpha(p, {hole.x + 100, hole.y}), 255) << "and no wider";
        harness.seconds(0.1);
        EXPECT_EQ(canvas_alpha(p, hole), 255) << "drawn whole again 0.1 s after the punch";
        harness.up(c.x, c.y);
    }
}

TEST_F(PopupPixels, AMoveOutsideTheRevealBoxLeavesTheCanvasAlone) {
    auto* p = open<Baby_Popup>();
    harness.frames(1);
    tap(p->Scan_frame);
    eng::Rect r = p->Reveal_image->bounding_box();
    eng::Vec2 outside{r.min_x() - 60, r.min_y() - 60};
    ASSERT_FALSE(r.contains(outside));
    harness.down(outside.x, outside.y);
    harness.move(outside.x, outside.y + 1);
    for (eng::Vec2 at : {outside, eng::Vec2{outside.x, outside.y + 50}, centre(p->Reveal_image)})
        EXPECT_EQ(canvas_alpha(p, at), 255);
    EXPECT_EQ(p->Scan_frame->position(), (eng::Vec2{outside.x, outside.y + 1}));
}

}  // namespace
