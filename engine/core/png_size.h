#pragma once
#include <string>

namespace eng {
// Width and height from a PNG file's header, without decoding it; false if
// the file is missing or not a PNG.
bool read_png_size(const std::string& path, int& w, int& h);
}  // namespace eng
