// The window's picture of a frame: where it sits, and that sending only the
// part of it that changed leaves the window as showing all of it would.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/platform/sdl/frame_scale.h"

namespace {

using eng::platform::FrameRect;
using eng::platform::FrameScaler;
using eng::platform::PixelLayout;

TEST(FrameScale, TheFrameFillsTheWindowsWidthOrHeightCentred) {
    struct Case {
        int ww, wh;
        FrameRect want;
    };
    const Case cases[] = {
        {768, 1024, {0, 0, 768, 1024}},   // one to one
        {691, 922, {0, 0, 691, 921}},     // 0.9, the height rounded down
        {900, 1200, {0, 0, 900, 1200}},   // 1.17
        {1000, 1024, {116, 0, 768, 1024}},  // wider: bars left and right
        {768, 1200, {0, 88, 768, 1024}},  // taller: bars above and below
    };
    for (const Case& c : cases) {
        const FrameRect r = eng::platform::letterbox(768, 1024, c.ww, c.wh);
        EXPECT_EQ(r.x, c.want.x) << c.ww << "x" << c.wh;
        EXPECT_EQ(r.y, c.want.y) << c.ww << "x" << c.wh;
        EXPECT_EQ(r.w, c.want.w) << c.ww << "x" << c.wh;
        EXPECT_EQ(r.h, c.want.h) << c.ww << "x" << c.wh;
    }
}

TEST(FrameScale, ShowingWhatChangedGivesTheWindowOfShowingAll) {
    struct Case {
        int ww, wh;
        PixelLayout layout;
    };
    const PixelLayout xrgb{16, 8, 0, 0}, abgr{0, 8, 16, 0xff000000u};
    const Case cases[] = {{64, 80, xrgb}, {57, 73, xrgb}, {77, 96, abgr}, {90, 80, xrgb}, {64, 100, abgr}};
    const int fw = 64, fh = 80;
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ww << "x" << c.wh);
        std::vector<uint32_t> frame(size_t(fw) * fh);
        for (auto& p : frame) p = rng() | 0xff000000u;
        FrameScaler part, whole;
        std::vector<uint32_t> win(size_t(c.ww) * size_t(c.wh), 0), want = win;
        part.show(frame.data(), fw, fh, fw * 4, win.data(), c.ww, c.wh, c.ww * 4, c.layout, 0x102030);
        // A box of the frame changes; one window is sent that box, the other all.
        const FrameRect box{13, 21, 9, 17};
        for (int y = box.y; y < box.y + box.h; ++y)
            for (int x = box.x; x < box.x + box.w; ++x) frame[size_t(y * fw + x)] = rng() | 0xff000000u;
        const FrameRect sent =
            part.show(frame.data(), fw, fh, fw * 4, win.data(), c.ww, c.wh, c.ww * 4, c.layout, 0x102030, &box);
        whole.show(frame.data(), fw, fh, fw * 4, want.data(), c.ww, c.wh, c.ww * 4, c.layout, 0x102030);
        int wrong = 0, outside = 0;
        for (int y = 0; y < c.wh; ++y)
            for (int x = 0; x < c.ww; ++x) {
                const size_t i = size_t(y * c.ww + x);
                wrong += win[i] != want[i];
                // What changed lies inside what was sent.
                const bool in = x >= sent.x && x < sent.x + sent.w && y >= sent.y && y < sent.y + sent.h;
                outside += !in && win[i] != want[i];
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(outside, 0);
        EXPECT_GT(sent.w, 0);
        EXPECT_LT(sent.w * sent.h, c.ww * c.wh / 4);  // only about the box
    }
}

}  // namespace
