#pragma once
// The selkora binary's command line.
#include <string>

#include "engine/core/math.h"

namespace eng::platform {

struct Options {
    Size size{768, 1024};       // --size WxH
    Size window_size{};         // --window-size WxH (pixels; 0x0: fit the desktop)
    std::string data_dir;       // --data-dir DIR (default: SDL_GetPrefPath("Selkora", "selkora"))
    std::string log_file;       // --log FILE (default: stderr)
    std::string assets;         // --assets DIR (default: "assets" beside the binary, else ../share/selkora/assets)
    std::string replay, record; // --replay FILE, --record FILE
    std::string frame_times;    // --frame-times CSV (with --replay)
    std::string window_replay;  // --window-replay FILE: the script played in the window (benchmarks)
    bool headless = false, print_store = false, demo = false;
    bool naive_textures = false; // --naive-textures: no prefetching, no eviction
};

namespace detail {
bool parse_options(int argc, char** argv, Options& out, int& exit_code, const char* default_assets);
}

// Returns true to go on; false with exit_code set (0 after --help or --version, 2 on a bad
// option, message on stderr). A program that may run far from its assets (the tests) defines
// SELKORA_DEFAULT_ASSET_DIR: it is taken when no folder is found relative to the binary.
inline bool parse_options(int argc, char** argv, Options& out, int& exit_code) {
#ifdef SELKORA_DEFAULT_ASSET_DIR
    return detail::parse_options(argc, argv, out, exit_code, SELKORA_DEFAULT_ASSET_DIR);
#else
    return detail::parse_options(argc, argv, out, exit_code, nullptr);
#endif
}
// What --help prints: the usage block of docs/usage.md, copied in at build time.
std::string help_text();
// The project's version, as --version prints it after "selkora ".
const char* version();

}  // namespace eng::platform
