/*
 * Reads and checks a PNG's claimed size before its pixels are decoded, and passes the decoding to
 * whichever function the platform registered. read_png_file() runs the whole chain: read, header,
 * size cap, recorded size, decode. read_png_size() stops after the cap and needs no decoder. The
 * registered pointer is the only state shared between calls.
 */
#include "engine/core/png_size.h"

#include <atomic>
#include <cstring>

#include "engine/core/file_read.h"

namespace eng {
namespace {
// Atomic: the texture cache's workers read it while pictures decode.
std::atomic<PngDecoder> g_decoder{nullptr};
}  // namespace

void set_png_decoder(PngDecoder decoder) { g_decoder.store(decoder); }

PngDecoder png_decoder() { return g_decoder.load(); }

bool decode_png_rgba(const uint8_t* data, size_t size, Image& out, std::string& error) {
    // Loaded once, so the pointer tested is the one called even if another thread changes it in
    // between.
    if (PngDecoder decode = g_decoder.load()) return decode(data, size, out, error);
    error = "no PNG decoder is registered (the platform sets one at start)";
    return false;
}

bool png_header_size(const uint8_t* b, size_t size, uint32_t& w, uint32_t& h, std::string& error) {
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // 24 bytes cover the signature (8), chunk length (4), "IHDR" (4), width (4) and height (4).
    // The size test comes first because the others read those bytes.
    if (size < 24 || std::memcmp(b, sig, 8) != 0 || std::memcmp(b + 12, "IHDR", 4) != 0) {
        error = "not a PNG";
        return false;
    }
    // PNG stores numbers high byte first: 00 00 02 80 is 640. The casts keep a high byte of 0x80
    // or more from overflowing int when shifted by 24.
    auto be32 = [&](size_t o) {
        return (uint32_t(b[o]) << 24) | (uint32_t(b[o + 1]) << 16) | (uint32_t(b[o + 2]) << 8) | uint32_t(b[o + 3]);
    };
    w = be32(16);
    h = be32(20);
    return true;
}

// The limit itself is allowed; a zero side is refused.
bool picture_size_allowed(uint32_t w, uint32_t h, uint32_t side, std::string& error) {
    if (w != 0 && h != 0 && w <= side && h <= side) return true;
    error = std::to_string(w) + "x" + std::to_string(h) + ", beyond " + std::to_string(side) + "x" +
            std::to_string(side);
    return false;
}

bool picture_size_as_built(uint32_t w, uint32_t h, uint32_t want_w, uint32_t want_h, std::string& error) {
    // want_w alone decides whether a size was recorded; when it is 0, want_h is ignored.
    if (want_w == 0 || (w == want_w && h == want_h)) return true;
    error = std::to_string(w) + "x" + std::to_string(h) + ", not the " + std::to_string(want_w) + "x" +
            std::to_string(want_h) + " it was built at";
    return false;
}

bool read_png_size(const std::string& path, int& w, int& h, std::string& error) {
    std::string head;
    FileRead r = read_file_head(path, kMaxPictureBytes, 24, head);
    if (!r.ok()) {
        error = r.why;
        return false;
    }
    uint32_t uw = 0, uh = 0;
    if (!png_header_size(reinterpret_cast<const uint8_t*>(head.data()), head.size(), uw, uh, error) ||
        !picture_size_allowed(uw, uh, kMaxPictureSide, error))
        return false;
    // Fits an int, as both sides are at most kMaxPictureSide by now. On failure the caller's w and
    // h stay untouched.
    w = int(uw);
    h = int(uh);
    return true;
}

bool read_png_file(const std::string& path, Image& out, std::string& error, uint32_t want_w, uint32_t want_h) {
    std::string bytes;
    FileRead got = read_whole_file(path, kMaxPictureBytes, bytes);
    if (!got.ok()) {
        error = got.why;
        return false;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    uint32_t w = 0, h = 0;
    // The order matters: && stops at the first failure, so the decoder never sees a refused
    // header, and `error` keeps that step's reason.
    return png_header_size(data, bytes.size(), w, h, error) &&
           picture_size_allowed(w, h, kMaxPictureSide, error) && picture_size_as_built(w, h, want_w, want_h, error) &&
           decode_png_rgba(data, bytes.size(), out, error);
}

bool read_png_size(const std::string& path, int& w, int& h) {
    std::string ignored;
    return read_png_size(path, w, h, ignored);
}

}  // namespace eng
