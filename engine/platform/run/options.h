#pragma once
// A game binary's command line; the texts that name the game come from its
// identity (app_identity.h).
#include <string>

#include "engine/core/math.h"
#include "engine/platform/run/app_identity.h"

namespace eng::platform {

struct Options {
    Size size{768, 1024};       // --size WxH
    Size window_size{};         // --window-size WxH (pixels; 0x0: fit the desktop)
    std::string data_dir;       // --data-dir DIR (default: SDL_GetPrefPath(data_org, data_app))
    std::string log_file;       // --log FILE (default: stderr)
    std::string assets;         // --assets DIR (default: "assets" beside the binary, else ../share/NAME/assets)
    std::string replay, record; // --replay FILE, --record FILE
    std::string frame_times;    // --frame-times CSV (with --replay)
    std::string window_replay;  // --window-replay FILE: the script played in the window (benchmarks)
    bool headless = false, print_store = false, demo = false;
    bool naive_textures = false; // --naive-textures: no prefetching, no eviction
};

namespace detail {
bool parse_options(int argc, char** argv, const AppIdentity& id, Options& out, int& exit_code,
                   const char* default_assets);
}

// Returns true to go on; false with exit_code set (0 after --help or --version, 2 on a bad
// option, message on stderr). A program that may run far from its assets (the tests) defines
// SELKORA_DEFAULT_ASSET_DIR: it is taken when no folder is found relative to the binary.
inline bool parse_options(int argc, char** argv, const AppIdentity& id, Options& out, int& exit_code) {
#ifdef SELKORA_DEFAULT_ASSET_DIR
    return detail::parse_options(argc, argv, id, out, exit_code, SELKORA_DEFAULT_ASSET_DIR);
#else
    return detail::parse_options(argc, argv, id, out, exit_code, nullptr);
#endif
}

}  // namespace eng::platform
