// Our four-at-a-time blend must give exactly the pixels SDL's own blit gives:
// the screenshots and reference pictures depend on it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/platform/pixel_blend.h"

namespace {

// Random ARGB, with a quarter of the pixels fully transparent and a quarter
// opaque, in runs, as pictures have them.
std::vector<uint32_t> random_pixels(size_t n, std::mt19937& rng, bool opaque) {
    std::vector<uint32_t> px(n);
    for (size_t i = 0; i < n; ++i) {
        uint32_t v = rng();
        if (opaque) v |= 0xff000000u;
        else if ((i / 3) % 4 == 0) v &= 0x00ffffffu;
        else if ((i / 5) % 4 == 1) v |= 0xff000000u;
        px[i] = v;
    }
    return px;
}

TEST(PixelBlend, MatchesSdlsBlitForEveryWidthAndOffset) {
    struct Case {
        int w, h, src_skip, dst_skip;  // skips: pixels before each row's first, to unalign
    };
    const Case cases[] = {{1, 1, 0, 0}, {3, 2, 1, 0}, {4, 4, 0, 3}, {5, 3, 2, 1}, {17, 5, 3, 2}, {768, 4, 0, 0}};
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << " skips " << c.src_skip << ", " << c.dst_skip);
        const int sw = c.w + c.src_skip, dw = c.w + c.dst_skip;
        std::vector<uint32_t> src = random_pixels(size_t(sw) * size_t(c.h), rng, false);
        // The screen is opaque, and after a blend a little less: both kinds of destination.
        std::vector<uint32_t> dst = random_pixels(size_t(dw) * size_t(c.h), rng, true);
        for (size_t i = 0; i < dst.size(); i += 2) dst[i] = (dst[i] & 0x00ffffffu) | 0xfd000000u;
        std::vector<uint32_t> want = dst;

        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(src.data(), sw, c.h, 32, sw * 4, SDL_PIXELFORMAT_ARGB8888);
        SDL_Surface* d = SDL_CreateRGBSurfaceWithFormatFrom(want.data(), dw, c.h, 32, dw * 4, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_TRUE(s && d) << SDL_GetError();
        SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
        SDL_Rect from{c.src_skip, 0, c.w, c.h}, to{c.dst_skip, 0, c.w, c.h};
        ASSERT_EQ(SDL_BlitSurface(s, &from, d, &to), 0) << SDL_GetError();
        SDL_FreeSurface(s);
        SDL_FreeSurface(d);

        eng::platform::blend_argb(src.data() + c.src_skip, sw * 4, dst.data() + c.dst_skip, dw * 4, c.w, c.h);
        int wrong = 0;
        for (size_t i = 0; i < dst.size(); ++i)
            if (dst[i] != want[i] && wrong++ < 3)
                ADD_FAILURE() << "pixel " << i << ": " << std::hex << dst[i] << ", SDL gives " << want[i];
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
