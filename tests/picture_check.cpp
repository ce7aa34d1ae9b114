// Whole-picture checks of the replays' screenshots.
//
//   selkora_picture_check compare REFERENCES SHOTS
//       every SHOTS/NAME.png that has a REFERENCES/NAME.png is shrunk to the
//       reference's size and compared with it; exit 1 if any differs.
//   selkora_picture_check refresh REFERENCES SHOTS [NAME.png...]
//       writes the shrunk screenshots over the references that exist (or as
//       the named new ones).
//   selkora_picture_check same A B
//       every A/NAME.png that has a B/NAME.png, pixel for pixel at full size
//       (two ways of drawing that must give one picture); prints how many
//       pixels differ and by how much at most; exit 1 if any does.
//
// Screenshots are shrunk by a whole factor, averaging each block of pixels,
// so the references stay small and a pixel's worth of drift averages out.
// A shrunk pixel matches when its squared RGBA distance from the reference is
// at most kAllowableError; a picture matches when at most kAllowedBadPixels
// of its pixels do not (as SDL's own render tests allow an error per pixel).
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kAllowableError = 4 * 12 * 12;     // about 12 levels in each channel
constexpr double kAllowedBadPixels = 0.002;      // of the picture's pixels
constexpr int kShrink = 4;                       // 768 x 1024 becomes 192 x 256

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
};

bool load(const fs::path& path, Picture& out) {
    SDL_Surface* s = IMG_Load(path.c_str());
    if (!s) return false;
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!c) return false;
    out.w = c->w;
    out.h = c->h;
    out.rgba.resize(size_t(c->w) * size_t(c->h) * 4);
    for (int y = 0; y < c->h; ++y)
        std::memcpy(&out.rgba[size_t(y) * size_t(c->w) * 4],
                    static_cast<const uint8_t*>(c->pixels) + size_t(y) * size_t(c->pitch), size_t(c->w) * 4);
    SDL_FreeSurface(c);
    return true;
}

bool save(const fs::path& path, Picture& p) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(p.rgba.data(), p.w, p.h, 32, p.w * 4,
                                                        SDL_PIXELFORMAT_RGBA32);
    if (!s) return false;
    const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

// Averages each f x f block; the picture's sides must be multiples of f.
Picture shrink(const Picture& p, int f) {
    Picture out;
    out.w = p.w / f;
    out.h = p.h / f;
    out.rgba.assign(size_t(out.w) * size_t(out.h) * 4, 0);
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x)
            for (int ch = 0; ch < 4; ++ch) {
                int sum = 0;
                for (int dy = 0; dy < f; ++dy)
                    for (int dx = 0; dx < f; ++dx)
                        sum += p.rgba[(size_t(y * f + dy) * size_t(p.w) + size_t(x * f + dx)) * 4 + size_t(ch)];
                out.rgba[(size_t(y) * size_t(out.w) + size_t(x)) * 4 + size_t(ch)] = uint8_t((sum + f * f / 2) / (f * f));
            }
    return out;
}

// Pixels of `a` whose distance from `b` is beyond the allowable error.
long bad_pixels(const Picture& a, const Picture& b, int& worst) {
    long bad = 0;
    worst = 0;
    for (size_t i = 0; i + 3 < a.rgba.size(); i += 4) {
        int d = 0;
        for (size_t ch = 0; ch < 4; ++ch) {
            const int e = int(a.rgba[i + ch]) - int(b.rgba[i + ch]);
            d += e * e;
        }
        worst = std::max(worst, d);
        if (d > kAllowableError) ++bad;
    }
    return bad;
}

bool shrunk_shot(const fs::path& shot, Picture& out) {
    Picture full;
    if (!load(shot, full)) {
        std::fprintf(stderr, "%s: cannot read: %s\n", shot.c_str(), IMG_GetError());
        return false;
    }
    if (full.w % kShrink || full.h % kShrink) {
        std::fprintf(stderr, "%s: %dx%d is not a multiple of %d\n", shot.c_str(), full.w, full.h, kShrink);
        return false;
    }
    out = shrink(full, kShrink);
    return true;
}

