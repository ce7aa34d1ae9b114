// The binary's command line, the replay script format, and whole headless runs
// driven by a script.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/director.h"
#include "engine/platform/run/options.h"
#include "engine/platform/run/replay.h"
#include "engine/platform/run/replay_recorder.h"
#include "engine/platform/run/runner.h"
#include "engine/platform/sdl/sdl_renderer.h"
#include "engine/platform/sdl/sdl_view.h"
#include "engine/core/scene.h"
#include "engine/core/touch.h"
#include "game/app/identity.h"

using namespace eng;
using namespace eng::platform;
namespace fs = std::filesystem;

namespace {

// Everything here runs as the selkora binary does, named by the game's identity.
const std::string& help_text() { return selkora::identity().usage; }
const std::string& version() { return selkora::identity().version; }
// Binds the game's identity so that a test passes only its app and options. The call is qualified
// to name the platform's three-argument run.
int run(Application& app, const Options& opt) { return eng::platform::run(app, selkora::identity(), opt); }

// Gives an empty folder, wiping whatever an earlier run left under the same name. The process id
// keeps test processes running side by side apart, but a second call with the same name in one
// process empties the first caller's folder. The caller removes it when done.
fs::path temp_dir(const std::string& name) {
    fs::path d = fs::temp_directory_path() / ("selkora_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// Replaces the file's contents. Binary mode keeps the bytes as given, so line ends and NULs reach
// the reader unchanged. The parent folder has to exist: a failed open is silent here.
void write_file(const fs::path& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary);
    f << text;
}

// A file that cannot be opened reads as an empty string, so a caller searching it for a message
// fails on the search rather than here.
std::string read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// ---------------------------------------------------------------- options

struct Parsed {
    bool go_on;
    // Zero before the parser runs, because parse() value-initialises the struct. A check for 2
    // therefore proves that the parser set it.
    int exit_code;
    Options opt;
    std::string err;
    std::string out;
};

// Runs the real parser on a made-up command line and keeps all it printed. The arguments are taken
// by value because argv points into these very strings and the parser wants writable char
// pointers.
Parsed parse(std::vector<std::string> args) {
    // Stands in for argv[0]. It has to go in before the pointers are collected, since an insert
    // moves the strings and would leave argv dangling.
    args.insert(args.begin(), "selkora");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    Parsed p{};
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    p.go_on = parse_options(int(argv.size()), argv.data(), selkora::identity(), p.opt, p.exit_code);
    // Fetching the text also ends the capture. GoogleTest allows one capture per stream at a time,
    // so parse() must not be called while a test is capturing either stream itself.
    p.out = testing::internal::GetCapturedStdout();
    p.err = testing::internal::GetCapturedStderr();
    return p;
}

TEST(Options, BadOptionsStopWithStatusTwoAndSayWhy) {
    struct Case {
        std::vector<std::string> args;
        std::string named;  // the message mentions this
    };
    // The rows cover an unknown option, missing values, sizes that are malformed or too small, a
    // flag given a value, options that exclude each other, and a stray argument. For a clash the
    // second column fixes which option gets the blame: --headless with --record must mention
    // --record.
    const std::vector<Case> cases = {
        {{"--frobnicate"}, "--frobnicate"},
        {{"--size"}, "--size"},
        {{"--size", "320"}, "320"},
        {{"--size", "0x100"}, "0x100"},
        {{"--size", "320x480x2"}, "320x480x2"},
        {{"--size", "wide"}, "wide"},
        {{"--window-size", "8x8"}, "8x8"},
        {{"--window-size", "700x900", "--headless"}, "--window-size"},
        {{"--window-size", "700x900", "--replay", "a.replay"}, "--window-size"},
        {{"--data-dir"}, "--data-dir"},
        {{"--log="}, "--log"},
        {{"--headless=yes"}, "--headless"},
        {{"--replay", "a.replay", "--record", "b.replay"}, "--record"},
        {{"--headless", "--record", "a.replay"}, "--record"},
        {{"--window-replay"}, "--window-replay"},
        {{"--window-replay", "a.replay", "--headless"}, "--window-replay"},
        {{"--window-replay", "a.replay", "--replay", "b.replay"}, "--window-replay"},
        {{"--window-replay", "a.replay", "--record", "b.replay"}, "--window-replay"},
        {{"--data-dir", "/tmp", "extra"}, "extra"},
    };
    for (const Case& c : cases) {
        std::string joined;
        // The joined arguments go into the trace, so a failure shows which command line caused it.
        for (auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        Parsed p = parse(c.args);
        EXPECT_FALSE(p.go_on);
        EXPECT_EQ(p.exit_code, 2);
        EXPECT_NE(p.err.find(c.named), std::string::npos) << p.err;
    }
}

TEST(Options, EveryOptionIsTakenAndHelpExitsZero) {
    Parsed help = parse({"--help"});
    EXPECT_FALSE(help.go_on);
    EXPECT_EQ(help.exit_code, 0);
    for (const char* o : {"--size", "--data-dir", "--log", "--headless", "--replay", "--record", "--window-replay",
                          "--print-store", "--demo", "--assets", "screenshot FILE"})
        EXPECT_NE(help_text().find(o), std::string::npos) << o;

    // Mixes both spellings of a value, as the next word (--size 320x480) and after an equals sign
    // (--log=/tmp/l.txt), so one parse covers the two paths.
    Parsed all = parse({"--size", "320x480", "--data-dir", "/tmp/d", "--log=/tmp/l.txt", "--assets", "/a",
                        "--headless", "--replay", "r.replay", "--print-store", "--demo"});
    ASSERT_TRUE(all.go_on) << all.err;
    EXPECT_EQ(all.opt.size, Size(320, 480));
    EXPECT_EQ(all.opt.data_dir, "/tmp/d");
    EXPECT_EQ(all.opt.log_file, "/tmp/l.txt");
    EXPECT_EQ(all.opt.assets, "/a");
    EXPECT_EQ(all.opt.replay, "r.replay");
    EXPECT_TRUE(all.opt.headless && all.opt.print_store && all.opt.demo);

    // The data folder is named here and in the parses below, which keeps the environment's default
    // folder out of these checks.
    Parsed rec = parse({"--record", "out.replay", "--data-dir", "/tmp/d"});
    ASSERT_TRUE(rec.go_on) << rec.err;
    EXPECT_EQ(rec.opt.record, "out.replay");
    EXPECT_FALSE(rec.opt.headless);

    // A replay is always played off screen.
    Parsed play = parse({"--replay", "r.replay", "--data-dir", "/tmp/d"});
    ASSERT_TRUE(play.go_on) << play.err;
    EXPECT_TRUE(play.opt.headless);

    // ...but for benchmarks, one can be played in the window.
    Parsed window = parse({"--window-replay=w.replay", "--data-dir", "/tmp/d"});
    ASSERT_TRUE(window.go_on) << window.err;
    EXPECT_EQ(window.opt.window_replay, "w.replay");
    EXPECT_FALSE(window.opt.headless);
    // A windowed script has a field of its own. Were it stored in replay as well, it would look
    // like an off-screen run, which is what --replay implies.
    EXPECT_TRUE(window.opt.replay.empty());
    EXPECT_EQ(parse({"--window-size", "702x936", "--data-dir", "/tmp/d"}).opt.window_size, Size(702, 936));
}

TEST(Options, VersionPrintsTheProjectsVersionAndExitsZero) {
    const Parsed r = parse({"--version"});
    EXPECT_FALSE(r.go_on);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, std::string("selkora ") + version() + "\n");
    // The option is a plain flag: giving it a value is a usage error with status 2, not a version
    // print with status 0.
    EXPECT_EQ(parse({"--version=2"}).exit_code, 2);
}

TEST(Options, HelpIsTheUsageBlockOfTheDocs) {
    std::ifstream in(SELKORA_SOURCE_DIR "/docs/usage.md");
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string readme = ss.str();
    // The markers include the code fences, so the text between them is exactly the help. The
    // newline before the closing fence belongs to the help and must match too.
    const std::string begin = "<!-- selkora --help begins -->\n```\n", end = "```\n<!-- selkora --help ends -->";
    const size_t at = readme.find(begin), stop = readme.find(end);
    ASSERT_NE(at, std::string::npos);
    ASSERT_NE(stop, std::string::npos);
    // Cuts from the end of the first marker to the start of the second. The first is 35 characters
    // long, so with at = 100 and stop = 500 this takes 365 characters from 135.
    EXPECT_EQ(help_text(), readme.substr(at + begin.size(), stop - at - begin.size()));
    // Every option the parser takes is in it.
    for (const char* o : {"--size", "--window-size", "--data-dir", "--log", "--assets", "--headless", "--replay",
                          "--record", "--print-store", "--demo", "--version", "--help"})
        EXPECT_NE(help_text().find(std::string("  ") + o + " "), std::string::npos) << o;
}

// With no usable XDG_DATA_HOME the saves go to ~/.local/share, as the XDG
// rules say, and never to "/Selkora".
TEST(Options, AnEmptyOrRelativeXdgDataHomeFallsBackToTheHomeFolder) {
    const fs::path home = fs::temp_directory_path() / ("selkora-home-" + std::to_string(::getpid()));
    fs::create_directories(home);
    // Copies the value, because the pointer from getenv may not survive a later setenv. The flag
    // tells an unset variable from one set to an empty string, which the copy alone cannot.
    auto keep = [](const char* name) {
        const char* v = std::getenv(name);
        return std::make_pair(v != nullptr, std::string(v ? v : ""));
    };
    const auto old_home = keep("HOME"), old_xdg = keep("XDG_DATA_HOME");
    setenv("HOME", home.c_str(), 1);
    // Two values that the XDG rules say to ignore: an empty one, and a path that does not start at
    // the root.
    for (const char* xdg : {"", "relative/place"}) {
        SCOPED_TRACE(std::string("XDG_DATA_HOME=") + xdg);
        setenv("XDG_DATA_HOME", xdg, 1);
        const Parsed r = parse({});
        ASSERT_TRUE(r.go_on);
        // Compares the whole path: for a home of /tmp/h it is /tmp/h/.local/share/Selkora/selkora.
        EXPECT_EQ(r.opt.data_dir, (home / ".local/share/Selkora/selkora").string());
    }
    // Unsets what was unset before. Setting it to an empty string instead would hand later tests a
    // different environment.
    auto restore = [](const char* name, const std::pair<bool, std::string>& v) {
        if (v.first) setenv(name, v.second.c_str(), 1);
        else unsetenv(name);
    };
    restore("HOME", old_home);
    restore("XDG_DATA_HOME", old_xdg);
    fs::remove_all(home);
}

TEST(Options, DefaultsAreTheDesignSizeTheBuildsAssetsAndTheUsersDataFolder) {
    fs::path home = temp_dir("xdg");
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied before the setenv below, which may overwrite or free what old points to. After that,
    // old is only compared with null.
    std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    Parsed p = parse({});
    // The environment is put back before the first assertion, so a failing check cannot leave the
    // variable pointing at a folder of this test.
    if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    ASSERT_TRUE(p.go_on) << p.err;
    EXPECT_EQ(p.opt.size, Size(768, 1024));
    EXPECT_EQ(p.opt.assets, SELKORA_DEFAULT_ASSET_DIR);
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with". The same idiom checks prefixes in the tests below.
    EXPECT_EQ(p.opt.data_dir.rfind(home.string(), 0), 0u) << p.opt.data_dir;
    EXPECT_FALSE(p.opt.headless || p.opt.print_store || p.opt.demo);
    fs::remove_all(home);
}

// ---------------------------------------------------------------- the script format

TEST(ReplayScript, MalformedLinesNameTheirLineAndGiveNothing) {
    // Each entry breaks one rule: a missing, extra, negative, fractional or non-numeric argument,
    // a number out of range, or an unknown command. "Down 1 2" is here because command names are
    // case-sensitive.
    const std::vector<std::string> bad = {
        "wait",           "wait -1",        "wait soon",      "wait 1 2",      "wait nan",
        "wait inf",       "wait 1e300",     "frames",         "frames 1.5",    "frames -3",
        "frames 99999999999999",            "down",           "down 1",        "down 1 2 3 4",
        "down x 2",       "move 1 2 -1",    "up 1 2 1.5",     "cancel 1",      "background now",
        "foreground 2",   "screenshot",     "screenshot a.png b.png",          "jump 1 2",
        "Down 1 2",
    };
    // Comments, blank lines and a good command come first: the bad line is line 4.
    for (const std::string& line : bad) {
        SCOPED_TRACE(line);
        Replay out;
        // Leaves an old command in the output, so finding it empty afterwards proves that a failed
        // parse clears what was there, along with the good "frames 1" read before the bad line.
        out.commands.resize(1);
        std::string err;
        EXPECT_FALSE(parse_replay("# a script\n\nframes 1  # one\n" + line + "\nframes 2\n", out, err));
        EXPECT_EQ(err.rfind("line 4: ", 0), 0u) << err;
        EXPECT_TRUE(out.commands.empty());
    }
}

TEST(ReplayScript, RefusesWhatCannotBePlayedAndSaysWhy) {
    struct Case {
        std::string text;
        int line;
        const char* why;
    };
    // Built from the parser's own constant, so the limit can change without touching these cases.
    const std::string bound = std::to_string(kMaxReplayFrames);
    const std::vector<Case> cases = {
        {std::string("frames 5\0junk\n", 14), 1, "a NUL byte inside the line"},
        {std::string("down 1 2\0\n", 10), 1, "a NUL byte inside the line"},
        {"down 1e308 2\n", 1, "'1e308' is too large for a float"},
        {"move 1 -1e39 4\n", 1, "'-1e39' is too large for a float"},
        {"wait 1e-320\n", 1, "'1e-320' is too close to 0"},
        {"up 1e-40 0\n", 1, "too close to 0"},
        {"frames " + std::to_string(kMaxReplayFrames + 1) + "\n", 1, "more than"},
        {"wait 3600.1\n", 1, "longer than"},
        {"frames " + bound + "\nframes 1\n", 2, "the script plays more than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Replay out;
        std::string err;
        EXPECT_FALSE(parse_replay(c.text, out, err));
        EXPECT_EQ(err.rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << err;
        EXPECT_NE(err.find(c.why), std::string::npos) << err;
        EXPECT_EQ(err.find('\0'), std::string::npos) << "the NUL is not echoed";
    }
    // The bounds themselves are fine.
    Replay r;
    std::string err;
    EXPECT_TRUE(parse_replay("frames " + bound + "\n", r, err)) << err;
    // 3.4e38 lies just under the largest float, about 3.403e38, so both signs pass. An hour is the
    // longest single wait; 3600.1 was refused above.
    EXPECT_TRUE(parse_replay("down 3.4e38 -3.4e38\nwait 0\nwait 3600\n", r, err)) << err;
    EXPECT_TRUE(parse_replay("wait 3600\n", r, err)) << err;
}

TEST(ReplayScript, CommandsAndWholeFrameWaits) {
    Replay r;
    std::string err;
    // The first line ends in CR LF, so a script saved with Windows line ends must parse too.
    // Leading blanks and trailing comments are mixed in for the same reason.
    ASSERT_TRUE(parse_replay("wait 1\r\n"
                             "wait 0.01   # less than a frame is a frame\n"
                             "wait 0\n"
                             "wait 0.016666667\n"
                             "wait 0.0167\n"
                             "frames 7\n"
                             "   down 10.5 20\n"
                             "move 30 -4 3\n"
                             "up 30 40 3\n"
                             "cancel 1 2 0\n"
                             "background\n"
                             "foreground\n"
                             "screenshot out/shot.png\n",
                             r, err))
        << err;
    using K = ReplayCommand::Kind;
    ASSERT_EQ(r.commands.size(), 13u);
    // Waits become frames at 60 a second, rounded up: 0.01 s is 0.6 of a frame and gives 1, 0.0167
    // s is 1.002 and gives 2. A hair over a whole frame does not count, as 0.016666667 s is
    // 1.00000002 and stays 1. A wait of 0 gives no frames.
    const long frames[] = {60, 1, 0, 1, 2, 7};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(r.commands[size_t(i)].kind, K::Frames);
        EXPECT_EQ(r.commands[size_t(i)].frames, frames[i]) << "line " << i + 1;
    }
    const ReplayCommand& down = r.commands[6];
    EXPECT_EQ(down.kind, K::Touch);
    EXPECT_EQ(down.phase, TouchPhase::Began);
    EXPECT_EQ(down.at, Vec2(10.5f, 20));
    // The script line left the id out, and a touch without one is finger 0.
    EXPECT_EQ(down.id, 0);
    // Each command remembers its line in the script, counted from 1.
    EXPECT_EQ(down.line, 7);
    EXPECT_EQ(r.commands[7].phase, TouchPhase::Moved);
    EXPECT_EQ(r.commands[7].at, Vec2(30, -4));
    EXPECT_EQ(r.commands[7].id, 3);
    EXPECT_EQ(r.commands[8].phase, TouchPhase::Ended);
    EXPECT_EQ(r.commands[9].phase, TouchPhase::Cancelled);
    EXPECT_EQ(r.commands[10].kind, K::Background);
    EXPECT_EQ(r.commands[11].kind, K::Foreground);
    EXPECT_EQ(r.commands[12].kind, K::Screenshot);
    EXPECT_EQ(r.commands[12].file, "out/shot.png");
}

TEST(ReplayScript, WhatTheWindowRecordsPlaysBack) {
    fs::path dir = temp_dir("record");
    const std::string path = (dir / "rec.replay").string();
    {
        // The recorder lives in its own block, so it is closed and its file complete before the
        // file is loaded below.
        ReplayRecorder rec("selkora");
        std::string err;
        ASSERT_TRUE(rec.open(path, err)) << err;
        // Frames are counted, not written one by one: these three come back as a single "frames
        // 3", set down ahead of the touch that follows them.
        for (int i = 0; i < 3; ++i) rec.frame();
        rec.touch(TouchPhase::Began, 0, {1.25f, 700});
        rec.touch(TouchPhase::Moved, 2, {3, 4});
        rec.frame();
        rec.background();
        rec.foreground();
        rec.touch(TouchPhase::Ended, 2, {3, 4});
        rec.frame();
        // No event follows these last two frames, so nothing but the end of the block is left to
        // get their count into the file.
        rec.frame();
    }
    Replay r;
    std::string err;
    ASSERT_TRUE(load_replay(path, r, err)) << err;
    std::vector<std::string> lines;
    // Turning the commands back into text lets one comparison cover kind, phase, position, id and
    // order together.
    for (auto& c : r.commands) lines.push_back(format_command(c));
    EXPECT_EQ(lines, (std::vector<std::string>{"frames 3", "down 1.25 700 0", "move 3 4 2", "frames 1",
                                               "background", "foreground", "up 3 4 2", "frames 2"}));
    fs::remove_all(dir);
}

// ---------------------------------------------------------------- whole headless runs

// A game that shows one scene whose listener notes each touch with the frame it came in.
class NotingApp : public Application {
public:
    // Grows for as long as the app object lives, across several runs if it is reused. Empty means
    // that the game was never launched.
    std::vector<std::string> calls;
    // Not owned: the scene is handed to the director, and this pointer is good only while the
    // director keeps it.
    Scene* shown = nullptr;
    bool did_finish_launching() override {
        Director& d = Director::get();
        // A view that is already there is used as it is; a new one is made only when the director
        // has none.
        if (!d.view()) d.create_view("Noting");
        // Counts launches over the life of the data folder: the first run stores 1, and a second
        // run on the same folder stores 2 only if the first one saved.
        d.store().set_int("launches", d.store().get_int("launches") + 1);
        d.store().set_bool("seen", true);
        calls.push_back("launch");
        auto scene = Scene::create();
        auto l = TouchListener::create();
        // Holds this app's address and is copied into each callback below, so the app must outlive
        // the scene's listener.
        auto note = [this](const char* what, const Touch& t) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "%s %g %g id %d after %llu frames", what, t.location.x,
                          t.location.y, t.id, static_cast<unsigned long long>(Director::get().frames()));
            calls.push_back(buf);
        };
        l->on_began = [note](const Touch& t) { note("down", t); return true; };
        l->on_moved = [note](const Touch& t) { note("move", t); };
        l->on_ended = [note](const Touch& t) { note("up", t); };
        scene->add_touch_listener(l);
        // Taken before the move on the next line, which leaves the local pointer empty.
        shown = scene.get();
        d.run_with_scene(std::move(scene));
        return true;
    }
    void did_enter_background() override {
        calls.push_back("background");
        // Stopping the animation is what keeps the frame count still while the game is away. The
        // script test relies on it: its "frames 5" in the background adds nothing.
        Director::get().stop_animation();
    }
    void will_enter_foreground() override {
        calls.push_back("foreground after " + std::to_string(Director::get().frames()) + " frames");
        Director::get().start_animation();
    }
};

// Each test gets its own folder for data, assets and log, removed afterwards. The options start
// out headless, and a test changes only what it needs before calling run. SetUp names the data
// folder without making it, so a test can put a file in its place.
class Runs : public ::testing::Test {
protected:
    void SetUp() override {
        dir = temp_dir("run");
        opt.size = {120, 160};
        opt.headless = true;
        opt.data_dir = (dir / "data").string();
        opt.assets = (dir / "assets").string();
        opt.log_file = (dir / "log.txt").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    // Reads the saved store back the way a player would, through a --print-store run on the same
    // data folder. It works on a copy, so the test's options stay as they were. It captures
    // stdout, so the caller must not be doing so.
    std::string store_lines() {
        Options p = opt;
        p.print_store = true;
        p.replay.clear();
        testing::internal::CaptureStdout();
        NotingApp unused;
        EXPECT_EQ(run(unused, p), 0);
        EXPECT_TRUE(unused.calls.empty()) << "--print-store ran the game";
        return testing::internal::GetCapturedStdout();
    }

    // A drag, a screenshot and a trip to the background, played from the
    // script named by `script_option`: each event reaches the game at the next
    // frame, and the run saves.
    void plays_drag_and_away(NotingApp& app, std::string& script_option) {
        // An absolute path, so the picture lands in the test's folder whatever the working folder
        // is.
        const std::string shot = (dir / "shot.png").string();
        // The frames add up to 6 before the background: 2, then 1, then 3 for the wait, as 0.05 s
        // at 60 a second is 3. Down and move have no frame between them, so both are seen after 2.
        write_file(dir / "play.replay", "# two frames, then a drag\n"
                                        "frames 2\n"
                                        "down 10 20\n"
                                        "move 30 40\n"
                                        "frames 1\n"
                                        "up 30 40\n"
                                        "wait 0.05\n"
                                        "screenshot " + shot + "\n"
                                        "background\n"
                                        "frames 5\n"
                                        "foreground\n"
                                        "frames 1\n");
        // script_option has to refer to a field of opt, because the run below reads opt. The field
        // chosen decides whether the script plays headless or in the window.
        script_option = (dir / "play.replay").string();
        EXPECT_EQ(run(app, opt), 0);
        EXPECT_EQ(app.calls, (std::vector<std::string>{
                                 "launch",
                                 "down 10 20 id 0 after 2 frames",
                                 "move 30 40 id 0 after 2 frames",
                                 "up 30 40 id 0 after 3 frames",
                                 "background",
                                 // no frames run while the game is away
                                 "foreground after 6 frames",
                             }));
        // IMG_Load allocates a surface that the caller must free. Loading the file proves that it
        // is a readable picture, not just that something was written.
        SDL_Surface* png = IMG_Load(shot.c_str());
        ASSERT_NE(png, nullptr) << IMG_GetError();
        EXPECT_EQ(png->w, int(opt.size.w));
        EXPECT_EQ(png->h, int(opt.size.h));
        SDL_FreeSurface(png);
        // The store is read after the run has returned, so this shows that the values reached the
        // disk.
        EXPECT_EQ(store_lines(), "launches=1\nseen=true\n");
    }

    fs::path dir;
    Options opt;
};

TEST_F(Runs, HeadlessScriptDeliversEventsInOrderAtTheNextFrameAndSaves) {
    NotingApp app;
    plays_drag_and_away(app, opt.replay);
}

TEST_F(Runs, HeadlessMalformedScriptPlaysNothingAndExitsTwo) {
    // The third line lacks its y coordinate. The two good lines before it must not run either: the
    // script is checked whole before the game launches.
    write_file(dir / "bad.replay", "frames 2\ndown 10 20\nmove 30\n");
    opt.replay = (dir / "bad.replay").string();
    NotingApp app;
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(app, opt), 2);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("line 3"), std::string::npos) << err;
    EXPECT_TRUE(app.calls.empty());
    // With no launch there is nothing to save, so not even an empty store may appear.
    EXPECT_FALSE(fs::exists(dir / "data" / "selkora.store"));
}

