/*
 * Turns the command line into Options. parse_options reads the words one by one into a local copy,
 * then checks which options may go together, and last fills in the asset and data folders if none
 * were given. The caller's Options are written only on success. A false return means the program
 * should end with exit_code, which is 0 after --help or --version and 2 after a mistake.
 */
#include "engine/platform/run/options.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace eng::platform {
namespace {

// Takes exactly two numbers around an x: "960x640" passes, while "960", "x640" and "960x640px"
// fail. A number too big for long is clamped by strtol and then fails the upper bound. `out` is
// left alone on failure.
bool parse_size(const char* s, Size& out) {
    char* end = nullptr;
    long w = std::strtol(s, &end, 10);
    if (end == s || (*end != 'x' && *end != 'X')) return false;
    const char* hs = end + 1;
    long h = std::strtol(hs, &end, 10);
    if (end == hs || *end != '\0') return false;
    // Beyond this no renderer makes a surface; the lower bound keeps layouts meaningful.
    if (w < 16 || h < 16 || w > 8192 || h > 8192) return false;
    out = {float(w), float(h)};
    return true;
}

// The folder the binary runs from, with a trailing slash ("" when unknown).
std::string binary_folder(const char* argv0) {
    if (char* base = SDL_GetBasePath()) {
        std::string dir = base;
        SDL_free(base);
        return dir;
    }
    // Falls back on the path the program was called by: "bin/game" gives "bin/", and a bare "game"
    // gives "".
    std::string a = argv0 ? argv0 : "";
    size_t slash = a.rfind('/');
    return slash == std::string::npos ? std::string() : a.substr(0, slash + 1);
}

// A build keeps its assets beside the binary; an installed binary
// (PREFIX/bin) finds them in PREFIX/share/NAME. No absolute path of the
// build is kept in the binary, so an installed or moved tree still works.
std::string default_assets(const char* argv0, const std::string& name, const char* compiled_in) {
    const std::string dir = binary_folder(argv0);
    // The first folder that exists wins. With the binary in /opt/bin/ and the name "game", these
    // are /opt/bin/assets and then /opt/share/game/assets.
    for (const std::string& rel : {std::string("assets"), "../share/" + name + "/assets"}) {
        // With an error code, a path that cannot be examined counts as absent instead of throwing.
        std::error_code ec;
        const std::filesystem::path p = std::filesystem::path(dir + rel).lexically_normal();
        if (std::filesystem::is_directory(p, ec)) return p.string();
    }
    // Neither folder exists: this path is returned without a check.
    return compiled_in ? std::string(compiled_in) : dir + "assets";
}

}  // namespace

