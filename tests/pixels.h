#pragma once
// Pixels for the drawing tests.
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace test {

// Random ARGB, with a quarter of the pixels fully transparent and a quarter
// opaque, in runs, as pictures have them; all opaque when asked.
inline std::vector<uint32_t> random_pixels(size_t n, std::mt19937& rng, bool opaque) {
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

}  // namespace test