TEST_F(Runs, HeadlessReplayThatIsNotAFileExitsTwo) {
    fs::create_directories(dir / "script.d");
    // The kind of file has to be checked before reading: /dev/zero opens without trouble but never
    // ends, so a loader that simply read it would not come back.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {(dir / "script.d").string(), "it is a folder"},
        {"/dev/zero", "not a regular file"},
        {(dir / "none.replay").string(), "No such file"},
    };
    for (auto& [path, why] : cases) {
        SCOPED_TRACE(path);
        opt.replay = path;
        NotingApp app;
        testing::internal::CaptureStderr();
        EXPECT_EQ(run(app, opt), 2);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(why), std::string::npos) << err;
        EXPECT_TRUE(app.calls.empty());
    }
}

TEST_F(Runs, HeadlessReplayWhoseSavesFailedExitsOne) {
    // The data folder's place is taken by a file: no save can succeed.
    write_file(dir / "data", "not a folder");
    write_file(dir / "play.replay", "frames 2\nbackground\nforeground\nframes 1\n");
    opt.replay = (dir / "play.replay").string();
    NotingApp app;
    testing::internal::CaptureStderr();
    // Status 1 means that the script played but something in the run failed. Status 2 is for a
    // script or command line that was refused before the launch.
    EXPECT_EQ(run(app, opt), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("saves failed"), std::string::npos) << err;
    // The one on going to the background and the one at exit, each counted once its save came back.
    EXPECT_NE(err.find("2 of 2 saves failed"), std::string::npos) << err;
    EXPECT_EQ(app.calls.front(), "launch") << "the game still ran";
}