bool detail::parse_options(int argc, char** argv, const AppIdentity& id, Options& out, int& exit_code,
                           const char* compiled_assets) {
    Options o;
    // Returns false so that a caller can report and leave in one statement.
    auto fail = [&](const std::string& msg) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", id.name.c_str(), msg.c_str(), id.name.c_str());
        exit_code = 2;
        return false;
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string value;
        bool has_value = false;
        // Both "--opt VALUE" and "--opt=VALUE".
        size_t eq = a.find('=');
        // Splits at the first '=', so "--log=a=b" gives the value "a=b". Words without the leading
        // "--" are left whole.
        if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
            has_value = true;
        }
        // Uses the value after '=', or else the next word, and moves i past it so the loop does
        // not read it as an option. An empty value is refused in both forms.
        auto take = [&](std::string& dst) {
            if (!has_value) {
                if (i + 1 >= argc) return false;
                value = argv[++i];
            }
            if (value.empty()) return false;
            dst = value;
            return true;
        };
        auto flag = [&](bool& dst) {
            if (has_value) return false;
            dst = true;
            return true;
        };
        if (a == "--help" || a == "-h") {
            if (has_value) return fail("--help takes no value");
            std::fputs(id.usage.c_str(), stdout);
            exit_code = 0;
            return false;
        } else if (a == "--version") {
            if (has_value) return fail("--version takes no value");
            std::printf("%s %s\n", id.name.c_str(), id.version.c_str());
            exit_code = 0;
            return false;
        } else if (a == "--size") {
            std::string s;
            if (!take(s)) return fail("--size needs WxH");
            if (!parse_size(s.c_str(), o.size)) return fail("bad --size '" + s + "' (want WxH, 16 to 8192 each)");
        } else if (a == "--window-size") {
            std::string s;
            if (!take(s)) return fail("--window-size needs WxH");
            if (!parse_size(s.c_str(), o.window_size))
                return fail("bad --window-size '" + s + "' (want WxH, 16 to 8192 each)");
        } else if (a == "--data-dir") {
            if (!take(o.data_dir)) return fail("--data-dir needs a folder");
        } else if (a == "--log") {
            if (!take(o.log_file)) return fail("--log needs a file");
        } else if (a == "--assets") {
            if (!take(o.assets)) return fail("--assets needs a folder");
        } else if (a == "--replay") {
            if (!take(o.replay)) return fail("--replay needs a file");
        } else if (a == "--record") {
            if (!take(o.record)) return fail("--record needs a file");
        } else if (a == "--window-replay") {
            if (!take(o.window_replay)) return fail("--window-replay needs a file");
        } else if (a == "--frame-times") {
            if (!take(o.frame_times)) return fail("--frame-times needs a file");
        } else if (a == "--naive-textures") {
            if (!flag(o.naive_textures)) return fail("--naive-textures takes no value");
        } else if (a == "--headless") {
            if (!flag(o.headless)) return fail("--headless takes no value");
        } else if (a == "--print-store") {
            if (!flag(o.print_store)) return fail("--print-store takes no value");
        } else if (a == "--demo") {
            if (!flag(o.demo)) return fail("--demo takes no value");
        } else {
            // Prints argv[i], not `a`, so that any "=value" part shows in the message.
            return fail("unknown option '" + std::string(argv[i]) + "'");
        }
    }
    // These checks wait until all words are read, so the order of options does not matter.
    if (!o.record.empty() && (o.headless || !o.replay.empty()))
        return fail("--record works in the window only");
    if (!o.window_replay.empty() && (o.headless || !o.replay.empty() || !o.record.empty()))
        return fail("--window-replay plays in the window alone (no --headless, --replay or --record)");
    if (!o.frame_times.empty() && o.replay.empty()) return fail("--frame-times needs --replay");
    // Replays are played off screen.
    if (!o.replay.empty()) o.headless = true;
    // Must follow the line above: --replay has set headless by now, so one test covers both.
    if (o.window_size.w > 0 && o.headless) return fail("--window-size needs a window (no --headless or --replay)");
    if (o.assets.empty()) o.assets = default_assets(argc > 0 ? argv[0] : nullptr, id.name, compiled_assets);
    if (o.data_dir.empty()) {
        // The XDG rules ignore an empty or relative XDG_DATA_HOME; SDL would
        // take it and save under "/ORG".
        if (const char* x = std::getenv("XDG_DATA_HOME"); x && x[0] != '/') unsetenv("XDG_DATA_HOME");
        // SDL reads XDG_DATA_HOME in this call, so a bad value has to be unset before it. The
        // string belongs to SDL's allocator, hence SDL_free. Its trailing slash is trimmed below,
        // though a lone "/" is kept.
        if (char* pref = SDL_GetPrefPath(id.data_org.c_str(), id.data_app.c_str())) {
            o.data_dir = pref;
            SDL_free(pref);
            while (o.data_dir.size() > 1 && o.data_dir.back() == '/') o.data_dir.pop_back();
        } else {
            // SDL found no folder, so data goes to the current one.
            o.data_dir = ".";
        }
    }
    out = o;
    exit_code = 0;
    return true;
}

}  // namespace eng::platform
