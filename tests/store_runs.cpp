// The real binary against what can happen to its files: killed while a level
// saves, a second instance on the same data folder, and hostile files planted
// in a copy of the assets or the data folder.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/sdl/sdl_audio.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << bytes;
}

bool has_line(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

struct Finished {
    int status = -1;     // exit status, or -signal
    long peak_kb = 0;    // ru_maxrss of the child
};

// Starts the binary in `cwd` (where its screenshots go), its stdout and stderr into files there.
pid_t start(const fs::path& cwd, const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    alarm(120);  // never outlives a stuck test
    if (chdir(cwd.c_str()) != 0) _exit(120);
    int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    std::string bin = SELKORA_BIN;
    argv.push_back(bin.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    _exit(127);
}

Finished finish(pid_t pid) {
    int st = 0;
    rusage ru{};
    Finished f;
    if (wait4(pid, &st, 0, &ru) != pid) return f;
    f.status = WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
    f.peak_kb = ru.ru_maxrss;
    return f;
}

class StoreRuns : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = ::testing::TempDir() + "selkora-runs-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        work_ = buf.data();
        data_ = work_ / "data";
        // Level 1 from the main menu, without its screenshots (they only cost time here).
        std::ifstream in(fs::path(SELKORA_TEST_DATA_DIR) / "level1.replay");
        std::string line, script;
        while (std::getline(in, line))
            if (line.rfind("screenshot", 0) != 0) script += line + "\n";
        level1_ = work_ / "level1.replay";
        write_file(level1_, script);
    }
    void TearDown() override { fs::remove_all(work_); }

    std::vector<std::string> game_args(const fs::path& replay) const {
        std::vector<std::string> a = {"--headless", "--data-dir", data_.string(), "--log", (work_ / "log.txt").string()};
        if (!replay.empty()) a.insert(a.end(), {"--replay", replay.string()});
        return a;
    }
    Finished play(const std::vector<std::string>& args) { return finish(start(work_, args)); }

    // "Get_Level,Get_Current_Level" as saved, "-" when there is no store yet.
    std::string saved_pair() {
        Finished f = play({"--data-dir", data_.string(), "--print-store"});
        EXPECT_EQ(f.status, 0);
        std::string out = read_file(work_ / "stdout.txt");
        auto value = [&](const std::string& key) -> std::string {
            size_t at = ("\n" + out).find("\n" + key + "=");
            if (at == std::string::npos) return "";
            size_t b = at + key.size() + 1, e = out.find('\n', b);
            return out.substr(b, e - b);
        };
        std::string l = value("Get_Level"), c = value("Get_Current_Level");
        if (l.empty() && c.empty()) return "-";
        return l + "," + c;
    }

    // Whether the store file holds level 1's pair, read as it is now (it is
    // only ever replaced whole).
    bool new_pair_in_file() const {
        const std::string text = read_file(data_ / "selkora.store");
        return has_line(text, "Get_Level\ti\t1") && has_line(text, "Get_Current_Level\ti\t2");
    }

    // Starts an instance on `replay` (which begins "frames 1", "screenshot
    // idle.png") and stops it once it stands in the main menu.
    pid_t start_held(const fs::path& replay) {
        pid_t pid = start(work_, game_args(replay));
        while (read_file(work_ / "log.txt").find("idle.png") == std::string::npos) {
            int st;
            if (waitpid(pid, &st, WNOHANG) != 0) {
                ADD_FAILURE() << "the held instance ended early";
                return pid;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        kill(pid, SIGSTOP);
        return pid;
    }
    // Plays `replay` start to end in another instance on the same data folder,
    // with its log and output in the folder `name`.
    Finished play_beside(const std::string& name, const fs::path& replay) {
        fs::path dir = work_ / name;
        fs::create_directories(dir);
        std::vector<std::string> args = game_args(replay);
        args[4] = (dir / "log.txt").string();
        Finished f = finish(start(dir, args));
        EXPECT_EQ(f.status, 0) << read_file(dir / "stderr.txt");
        return f;
    }

    fs::path work_, data_, level1_;
};

int env_count(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// Kills at random instants of a level-1 play and right after its save is
// written; after each, a restart must find the old pair or the new one,
// never a torn one, and never the old one once the new one was in the file.
// The game saves in the background, so its "1" only says the save is on its way.
// SELKORA_KILLS sets the number of each kind (tools/store-kills runs 200).
TEST_F(StoreRuns, KillsDuringALevelNeverLeaveATornOrOlderPair) {
    const int kills = env_count("SELKORA_KILLS", 12);
    const fs::path log = work_ / "log.txt";
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(play(game_args(level1_)).status, 0);
    const double play_us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_EQ(saved_pair(), "1,2");

    std::mt19937 rng(20261223);
    int counts[2][3] = {};  // [aimed][no store, old pair, new pair]
    for (int round = 0; round < 2 * kills; ++round) {
        const bool aimed = round % 2 == 1;
        SCOPED_TRACE(std::string(aimed ? "aimed" : "random") + " kill, round " + std::to_string(round));
        fs::remove_all(data_);
        fs::remove(log);
        pid_t pid = start(work_, game_args(level1_));
        if (!aimed) {
            std::this_thread::sleep_for(std::chrono::microseconds(
                std::uniform_int_distribution<long>(0, long(play_us * 1.05))(rng)));
        } else {
            // The exit's flushes follow the level's save.
            while (!new_pair_in_file()) {
                int st;
                if (waitpid(pid, &st, WNOHANG) != 0) {
                    ASSERT_TRUE(new_pair_in_file()) << "the game ended before saving";
                    break;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<long>(0, 1500)(rng)));
        }
        const bool saved = new_pair_in_file();
        kill(pid, SIGKILL);
        finish(pid);
        const std::string logged = read_file(log);
        const std::string before = saved_pair();
        ASSERT_EQ(play(game_args({})).status, 0) << "the restart failed: " << read_file(work_ / "stderr.txt");
        const std::string after = saved_pair();
        if (saved) {
            EXPECT_EQ(before, "1,2");
        } else {
            EXPECT_TRUE(before == "-" || before == "0,1" || before == "1,2") << before;
        }
        EXPECT_EQ(after, before == "-" ? "0,1" : before) << "the restart changed the pair";
        ASSERT_FALSE(HasFailure()) << logged;
        counts[aimed][before == "-" ? 0 : before == "0,1" ? 1 : 2]++;
    }
    for (int a = 0; a < 2; ++a)
        std::printf("[ kills ] %d %s kills: %d before the first save, %d with (0, 1), %d with (1, 2)\n", kills,
                    a ? "aimed" : "random", counts[a][0], counts[a][1], counts[a][2]);
    EXPECT_EQ(counts[1][2], kills) << "every aimed kill came after the save";
}

TEST_F(StoreRuns, AnIdleInstanceNeverUndoesWhatAnotherSaved) {
    // The earlier instance starts first, is held still while the later one plays
    // level 1 start to end, then goes on and exits (flushing) last.
    const fs::path idle = work_ / "idle.replay";
    write_file(idle, "frames 1\nscreenshot idle.png\nwait 1\n");
    pid_t earlier = start_held(idle);
    play_beside("later", level1_);
    kill(earlier, SIGCONT);
    EXPECT_EQ(finish(earlier).status, 0) << read_file(work_ / "stderr.txt");
    EXPECT_TRUE(has_line(read_file(work_ / "later" / "log.txt"), "Current_Level_Int==================2"));
    EXPECT_EQ(saved_pair(), "1,2");
}

// A replay from tests/data without its screenshots (they only cost time here).
std::string replay_script(const std::string& name) {
    std::ifstream in(fs::path(SELKORA_TEST_DATA_DIR) / name);
    std::string line, script;
    while (std::getline(in, line))
        if (line.rfind("screenshot", 0) != 0) script += line + "\n";
    return script;
}

// The pair the last "Current_Level_Int==================N" line of a log saved, "0,1" without one.
std::string pair_logged(const std::string& log) {
    const std::string mark = "\nCurrent_Level_Int==================";
    size_t at = ("\n" + log).rfind(mark);
    if (at == std::string::npos) return "0,1";
    const int current = std::atoi(log.c_str() + at + mark.size() - 1);
    return std::to_string(current - 1) + "," + std::to_string(current);
}

// The stale instance waits in the main menu while another plays levels 1 and
// 2; then it plays level 1. It must not take levels away, and the level select
// it goes back to shows the furthest progress.
TEST_F(StoreRuns, AStaleInstanceFinishingALowerLevelKeepsTheFurthestProgress) {
    const fs::path stale_replay = work_ / "stale.replay", log = work_ / "log.txt";
    write_file(stale_replay, "frames 1\nscreenshot idle.png\n" + replay_script("level1.replay"));
    write_file(work_ / "level2.replay", replay_script("level2.replay"));
    pid_t stale = start_held(stale_replay);
    play_beside("other", work_ / "level2.replay");
    EXPECT_EQ(pair_logged(read_file(work_ / "other" / "log.txt")), "2,3");
    EXPECT_EQ(saved_pair(), "2,3");
    kill(stale, SIGCONT);
    EXPECT_EQ(finish(stale).status, 0) << read_file(work_ / "stderr.txt");
    const std::string said = read_file(log);
    EXPECT_TRUE(has_line(said, "Else in level SCreen")) << said;
    EXPECT_FALSE(has_line(said, "Current_Level_Int==================2")) << said;
    // The level select after level 1 shows levels 1 to 3 open.
    EXPECT_EQ(said.substr(said.rfind("o to in level no")), "o to in level no 3\n") << said;
    EXPECT_EQ(saved_pair(), "2,3");
}

// Ten instances on one folder at once, each playing one to three levels from
// the first run after waiting in the main menu for a while (so that one
// holding older progress often finishes after others went further): the
// store ends at the furthest pair any of them saved.
TEST_F(StoreRuns, TenInstancesAtOnceEndAtTheFurthestProgress) {
    const char* replays[] = {"level1.replay", "level2.replay", "level3.replay"};
    const int rounds = env_count("SELKORA_STORE_ROUNDS", 15);
    std::mt19937 rng(20261226);
    int behind = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove_all(data_);
        std::vector<pid_t> pids;
        std::vector<fs::path> dirs;
        for (int i = 0; i < 10; ++i) {
            dirs.push_back(work_ / ("i" + std::to_string(i)));
            fs::create_directories(dirs.back());
            // The shorter the play, the longer the wait, so the saves of the three
            // kinds come mixed and often the last one is of the lowest level.
            const int kind = (i + round) % 3, waits[] = {55, 25, 0};
            const fs::path replay = dirs.back() / "play.replay";
            write_file(replay, "wait " + std::to_string(waits[kind] + std::uniform_int_distribution<int>(0, 20)(rng)) +
                                   "\n" + replay_script(replays[kind]));
            std::vector<std::string> args = game_args(replay);
            args[4] = (dirs.back() / "log.txt").string();
            pids.push_back(start(dirs.back(), args));
        }
        std::string furthest = "0,1";
        for (size_t i = 0; i < pids.size(); ++i) {
            EXPECT_EQ(finish(pids[i]).status, 0) << read_file(dirs[i] / "stderr.txt");
            const std::string p = pair_logged(read_file(dirs[i] / "log.txt"));
            if (p > furthest) furthest = p;  // one digit each: text order is level order
        }
        const std::string got = saved_pair();
        EXPECT_EQ(got, furthest);
        behind += got != furthest;
    }
    std::printf("[ instances ] %d rounds of ten: %d ended behind the furthest progress\n", rounds, behind);
}

// ---------------------------------------------------------------- planted files

// A folder of links to every built asset, one of which a case replaces.
void link_assets(const fs::path& to) {
    fs::create_directories(to);
    for (auto& e : fs::directory_iterator(SELKORA_ASSET_DIR)) fs::create_symlink(e.path(), to / e.path().filename());
}

// A PNG's signature and IHDR claiming w x h, then nothing: 100 bytes in all.
std::string png_claiming(uint32_t w, uint32_t h) {
    std::string b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8) b += char((v >> s) & 0xff);
    b.resize(100, '\0');
    return b;
}

void sparse_file(const fs::path& p, off_t size) {
    int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
}

// A real PNG of 4096x4096 (within the cap, 64 MiB decoded) that compresses
// to a few dozen KB, as a damaged install might hold; made once.
const fs::path& big_real_png() {
    static const fs::path p = [] {
        fs::path f = fs::temp_directory_path() / ("selkora-big-" + std::to_string(getpid()) + ".png");
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4096, 4096, 32, SDL_PIXELFORMAT_RGBA32);
        if (s) {
            SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 200, 120, 140, 255));
            IMG_SavePNG(s, f.c_str());
            SDL_FreeSurface(s);
        }
        return f;
    }();
    return p;
}

