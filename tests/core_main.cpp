// The core's tests: the engine without any platform, so no SDL. Pictures
// decode through the tests' own PNG decoder, handed over as a platform would.
#include <gtest/gtest.h>

#include "test_png.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    eng::set_png_decoder(&test::decode_png);
    return RUN_ALL_TESTS();
}
