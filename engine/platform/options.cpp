/*
 * Turns the command line into an Options value, or into an exit code when the run should stop
 * there. The parser walks the arguments once, filling a local copy through two small helpers, one
 * for options with a value and one for plain switches. Only after the walk does it check
 * combinations and fill in the folders that were not given, so the order of options does not
 * matter for those rules. The caller's Options is written last, on success alone.
 */
#include "engine/platform/options.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace eng::platform {
namespace {

// Accepts two decimal numbers joined by x or X and nothing after them. The end pointer left by
// strtol does the checking: if it has not moved there were no digits, and after the second number
// it must stand on the terminator, so "768x1024" passes while "768x" and "768x1024px" fail. `out`
// is untouched on failure.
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

// SDL's base path already ends in a separator, so the name is appended directly; the string
// belongs to the caller and goes back through SDL_free. When SDL has none, the folder is cut from
// argv0: "bin/selkora" gives "bin/assets" for the name "assets", and a bare "selkora" gives just
// "assets", relative to the working directory.
std::string beside_binary(const char* argv0, const char* name) {
    if (char* base = SDL_GetBasePath()) {
        std::string dir = base;
        SDL_free(base);
        return dir + name;
    }
    std::string a = argv0 ? argv0 : "";
    size_t slash = a.rfind('/');
    return slash == std::string::npos ? std::string(name) : a.substr(0, slash + 1) + name;
}

}  // namespace

std::string help_text() {
    return "Usage: selkora [options]\n"
           "\n"
           "Options:\n"
           "  --size WxH        visible size in points (default 768x1024)\n"
           "  --data-dir DIR    where the saved store lives (default: the user's data folder)\n"
           "  --log FILE        write every debug log line to FILE (default: standard error)\n"
           "  --assets DIR      where the game's pictures and sounds are\n"
           "  --headless        no window and no audio device; draws off screen as fast as it can\n"
           "  --replay FILE     play the replay script FILE headless, then exit\n"
           "  --record FILE     in the window: write what is played to FILE as a replay script\n"
           "  --frame-times CSV with --replay: draw every frame and write one line a frame to CSV:\n"
           "                    frame,scene,update_ms,draw_ms,loads (loads: pictures decoded on\n"
           "                    the frame's own thread)\n"
           "  --naive-textures  for benchmarks: decode each picture when first drawn and keep\n"
           "                    every picture to the end\n"
           "  --print-store     print every saved key as key=value, sorted by key, and exit\n"
           "  --demo            show the engine's demo scene instead of the game\n"
           "  --help            show this text and exit\n"
           "\n"
           "Replay script: one command a line, '#' starts a comment.\n"
           "  wait S            advance game time by S seconds (whole 1/60 s frames, rounded up)\n"
           "  frames N          advance N frames\n"
           "  down X Y [ID]     a touch begins at view point (X, Y), origin bottom left; ID defaults to 0\n"
           "  move X Y [ID]\n"
           "  up X Y [ID]\n"
           "  cancel X Y [ID]\n"
           "  background        the app goes to the background\n"
           "  foreground        the app comes back\n"
           "  screenshot FILE   write what the screen shows now as a PNG\n"
           "Events are delivered in their order at the start of the next frame. A malformed\n"
           "line stops the run before anything is played (exit status 2).\n";
}

// False means the program should end with `exit_code`: 0 after printing the help, 2 after a bad
// command line. On true, `out` is filled and `exit_code` is 0.
bool detail::parse_options(int argc, char** argv, Options& out, int& exit_code,
                           const char* default_assets) {
    Options o;
    auto fail = [&](const std::string& msg) {
        std::fprintf(stderr, "selkora: %s\nTry 'selkora --help'.\n", msg.c_str());
        exit_code = 2;
        return false;
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string value;
        bool has_value = false;
        // Both "--opt VALUE" and "--opt=VALUE".
        size_t eq = a.find('=');
        // Cut at the first '=', so a value may itself contain one: "--data-dir=/a=b" yields
        // "/a=b".
        if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
            has_value = true;
        }
        // Uses the value after '=' if there was one, else consumes the next argument by moving the
        // loop's own index. Empty values are refused because the checks after the loop read an
        // empty string as "not given".
        auto take = [&](std::string& dst) {
            if (!has_value) {
                if (i + 1 >= argc) return false;
                value = argv[++i];
            }
            if (value.empty()) return false;
            dst = value;
            return true;
        };
        // A switch rejects any attached value, so "--demo=1" is an error rather than being read as
        // on.
        auto flag = [&](bool& dst) {
            if (has_value) return false;
            dst = true;
            return true;
        };
        if (a == "--help" || a == "-h") {
            if (has_value) return fail("--help takes no value");
            // Arguments are handled in order, so a bad option before --help still fails, and
            // whatever follows it is never looked at.
            std::fputs(help_text().c_str(), stdout);
            exit_code = 0;
            return false;
        } else if (a == "--size") {
            std::string s;
            if (!take(s)) return fail("--size needs WxH");
            if (!parse_size(s.c_str(), o.size)) return fail("bad --size '" + s + "' (want WxH, 16 to 8192 each)");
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
            // Quotes the argument as typed, since `a` may have lost its "=value" part by now.
            return fail("unknown option '" + std::string(argv[i]) + "'");
        }
    }
    if (!o.record.empty() && (o.headless || !o.replay.empty()))
        return fail("--record works in the window only");
    if (!o.frame_times.empty() && o.replay.empty()) return fail("--frame-times needs --replay");
    // Replays are played off screen.
    if (!o.replay.empty()) o.headless = true;
    // A default passed by the caller wins over the folder beside the program.
    if (o.assets.empty()) {
        o.assets = default_assets ? std::string(default_assets)
                                  : beside_binary(argc > 0 ? argv[0] : nullptr, "assets");
    }
    if (o.data_dir.empty()) {
        // SDL creates this folder if needed and returns it with a trailing separator, in memory
        // that SDL_free must release. The slashes are stripped below, though a path of just "/"
        // keeps its one.
        if (char* pref = SDL_GetPrefPath("Selkora", "selkora")) {
            o.data_dir = pref;
            SDL_free(pref);
            while (o.data_dir.size() > 1 && o.data_dir.back() == '/') o.data_dir.pop_back();
        } else {
            // With no per-user folder to be had, the store falls back to the working directory.
            o.data_dir = ".";
        }
    }
    out = o;
    exit_code = 0;
    return true;
}

}  // namespace eng::platform