enum class Plant { Fifo, LinkToZero, Huge, HugePicture, OtherSize };

void plant(const fs::path& p, Plant how) {
    fs::remove(p);
    switch (how) {
    case Plant::Fifo: ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); break;
    case Plant::LinkToZero: fs::create_symlink("/dev/zero", p); break;
    case Plant::Huge: sparse_file(p, off_t(200) << 20); break;
    case Plant::HugePicture: write_file(p, png_claiming(65535, 65535)); break;
    case Plant::OtherSize: fs::copy_file(big_real_png(), p); break;
    }
}

// Far above a normal play (about 80 MB) and far below what an unchecked file takes (GBs).
constexpr long kPeakBoundKb = 250 * 1024;

TEST_F(StoreRuns, PlantedFilesAreRefusedAndTheGameGoesOn) {
    struct Case {
        const char* name;
        enum { Assets, Store, Replay } where;
        const char* file;  // in the assets, or ignored
        Plant how;
        int status;
        const char* logged;  // in the log or on stderr
    };
    const std::vector<Case> cases = {
        {"picture claiming 65535x65535", Case::Assets, "Mainscreen_bg.png", Plant::HugePicture, 0,
         "image: cannot load \"Mainscreen_bg.png\": 65535x65535, beyond 4096x4096"},
        {"picture of another size than built", Case::Assets, "Mainscreen_bg.png", Plant::OtherSize, 0,
         "image: cannot load \"Mainscreen_bg.png\": 4096x4096, not the 768x1024 it was built at"},
        {"picture as a FIFO", Case::Assets, "Mainscreen_bg.png", Plant::Fifo, 0, "it is not a regular file"},
        {"picture linked to /dev/zero", Case::Assets, "Mainscreen_bg.png", Plant::LinkToZero, 0,
         "it is not a regular file"},
        {"picture of 200 MB", Case::Assets, "Mainscreen_bg.png", Plant::Huge, 0, "larger than 32 MiB"},
        {"plist as a FIFO", Case::Assets, "HomeScreen.plist", Plant::Fifo, 0,
         "particles: cannot load \"HomeScreen.plist\": it is not a regular file"},
        {"plist linked to /dev/zero", Case::Assets, "HomeScreen.plist", Plant::LinkToZero, 0,
         "particles: cannot load \"HomeScreen.plist\": it is not a regular file"},
        {"plist of 200 MB", Case::Assets, "HomeScreen.plist", Plant::Huge, 0, "larger than 4 MiB"},
        {"store as a FIFO", Case::Store, "", Plant::Fifo, 1, "it is not a regular file); left as it is"},
        {"store linked to /dev/zero", Case::Store, "", Plant::LinkToZero, 1, "it is a symbolic link); left as it is"},
        {"store of 200 MB", Case::Store, "", Plant::Huge, 1, "larger than 4 MiB); left as it is"},
        {"replay as a FIFO", Case::Replay, "", Plant::Fifo, 2, "it is not a regular file"},
        {"replay linked to /dev/zero", Case::Replay, "", Plant::LinkToZero, 2, "it is not a regular file"},
        {"replay of 200 MB", Case::Replay, "", Plant::Huge, 2, "larger than 16 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data_);
        fs::remove_all(work_ / "assets");
        fs::create_directories(data_);
        link_assets(work_ / "assets");
        fs::path replay = level1_;
        if (c.where == Case::Assets) plant(work_ / "assets" / c.file, c.how);
        if (c.where == Case::Store) plant(data_ / "selkora.store", c.how);
        if (c.where == Case::Replay) plant(replay = work_ / "planted.replay", c.how);
        std::vector<std::string> args = game_args(replay);
        args.insert(args.end(), {"--assets", (work_ / "assets").string()});
        Finished f = play(args);
        const std::string said = read_file(work_ / "log.txt") + read_file(work_ / "stderr.txt");
        EXPECT_EQ(f.status, c.status) << said;
        EXPECT_NE(said.find(c.logged), std::string::npos) << said;
        EXPECT_LT(f.peak_kb, kPeakBoundKb);
        if (c.status == 0) {
            EXPECT_TRUE(has_line(said, "Current_Level_Int==================2")) << "level 1 played";
        }
        std::printf("[ planted ] %-30s exit %d, peak %ld KiB\n", c.name, f.status, f.peak_kb);
    }
}

// Every picture of the install replaced by a real 4096x4096 PNG: each is
// refused as damaged (stand-ins drawn), and the menus and level 1 still play
// in a normal play's memory, not gigabytes.
TEST_F(StoreRuns, AnInstallOfDamagedPicturesPlaysInBoundedMemory) {
    const fs::path assets = work_ / "assets";
    link_assets(assets);
    int replaced = 0;
    for (auto& e : fs::directory_iterator(assets))
        if (e.path().extension() == ".png") {
            fs::remove(e.path());
            fs::create_symlink(big_real_png(), e.path());
            ++replaced;
        }
    ASSERT_GT(replaced, 100);
    std::vector<std::string> args = game_args(level1_);
    args.insert(args.end(), {"--assets", assets.string()});
    Finished f = play(args);
    const std::string said = read_file(work_ / "log.txt");
    EXPECT_EQ(f.status, 0) << read_file(work_ / "stderr.txt");
    EXPECT_TRUE(has_line(said, "Current_Level_Int==================2")) << "level 1 played";
    size_t refused = 0;
    for (size_t at = said.find(", not the "); at != std::string::npos; at = said.find(", not the ", at + 1)) ++refused;
    EXPECT_GT(refused, 20u) << said;
    EXPECT_LT(f.peak_kb, kPeakBoundKb);
    std::printf("[ damaged ] %d pictures of 4096x4096: %zu refused, exit %d, peak %ld KiB\n", replaced, refused,
                f.status, f.peak_kb);
}

// Sounds play only where there is a mixer, so these run the mixer in a child
// of their own on SDL's dummy audio device.
TEST_F(StoreRuns, PlantedSoundsStaySilentAndTheGameGoesOn) {
    const std::vector<std::pair<const char*, Plant>> cases = {
        {"FIFO", Plant::Fifo}, {"link to /dev/zero", Plant::LinkToZero}, {"200 MB", Plant::Huge}};
    for (auto& [name, how] : cases) {
        SCOPED_TRACE(name);
        fs::remove_all(work_ / "assets");
        link_assets(work_ / "assets");
        plant(work_ / "assets" / "bg.mp3", how);
        plant(work_ / "assets" / "Button.mp3", how);
        const fs::path said = work_ / "audio.txt";
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            alarm(60);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            std::FILE* out = std::fopen(said.c_str(), "w");
            eng::set_log_sink([out](const std::string& l) { std::fprintf(out, "%s\n", l.c_str()); });
            if (SDL_Init(0) != 0) _exit(3);
            auto audio = eng::open_audio((work_ / "assets").string(), false);
            audio->play_music("bg.mp3", true);
            audio->play_effect("Button.mp3", false, 1, 0, 1);
            audio.reset();
            std::fclose(out);
            _exit(0);
        }
        Finished f = finish(pid);
        const std::string logged = read_file(said);
        EXPECT_EQ(f.status, 0) << logged;
        EXPECT_NE(logged.find("audio: cannot load music"), std::string::npos) << logged;
        EXPECT_NE(logged.find("audio: cannot load sound"), std::string::npos) << logged;
        EXPECT_LT(f.peak_kb, kPeakBoundKb);
        std::printf("[ planted ] sound as %-18s exit %d, peak %ld KiB\n", name, f.status, f.peak_kb);
    }
}

}  // namespace