TEST_F(Runs, HeadlessWithoutAScriptRunsTheLaunchAndOneFrame) {
    NotingApp app;
    EXPECT_EQ(run(app, opt), 0);
    EXPECT_EQ(app.calls, (std::vector<std::string>{"launch"}));
    EXPECT_EQ(store_lines(), "launches=1\nseen=true\n");
    // Same app, same data folder: the stored count goes from 1 to 2, so the second run must have
    // loaded what the first one saved.
    EXPECT_EQ(run(app, opt), 0);
    EXPECT_EQ(store_lines(), "launches=2\nseen=true\n");
}

// The committed demo script plays the demo scene and writes its screenshots
// (relative names land in the working folder).
TEST_F(Runs, DemoScriptWritesItsScreenshots) {
    opt.demo = true;
    opt.size = {768, 1024};
    opt.replay = SELKORA_TEST_DATA_DIR "/demo.replay";
    // The script names its pictures relative to the working folder, so the run happens inside the
    // test's folder. The old one is restored before any assertion can leave the test, and before
    // TearDown deletes the folder.
    const fs::path here = fs::current_path();
    fs::current_path(dir);
    NotingApp unused;
    const int status = run(unused, opt);
    fs::current_path(here);
    EXPECT_EQ(status, 0);
    // With the demo option the run plays its own scene, and the app passed in is never launched.
    EXPECT_TRUE(unused.calls.empty());
    std::vector<std::vector<uint8_t>> shots;
    for (const char* name : {"demo-1-start.png", "demo-2-punched.png", "demo-3-filled.png",
                             "demo-4-after-foreground.png"}) {
        SDL_Surface* png = IMG_Load((dir / name).c_str());
        ASSERT_NE(png, nullptr) << name << ": " << IMG_GetError();
        EXPECT_EQ(png->w, 768);
        EXPECT_EQ(png->h, 1024);
        // One pixel format for all shots, so that comparing bytes compares colours, whatever
        // layout the PNG loader chose.
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(png, SDL_PIXELFORMAT_RGBA32, 0);
        const auto* px = static_cast<const uint8_t*>(rgba->pixels);
        // Copies whole rows before the surface is freed. At 4 bytes a pixel, 768 x 1024 makes
        // 3,145,728 bytes when rows have no padding.
        shots.emplace_back(px, px + size_t(rgba->pitch) * size_t(rgba->h));
        SDL_FreeSurface(rgba);
        SDL_FreeSurface(png);
    }
    // The scene moves between them.
    for (size_t i = 1; i < shots.size(); ++i) EXPECT_NE(shots[i], shots[i - 1]) << "shot " << i + 1;
}

