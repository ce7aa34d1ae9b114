// Cuts the transparent border off a picture for the asset build.
//
//   selkora_trim IN.png OUT.png ROW.tsv NAME GROUP
//
// OUT.png keeps every pixel with any alpha plus one transparent pixel around
// them (where the picture has room), so filtered edges look as before; a
// small picture, or one that would keep most of its pixels, stays whole. ROW.tsv
// gets one line: NAME, GROUP, the full width and height, the left and top
// of OUT.png inside the full picture, and OUT.png's own width and height (the
// game refuses a picture file of any other size). A picture with nothing visible becomes
// a single transparent pixel. Without a GPU, every transparent pixel drawn is
// time lost, and most of the game's layers are full-screen with a small patch.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

constexpr long kSmallPicture = 256 * 256;  // pixels

struct Box {
    int x0, y0, x1, y1;  // x1, y1 one past the last
};

// The box of pixels with any alpha; empty (x1 <= x0) when there are none.
Box visible_box(const SDL_Surface* s) {
    Box b{s->w, s->h, 0, 0};
    for (int y = 0; y < s->h; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch);
        int first = -1, last = -1;
        for (int x = 0; x < s->w; ++x)
            if (row[size_t(x) * 4 + 3]) {
                if (first < 0) first = x;
                last = x;
            }
        if (first < 0) continue;
        b.x0 = std::min(b.x0, first);
        b.x1 = std::max(b.x1, last + 1);
        b.y0 = std::min(b.y0, y);
        b.y1 = y + 1;
    }
    return b;
}

int fail(const char* what, const char* file) {
    std::fprintf(stderr, "selkora_trim: %s %s: %s\n", what, file, SDL_GetError());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: selkora_trim IN.png OUT.png ROW.tsv NAME GROUP\n");
        return 2;
    }
    SDL_Surface* raw = IMG_Load(argv[1]);
    if (!raw) return fail("cannot read", argv[1]);
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    if (!s) return fail("cannot convert", argv[1]);
    Box b = visible_box(s);
    const bool empty = b.x1 <= b.x0;
    if (empty) {
        b = {0, 0, 1, 1};
    } else {
        b.x0 = std::max(0, b.x0 - 1);
        b.y0 = std::max(0, b.y0 - 1);
        b.x1 = std::min(s->w, b.x1 + 1);
        b.y1 = std::min(s->h, b.y1 + 1);
        // Small pictures (particles, buttons) are drawn scaled and turned, where
        // a cut changes how the edge texels are sampled; cutting them saves little.
        const long full = long(s->w) * s->h, kept = long(b.x1 - b.x0) * (b.y1 - b.y0);
        if (full < kSmallPicture || kept * 4 > full * 3) b = {0, 0, s->w, s->h};
    }
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, b.x1 - b.x0, b.y1 - b.y0, 32, SDL_PIXELFORMAT_RGBA32);
    if (!out) return fail("cannot make the trimmed picture of", argv[1]);
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    if (empty) {
        SDL_FillRect(out, nullptr, 0);
    } else {
        SDL_Rect from{b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0};
        if (SDL_BlitSurface(s, &from, out, nullptr) != 0) return fail("cannot copy", argv[1]);
    }
    if (IMG_SavePNG(out, argv[2]) != 0) return fail("cannot write", argv[2]);
    std::FILE* f = std::fopen(argv[3], "w");
    if (!f) {
        std::fprintf(stderr, "selkora_trim: cannot write %s\n", argv[3]);
        return 1;
    }
    std::fprintf(f, "%s\t%s\t%d\t%d\t%d\t%d\t%d\t%d\n", argv[4], argv[5], s->w, s->h, b.x0, b.y0, out->w, out->h);
    const bool ok = std::fclose(f) == 0;
    SDL_FreeSurface(out);
    SDL_FreeSurface(s);
    return ok ? 0 : 1;
}
