// The first screen's pictures as the page's loading worker decoded them
// (tools/web/load_worker.js, png_rgba.js) while selkora.js started: the PNG
// decoder takes one of those when the file's bytes are the very ones the
// worker decoded, and decodes everything else itself, as before. The page has
// no threads, so nothing here waits: a picture not there yet is decoded here.
#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <cstring>

#include "engine/core/platform.h"
#include "engine/platform/run/web_runner.h"

namespace eng::platform {
namespace {

PngDecoder own_decoder = nullptr;

// The page's picture of exactly these bytes, taken out of its list: its size
// in *w and *h and 1, or 0 when it has none.
EM_JS(int, take_page_picture, (const uint8_t* data, size_t size, int* w, int* h), {
    var loads = typeof selkoraLoads !== 'undefined' ? selkoraLoads : null;
    if (!loads || !loads.pictures) return 0;
    var bytes = HEAPU8.subarray(data, data + size);
    for (var i = 0; i < loads.pictures.length; ++i) {
        var p = loads.pictures[i];
        if (p.png.byteLength !== size) continue;
        // Word by word where both are aligned (the worker's copy always is).
        var k = 0;
        if (data % 4 === 0) {
            var words = size >> 2, ours = new Int32Array(p.png, 0, words), theirs = HEAP32.subarray(data >> 2, (data >> 2) + words);
            while (k < words && ours[k] === theirs[k]) ++k;
            if (k !== words) continue;
            k = words * 4;
        }
        var png = new Uint8Array(p.png);
        while (k < size && png[k] === bytes[k]) ++k;
        if (k !== size) continue;
        loads.pictures.splice(i, 1);
        loads.taken = p;
        HEAP32[w >> 2] = p.width;
        HEAP32[h >> 2] = p.height;
        return 1;
    }
    return 0;
});

// The picture take_page_picture() found, into `dst` (width * height * 4 bytes).
EM_JS(void, copy_taken_picture, (uint8_t* dst), {
    HEAPU8.set(new Uint8Array(selkoraLoads.taken.rgba), dst);
    selkoraLoads.taken = null;
    Module.selkoraPicturesTaken = (Module.selkoraPicturesTaken || 0) + 1;
});

bool page_or_own_decoder(const uint8_t* data, size_t size, Image& out, std::string& error) {
    int w = 0, h = 0;
    if (take_page_picture(data, size, &w, &h)) {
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