// The run's one window, if it opened.
SDL_Window* the_window() {
    SDL_Window* w = nullptr;
    // SDL numbers windows from 1 and returns null for an id not in use, so this tries 1 to 15 and
    // stops at the first hit. With no window the result is null, which callers must check.
    for (Uint32 id = 1; id < 16 && !w; ++id) w = SDL_GetWindowFromID(id);
    return w;
}

// A left button pressed or let go at window pixel (x, y).
void push_button(Uint32 window_id, Uint32 type, int x, int y) {
    // Zeroed first, so that the fields not set here hold no stray values. SDL_PushEvent copies the
    // event into its queue, so a local one is enough.
    SDL_Event e{};
    e.type = type;
    e.button.windowID = window_id;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

// The window: mouse positions in a letterboxed window become view points, losing
// and regaining focus sends the game to the background and back, closing quits
// and saves, and --record writes what was played. Needs a display (xvfb-run).
class WindowApp : public NotingApp {
public:
    bool did_finish_launching() override {
        // The base class goes first: it makes the view, and with it the window looked up next, and
        // it sets shown, which the timer below needs.
        NotingApp::did_finish_launching();
        SDL_Window* w = the_window();
        if (!w) return true;
        // 300 x 200 shows the 100 x 200 points unscaled, with bars of 100 each side.
        SDL_SetWindowSize(w, 300, 200);
        // A window manager may apply a new size late, and SDL learns of it only by pumping events.
        // This waits up to 200 x 10 ms, about two seconds, and goes on regardless after that.
        for (int i = 0; i < 200; ++i) {
            SDL_PumpEvents();
            int ww = 0, wh = 0;
            SDL_GetWindowSize(w, &ww, &wh);
            if (ww == 300 && wh == 200) break;
            SDL_Delay(10);
        }
        // Collects what the resize has sent so far, so that it is queued ahead of the mouse events
        // pushed below.
        SDL_PumpEvents();
        const Uint32 id = SDL_GetWindowID(w);
        auto button = [id](Uint32 type, int x, int y) { push_button(id, type, x, y); };
        // The left bar takes 100 pixels and y counts upwards in the view: x is 150 - 100 = 50 and
        // y is 200 - 50 = 150, the "down 50 150" that the test expects. The move to (175, 100)
        // becomes (75, 100) in the same way.
        button(SDL_MOUSEBUTTONDOWN, 150, 50);
        SDL_Event m{};
        m.type = SDL_MOUSEMOTION;
        m.motion.windowID = id;
        m.motion.x = 175;
        m.motion.y = 100;
        SDL_PushEvent(&m);
        button(SDL_MOUSEBUTTONUP, 175, 100);
        // Half a second on, so that the drag has been delivered before the focus changes. The id
        // is captured by value because this method has long returned by then.
        shown->schedule_once("away", 0.5, [id] {
            for (Uint8 what : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED}) {
                SDL_Event e{};
                e.type = SDL_WINDOWEVENT;
                e.window.windowID = id;
                e.window.event = what;
                SDL_PushEvent(&e);
            }
            // Queued after both focus events, so the game goes away and comes back before the
            // window closes.
            SDL_Event q{};
            q.type = SDL_QUIT;
            SDL_PushEvent(&q);
        });
        return true;
    }
};

