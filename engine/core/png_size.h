#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/platform.h"

namespace eng {

// No picture of the game is larger; a header claiming more is refused before
// anything is decoded (a tiny file can claim gigabytes of pixels).
constexpr uint32_t kMaxPictureSide = 4096;

// Width and height from the first bytes of a PNG (signature and IHDR), without
// decoding; false with `error` when they are not a PNG header.
bool png_header_size(const uint8_t* data, size_t size, uint32_t& w, uint32_t& h, std::string& error);

// The same for a file, read through the file service and limited to
// kMaxPictureSide each way; false with `error` when the file is missing, not a
// PNG or too large.
bool read_png_size(const std::string& path, int& w, int& h, std::string& error);
bool read_png_size(const std::string& path, int& w, int& h);

// Whether a picture of w x h may be decoded; else `error` says why.
bool picture_size_allowed(uint32_t w, uint32_t h, uint32_t side, std::string& error);

// A picture file decoded to straight-alpha RGBA: read whole through the file
// service, its header's size allowed before anything is decoded (a few bytes
// can claim gigabytes), then decoded by the platform.
// A picture whose size was recorded when it was built (want_w x want_h, 0
// when not recorded) is refused unless its header says that size: a damaged
// install could otherwise cost every picture up to the 4096x4096 cap.
bool read_png_file(const std::string& path, Image& out, std::string& error, uint32_t want_w = 0,
                   uint32_t want_h = 0);
// Whether a header's w x h is the recorded size; else `error` says why.
bool picture_size_as_built(uint32_t w, uint32_t h, uint32_t want_w, uint32_t want_h, std::string& error);

}  // namespace eng