int compare(const fs::path& refs, const fs::path& shots) {
    int failed = 0, compared = 0;
    std::vector<fs::path> names;
    for (auto& e : fs::directory_iterator(refs))
        if (e.path().extension() == ".png") names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    for (const fs::path& name : names) {
        if (!fs::exists(shots / name)) continue;  // another replay's picture
        ++compared;
        Picture ref, got;
        if (!load(refs / name, ref)) {
            std::fprintf(stderr, "%s: cannot read the reference\n", (refs / name).c_str());
            ++failed;
            continue;
        }
        if (!shrunk_shot(shots / name, got)) {
            ++failed;
            continue;
        }
        if (got.w != ref.w || got.h != ref.h) {
            std::printf("%s: %dx%d shrunk, the reference is %dx%d\n", name.c_str(), got.w, got.h, ref.w, ref.h);
            ++failed;
            continue;
        }
        int worst = 0;
        const long bad = bad_pixels(got, ref, worst);
        const long allowed = long(kAllowedBadPixels * ref.w * ref.h);
        if (bad > allowed) {
            const fs::path keep = shots / (name.stem().string() + ".shrunk.png");
            save(keep, got);
            std::printf("%s: %ld pixels differ (at most %ld may; worst squared distance %d, allowed %d); "
                        "this run's picture is %s\n",
                        name.c_str(), bad, allowed, worst, kAllowableError, keep.c_str());
            ++failed;
        }
    }
    std::printf("%d of %d screenshots match their references\n", compared - failed, compared);
    return failed ? 1 : 0;
}

int refresh(const fs::path& refs, const fs::path& shots, std::vector<fs::path> names) {
    if (names.empty())
        for (auto& e : fs::directory_iterator(refs))
            if (e.path().extension() == ".png" && fs::exists(shots / e.path().filename()))
                names.push_back(e.path().filename());
    int status = 0;
    for (const fs::path& name : names) {
        Picture got;
        if (!shrunk_shot(shots / name, got) || !save(refs / name, got)) {
            std::fprintf(stderr, "%s: not refreshed\n", name.c_str());
            status = 1;
            continue;
        }
        std::printf("refreshed %s\n", (refs / name).c_str());
    }
    return status;
}

int same(const fs::path& a, const fs::path& b) {
    int differ = 0, compared = 0;
    std::vector<fs::path> names;
    for (auto& e : fs::directory_iterator(a))
        if (e.path().extension() == ".png" && fs::exists(b / e.path().filename())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    for (const fs::path& name : names) {
        Picture pa, pb;
        ++compared;
        if (!load(a / name, pa) || !load(b / name, pb) || pa.w != pb.w || pa.h != pb.h) {
            std::printf("%s: unreadable or of another size\n", name.c_str());
            ++differ;
            continue;
        }
        long n = 0;
        int worst = 0, by_channel[4] = {0, 0, 0, 0}, first = -1;
        for (size_t i = 0; i + 3 < pa.rgba.size(); i += 4) {
            int d = 0;
            for (size_t ch = 0; ch < 4; ++ch) {
                const int e = std::abs(int(pa.rgba[i + ch]) - int(pb.rgba[i + ch]));
                by_channel[ch] = std::max(by_channel[ch], e);
                d = std::max(d, e);
            }
            if (d && first < 0) first = int(i / 4);
            n += d > 0;
            worst = std::max(worst, d);
        }
        if (n) {
            std::printf("%s: %ld pixels differ, by at most %d in a channel (R %d, G %d, B %d, A %d; the first at %d, %d)\n",
                        name.c_str(), n, worst, by_channel[0], by_channel[1], by_channel[2], by_channel[3],
                        first % pa.w, first / pa.w);
            ++differ;
        }
    }
    std::printf("%d of %d screenshots are the same\n", compared - differ, compared);
    return differ ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || (std::strcmp(argv[1], "compare") && std::strcmp(argv[1], "refresh") && std::strcmp(argv[1], "same")) ||
        (std::strcmp(argv[1], "refresh") && argc != 4)) {
        std::fprintf(stderr, "usage: selkora_picture_check compare REFERENCES SHOTS\n"
                             "       selkora_picture_check refresh REFERENCES SHOTS [NAME.png...]\n"
                             "       selkora_picture_check same A B\n");
        return 2;
    }
    IMG_Init(IMG_INIT_PNG);
    int status;
    if (!std::strcmp(argv[1], "compare")) {
        status = compare(argv[2], argv[3]);
    } else if (!std::strcmp(argv[1], "same")) {
        status = same(argv[2], argv[3]);
    } else {
        std::vector<fs::path> names(argv + 4, argv + argc);
        status = refresh(argv[2], argv[3], names);
    }
    IMG_Quit();
    return status;
}