TEST_F(Runs, WindowMapsTheMouseIntoTheLetterboxAndRecords) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display for a window";
    opt.headless = false;
    opt.size = {100, 200};
    opt.record = (dir / "rec.replay").string();
    WindowApp app;
    EXPECT_EQ(run(app, opt), 0);
    // Stops the test here if calls are missing, since the lines below index up to 5.
    ASSERT_GE(app.calls.size(), 6u);
    // Only the start is compared: how many frames had passed depends on the machine in a live
    // window.
    EXPECT_EQ(app.calls[1].rfind("down 50 150 id 0 after", 0), 0u) << app.calls[1];
    EXPECT_EQ(app.calls[2].rfind("move 75 100 id 0 after", 0), 0u) << app.calls[2];
    EXPECT_EQ(app.calls[3].rfind("up 75 100 id 0 after", 0), 0u) << app.calls[3];
    EXPECT_EQ(app.calls[4], "background");
    EXPECT_EQ(app.calls[5].rfind("foreground", 0), 0u);
    EXPECT_EQ(store_lines(), "launches=1\nseen=true\n");

    Replay rec;
    std::string err;
    ASSERT_TRUE(load_replay(opt.record, rec, err)) << err;
    std::vector<std::string> lines;
    // Frame counts are left out for the same reason. What remains must be in view points, not
    // window pixels, or the recording would play back in the wrong place.
    for (auto& c : rec.commands)
        if (c.kind != ReplayCommand::Kind::Frames) lines.push_back(format_command(c));
    EXPECT_EQ(lines, (std::vector<std::string>{"down 50 150 0", "move 75 100 0", "up 75 100 0", "background",
                                               "foreground"}));
}

