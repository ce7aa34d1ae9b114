/*
 * Turns a PNG held in memory into four-channel pixels in one pass: the chunk walk gathers the size
 * and the compressed data, zlib inflates it all at once, and then each row's filter is undone from
 * the top down. That order matters, since a row is predicted from the finished row above it. Each
 * refusal sets the error text and returns before the output image is touched.
 */
#include "test_png.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace test {
namespace {

uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

int paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    // Ties go to a, then b, as the PNG format demands. With a=10, b=20, c=10, p is 20, the
    // distances are 10, 0, 10, and b wins.
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

}  // namespace

bool decode_png(const uint8_t* data, size_t size, eng::Image& out, std::string& error) {
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size < 8 || std::memcmp(data, sig, 8) != 0) {
        error = "test decoder: not a PNG";
        return false;
    }
    uint32_t w = 0, h = 0;
    int channels = 0;
    std::vector<uint8_t> packed;
    for (size_t at = 8; at + 12 <= size;) {
        const uint32_t len = be32(data + at);
        // The loop condition keeps size - at at 12 or more, so this subtraction cannot wrap,
        // whatever length the chunk claims.
        if (len > size - at - 12) break;
        const uint8_t* type = data + at + 4;
        const uint8_t* body = data + at + 8;
        if (std::memcmp(type, "IHDR", 4) == 0 && len >= 13) {
            w = be32(body);
            h = be32(body + 4);
            if (body[8] != 8 || (body[9] != 6 && body[9] != 2) || body[12] != 0) {
                error = "test decoder: only 8-bit RGBA or RGB, not interlaced";
                return false;
            }
            channels = body[9] == 6 ? 4 : 3;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // One zlib stream may be split over several IDAT chunks, so they are joined before
            // inflating.
            packed.insert(packed.end(), body, body + len);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        at += 12 + size_t(len);
    }
    if (channels == 0 || w == 0 || h == 0 || packed.empty()) {
        error = "test decoder: no header or no pixels";
        return false;
    }
    const size_t stride = size_t(w) * size_t(channels);
    // Each row has a filter byte in front: 2x1 RGBA gives a stride of 8 and 9 raw bytes.
    std::vector<uint8_t> raw((stride + 1) * h);
    uLongf raw_size = uLongf(raw.size());
    if (uncompress(raw.data(), &raw_size, packed.data(), uLong(packed.size())) != Z_OK || raw_size != raw.size()) {
        error = "test decoder: pixels do not inflate to the picture's size";
        return false;
    }
    std::vector<uint8_t> px(stride * h);
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t filter = raw[y * (stride + 1)];
        const uint8_t* in = &raw[y * (stride + 1) + 1];
        uint8_t* row = &px[y * stride];
        const uint8_t* up = y > 0 ? row - stride : nullptr;
        for (size_t i = 0; i < stride; ++i) {
            // Neighbours outside the picture count as 0.
            const int a = i >= size_t(channels) ? row[i - channels] : 0;
            const int b = up ? up[i] : 0;
            const int c = up && i >= size_t(channels) ? up[i - channels] : 0;
            int pred = 0;
            switch (filter) {
                case 0: pred = 0; break;
                case 1: pred = a; break;
                case 2: pred = b; break;
                case 3: pred = (a + b) / 2; break;
                case 4: pred = paeth(a, b, c); break;
                default: error = "test decoder: unknown row filter"; return false;
            }
            // The sum wraps at 256, as the filters need: 250 + 10 gives 4.
            row[i] = uint8_t(in[i] + pred);
        }
    }
    out.width = int(w);
    out.height = int(h);
    out.rgba.resize(size_t(w) * h * 4);
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        for (int k = 0; k < channels; ++k) out.rgba[i * 4 + k] = px[i * channels + k];
        if (channels == 3) out.rgba[i * 4 + 3] = 255;
    }
    return true;
}

}  // namespace test
