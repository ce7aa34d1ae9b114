#include "engine/core/png_size.h"

#include <cstdio>
#include <cstring>

namespace eng {

bool read_png_size(const std::string& path, int& w, int& h) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    unsigned char b[24];
    size_t n = std::fread(b, 1, sizeof b, f);
    std::fclose(f);
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (n < sizeof b || std::memcmp(b, sig, 8) != 0 || std::memcmp(b + 12, "IHDR", 4) != 0) return false;
    auto be32 = [&](int o) {
        return (unsigned(b[o]) << 24) | (unsigned(b[o + 1]) << 16) | (unsigned(b[o + 2]) << 8) | unsigned(b[o + 3]);
    };
    unsigned uw = be32(16), uh = be32(20);
    if (uw == 0 || uh == 0 || uw > 1u << 16 || uh > 1u << 16) return false;
    w = int(uw);
    h = int(uh);
    return true;
}

}  // namespace eng
