#pragma once
// The core's tests run without any platform, so without SDL2_image: this is
// their PNG decoder, registered by their main. It reads what the game and
// the fixtures are made of (8-bit RGBA or RGB, not interlaced) and refuses
// the rest with a reason.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/platform.h"

namespace test {

bool decode_png(const uint8_t* data, size_t size, eng::Image& out, std::string& error);

}  // namespace test