// A player who clicks into a window that plays a script.
class StrayClickApp : public NotingApp {
public:
    bool did_finish_launching() override {
        NotingApp::did_finish_launching();
        // Presses and lets go at (50, 50) while the script plays. The shared list of expected
        // calls has no such touch, so the test fails if the player's mouse gets through.
        if (SDL_Window* w = the_window())
            for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) push_button(SDL_GetWindowID(w), type, 50, 50);
        return true;
    }
};

// For benchmarks a script plays in the window: the same events at the same
// frames as headless, whatever the player does, and the window closes at the
// script's end.
TEST_F(Runs, WindowReplayPlaysTheScriptAsHeadlessDoes) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display for a window";
    opt.headless = false;
    opt.size = {100, 200};
    StrayClickApp app;
    plays_drag_and_away(app, opt.window_replay);
}

TEST_F(Runs, WindowReplayExitsAsAHeadlessReplayDoes) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display for a window";
    struct Case {
        const char* name;
        std::string script;
        bool data_is_a_file;  // no save can succeed
        int status;
        const char* says;  // on stderr, or in the log
        bool launched;
    };
    // None of these folders exist, so writing the picture has to fail.
    const std::string no_shot = (dir / "no" / "such" / "folder" / "shot.png").string();
    const Case cases[] = {
        {"malformed", "frames 2\ndown 10 20\nmove 30\n", false, 2, "line 3", false},
        {"saves failed", "frames 2\nbackground\nforeground\nframes 1\n", true, 1, "saves failed", true},
        {"screenshot failed", "frames 1\nscreenshot " + no_shot + "\nframes 1\n", false, 1,
         "cannot write screenshot", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case without a data folder. A file left in its place by the "saves failed"
        // case would make the next one fail for the wrong reason.
        fs::remove_all(dir / "data");
        if (c.data_is_a_file) write_file(dir / "data", "not a folder");
        write_file(dir / "play.replay", c.script);
        opt.headless = false;
        opt.size = {100, 200};
        opt.window_replay = (dir / "play.replay").string();
        NotingApp app;
        testing::internal::CaptureStderr();
        EXPECT_EQ(run(app, opt), c.status);
        // Some messages go to stderr and others to the log, so both are searched as one text.
        const std::string said = testing::internal::GetCapturedStderr() + read_file(dir / "log.txt");
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(!app.calls.empty(), c.launched);
        fs::remove_all(dir / "data");
    }
}

