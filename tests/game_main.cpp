// The tests of the platform and of the whole game: pictures decode through
// SDL2_image as in the binary, and the screens are wired by the game's
// composition root before any test opens one.
#include <gtest/gtest.h>

#include "engine/platform/sdl/sdl_renderer.h"
#include "game/app/wiring.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    eng::platform::use_sdl_png_decoder();
    selkora::wire_screens();
    return RUN_ALL_TESTS();
}
