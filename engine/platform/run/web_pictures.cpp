// The first screen's pictures as the page's loading worker decoded them
// (tools/web/load_worker.js, png_rgba.js) while selkora.js started: the PNG
// decoder takes one of those when the file's bytes are the very ones the
// worker decoded, and decodes everything else itself, as before. The page has
// no threads, so nothing here waits: a picture not there yet is decoded here.
#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/platform.h"
#include "engine/platform/run/web_runner.h"

namespace eng::platform {
namespace {

PngDecoder own_decoder = nullptr;

// The page's next picture from `from` on whose PNG has `size` bytes: its
// place in the page's list, or -1.
EM_JS(int, page_picture_of_size, (size_t size, int from), {
    var loads = typeof selkoraLoads !== 'undefined' ? selkoraLoads : null;
    if (!loads || !loads.pictures) return -1;
    for (var i = from; i < loads.pictures.length; ++i)
        if (loads.pictures[i].png.byteLength === size) return i;
    return -1;
});

// That picture's PNG bytes into `dst`, to be compared with the file's.
EM_JS(void, copy_page_png, (int i, uint8_t* dst), {
    HEAPU8.set(new Uint8Array(selkoraLoads.pictures[i].png), dst);
});

// That picture taken out of the list: its size into *w and *h.
EM_JS(void, take_page_picture, (int i, int* w, int* h), {
    var p = selkoraLoads.pictures.splice(i, 1)[0];
    selkoraLoads.taken = p;
    HEAP32[w >> 2] = p.width;
    HEAP32[h >> 2] = p.height;
});

// The picture take_page_picture() took, into `dst` (width * height * 4 bytes).
EM_JS(void, copy_taken_picture, (uint8_t* dst), {
    HEAPU8.set(new Uint8Array(selkoraLoads.taken.rgba), dst);
    selkoraLoads.taken = null;
    Module.selkoraPicturesTaken = (Module.selkoraPicturesTaken || 0) + 1;
});

// Eight bytes at a time: musl's memcmp goes byte by byte.
bool same_bytes(const uint8_t* a, const uint8_t* b, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) return false;
    }
    for (; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Whether the page has a picture of exactly these bytes, taken out of its
// list if so. Compared whole here, with the file's bytes, rather than byte by
// byte in the page's script (a sixth of the first pictures' time there).
bool take_page_picture_of(const uint8_t* data, size_t size, int& w, int& h) {
    std::vector<uint8_t> theirs;
    for (int i = page_picture_of_size(size, 0); i >= 0; i = page_picture_of_size(size, i + 1)) {
        theirs.resize(size);
        copy_page_png(i, theirs.data());
        if (!same_bytes(theirs.data(), data, size)) continue;
        take_page_picture(i, &w, &h);
        return true;
    }
    return false;
}

bool page_or_own_decoder(const uint8_t* data, size_t size, Image& out, std::string& error) {
    int w = 0, h = 0;
    if (take_page_picture_of(data, size, w, h)) {
        out.width = w;
        out.height = h;
        out.rgba.resize(size_t(w) * size_t(h) * 4);
        copy_taken_picture(out.rgba.data());
        return true;
    }
    // Counted beside the taken ones, for the browser tests and benchmarks.
    EM_ASM({ Module.selkoraPicturesDecoded = (Module.selkoraPicturesDecoded || 0) + 1; });
    return own_decoder(data, size, out, error);
}

}  // namespace

void use_page_pictures() {
    if (png_decoder() == &page_or_own_decoder) return;
    own_decoder = png_decoder();
    if (own_decoder) set_png_decoder(&page_or_own_decoder);
}

void drop_page_pictures() {
    EM_ASM({
        if (typeof selkoraLoads !== 'undefined') selkoraLoads.pictures = null;
    });
}

// For the browser tests: whether `rgba` (w x h) is what the game's own
// decoder makes of the PNG: 1 when it is, 0 when not, -1 when it cannot
// decode the PNG at all.
extern "C" EMSCRIPTEN_KEEPALIVE int selkora_png_check(const uint8_t* png, size_t size, const uint8_t* rgba, int w,
                                                      int h) {
    PngDecoder decode = own_decoder ? own_decoder : png_decoder();
    Image img;
    std::string error;
    if (!decode || !decode(png, size, img, error)) return -1;
    return img.width == w && img.height == h && std::memcmp(img.rgba.data(), rgba, img.rgba.size()) == 0 ? 1 : 0;
}

}  // namespace eng::platform
#endif