// What OpenGL is on this display ("" without one), asked directly.
std::string opengl_here() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return "";
    std::string gl, err;
    // Makes SDL try OpenGL rather than its own choice. An SDL_RENDER_DRIVER in the environment
    // would win over this hint, so the caller unsets it first.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    if (SDL_Window* w = SDL_CreateWindow("probe", 0, 0, 64, 64, SDL_WINDOW_HIDDEN)) {
        // The renderer belongs to this if statement, so it is gone before its window is destroyed
        // on the next line. If OpenGL cannot be had, gl stays empty.
        if (auto r = SdlRenderer::create_for_window(w, {64, 64}, err)) gl = gl_renderer_name(*r);
        SDL_DestroyWindow(w);
    }
    // Without this the hint would outlast the probe and force OpenGL on the run that follows,
    // whose free choice is the thing under test.
    SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return gl;
}

// OpenGL drawn on the CPU (Mesa's llvmpipe on a machine without a GPU) costs
// several times the CPU and memory of SDL's software renderer: a window left
// to SDL's choice draws with the latter then; a renderer the player names
// (SDL_RENDER_DRIVER) is taken as it is.
TEST_F(Runs, WindowDrawsOnSdlsSoftwareRendererWhereOpenGlRunsOnTheCpu) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display for a window";
    const char* was = std::getenv("SDL_RENDER_DRIVER");
    // Copied because the variable is changed below; was is only tested for null from here on.
    const std::string saved = was ? was : "";
    unsetenv("SDL_RENDER_DRIVER");
    const std::string gl = opengl_here();
    write_file(dir / "play.replay", "frames 1\n");
    opt.headless = false;
    opt.window_replay = (dir / "play.replay").string();
    // Plays the one-frame script, with a renderer named in the environment or none, and returns
    // the renderer's name from the log together with the whole log. It leaves the variable unset,
    // so one call does not affect the next.
    auto renderer_of_a_run = [&](const char* asked) {
        if (asked) setenv("SDL_RENDER_DRIVER", asked, 1);
        NotingApp app;
        EXPECT_EQ(run(app, opt), 0);
        unsetenv("SDL_RENDER_DRIVER");
        const std::string log = read_file(dir / "log.txt");
        // The name stands between the two phrases, and 15 is the length of the first: "points on
        // the software renderer" gives "software". If the first phrase is missing, the name comes
        // back empty.
        const size_t on = log.find(" points on the "), end = log.find(" renderer", on + 15);
        EXPECT_NE(end, std::string::npos) << log;
        return std::make_pair(on == std::string::npos ? "" : log.substr(on + 15, end - on - 15), log);
    };
    auto [picked, log] = renderer_of_a_run(nullptr);
    // What to expect depends on the machine, so the probe decides. Where OpenGL runs on the CPU,
    // either of two log lines may explain the software renderer; elsewhere the log must not
    // mention a switch to it.
    if (draws_on_the_cpu(gl)) {
        EXPECT_EQ(picked, "software") << log;
        EXPECT_TRUE(log.find("view: no GPU device") != std::string::npos ||
                    log.find("drawn on the CPU: SDL's software renderer instead") != std::string::npos)
            << log;
    } else {
        EXPECT_EQ(log.find("SDL's software renderer"), std::string::npos) << gl << "\n" << log;
    }
    // Asked for only where the probe got OpenGL to work. A renderer named by the player is kept
    // even if it draws on the CPU.
    if (!gl.empty()) {
        EXPECT_EQ(renderer_of_a_run("opengl").first, "opengl");
    }
    // Needed only if the variable was set before, since the helper above has already left it
    // unset.
    if (was) setenv("SDL_RENDER_DRIVER", saved.c_str(), 1);
}

}  // namespace
