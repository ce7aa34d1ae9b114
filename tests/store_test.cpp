// The saved store's file: round trips, broken files set aside, failed saves,
// and saves cut off by killing the saving process.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <zlib.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/store.h"

namespace {

// The first word of every store file these tests write and read.
const char kStoreFormat[] = "selkora-store";

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

// A store file around the given key lines, with a correct end line.
std::string with_end(const std::string& body, int count) {
    std::string text = "selkora-store 1\n" + body;
    char end[64];
    std::snprintf(end, sizeof end, "end\t%d\t%08lX\n", count,
                  crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    return text + end;
}

class StoreFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = ::testing::TempDir() + "selkora-store-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        dir_ = buf.data();
        path_ = dir_ + "/selkora.store";
        old_sink_ = eng::set_log_sink([this](const std::string& l) { log_.push_back(l); });
    }
    void TearDown() override {
        eng::set_log_sink(old_sink_);
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    // Names in the folder that start with the store's file name, other than the file itself.
    std::vector<std::string> set_aside() const {
        std::vector<std::string> out;
        DIR* d = opendir(dir_.c_str());
        while (dirent* e = d ? readdir(d) : nullptr) {
            std::string n = e->d_name;
            if (n.rfind("selkora.store.broken-", 0) == 0) out.push_back(dir_ + "/" + n);
        }
        if (d) closedir(d);
        return out;
    }

    std::string dir_, path_;
    std::vector<std::string> log_;
    eng::LogSink old_sink_;
};

TEST_F(StoreFile, RoundTripsBoolsIntsAndAwkwardKeys) {
    eng::FileStore a(path_, kStoreFormat);
    a.set_bool("isRunMoreThanOnce", true);
    a.set_bool("Tweet", false);
    a.set_int("Get_Level", 0);
    a.set_int("Get_Current_Level", 6);
    a.set_int("neg", -1);
    a.set_int("min", INT_MIN);
    a.set_int("max", INT_MAX);
    // Keys the format must escape or could mistake for its own lines.
    a.set_int("", 7);
    a.set_bool("tab\there", true);
    a.set_int("line\nbreak\r", 8);
    a.set_int("100%", 9);
    a.set_int("%41", 10);
    a.set_int("end", 11);
    a.set_int("selkora-store 1", 12);
    a.set_bool(std::string("nul\0byte", 8), true);
    a.set_int("b\xc3\xa4\x7f", 13);
    ASSERT_TRUE(a.flush());

    eng::FileStore b(path_, kStoreFormat);
    b.load();
    EXPECT_EQ(b.dump(), a.dump());
    EXPECT_EQ(b.get_int("min"), INT_MIN);
    EXPECT_EQ(b.get_int("max"), INT_MAX);
    EXPECT_EQ(b.get_int("%41"), 10);
    EXPECT_FALSE(b.get_bool("A"));
    EXPECT_TRUE(log_.empty()) << log_.front();
    EXPECT_TRUE(set_aside().empty());

    // A second flush replaces the contents whole.
    b.set_int("Get_Level", 5);
    ASSERT_TRUE(b.flush());
    eng::FileStore c(path_, kStoreFormat);
    c.load();
    EXPECT_EQ(c.dump(), b.dump());
}

TEST_F(StoreFile, NoFileIsAFirstRun) {
    eng::FileStore s(path_, kStoreFormat);
    s.set_int("stale", 1);
    s.load();
    EXPECT_TRUE(s.dump().empty());
    EXPECT_TRUE(log_.empty());
}

TEST_F(StoreFile, BrokenFileIsSetAsideAndDefaultsResult) {
    eng::FileStore good(path_, kStoreFormat);
    good.set_bool("isRunMoreThanOnce", true);
    good.set_int("Get_Level", 3);
    good.set_int("Get_Current_Level", -42);
    ASSERT_TRUE(good.flush());
    const std::string valid = read_file(path_);
    ASSERT_FALSE(valid.empty());
    {
        // The hand-made files below differ from a good one only where their names say.
        write_file(path_, with_end("x\ti\t-10\ny\tb\t1\n", 2));
        eng::FileStore s(path_, kStoreFormat);
        s.load();
        ASSERT_TRUE(log_.empty()) << log_.front();
        EXPECT_EQ(s.get_int("x"), -10);
        EXPECT_TRUE(s.get_bool("y"));
    }

    std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"garbage", "\x89PNG\r\n\x1a\n not a store at all"},
        {"other version", "selkora-store 2" + valid.substr(valid.find('\n'))},
        {"value changed, checksum kept", [&] {
             std::string s = valid;
             s.replace(s.find("\t3\n"), 3, "\t4\n");
             return s;
         }()},
        // Right checksums around lines the format does not write.
        {"bool not 0 or 1", with_end("x\tb\t2\n", 1)},
        {"int with plus", with_end("x\ti\t+5\n", 1)},
        {"int with leading zero", with_end("x\ti\t05\n", 1)},
        {"int too big", with_end("x\ti\t2147483648\n", 1)},
        {"int too small", with_end("x\ti\t-2147483649\n", 1)},
        {"unknown type", with_end("x\ts\t1\n", 1)},
        {"extra field", with_end("x\ti\t1\t2\n", 1)},
        {"escape of a plain byte", with_end("%41\ti\t1\n", 1)},
        {"cut escape", with_end("a%4\ti\t1\n", 1)},
        {"raw control byte in key", with_end("a\x01\ti\t1\n", 1)},
        {"key twice", with_end("x\ti\t1\nx\ti\t2\n", 2)},
        {"count wrong", with_end("x\ti\t1\n", 2)},
        {"trailing bytes", valid + "x"},
        {"doubled", valid + valid},
    };
    // Every cut of a valid file, as a crash mid-write would leave without the rename.
    for (size_t n = 1; n < valid.size(); ++n) cases.push_back({"cut at " + std::to_string(n), valid.substr(0, n)});

    for (auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        std::system(("rm -f '" + dir_ + "'/selkora.store.broken-*").c_str());
        log_.clear();
        write_file(path_, bytes);
        eng::FileStore s(path_, kStoreFormat);
        s.set_int("stale", 1);
        s.load();
        EXPECT_TRUE(s.dump().empty());
        ASSERT_EQ(log_.size(), 1u);
        EXPECT_NE(log_[0].find(path_), std::string::npos) << log_[0];
        EXPECT_NE(log_[0].find("set aside"), std::string::npos) << log_[0];
        auto aside = set_aside();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(read_file(aside[0]), bytes) << "kept as it was";
        EXPECT_NE(access(path_.c_str(), F_OK), 0) << "moved away, not copied";
    }

    // A second broken file in the same second keeps the first one set aside too.
    write_file(path_, "junk 1");
    eng::FileStore(path_, kStoreFormat).load();
    write_file(path_, "junk 2");
    eng::FileStore(path_, kStoreFormat).load();
    EXPECT_EQ(set_aside().size(), 3u);

    // After a set-aside the store saves and loads normally again.
    eng::FileStore fresh(path_, kStoreFormat);
    fresh.load();
    fresh.set_int("Get_Level", 1);
    ASSERT_TRUE(fresh.flush());
    eng::FileStore again(path_, kStoreFormat);
    again.load();
    EXPECT_EQ(again.get_int("Get_Level"), 1);
}

TEST_F(StoreFile, FlushIntoMissingFolderFailsAndLogsOnce) {
    const std::string path = dir_ + "/no/such/folder/selkora.store";
    eng::FileStore s(path, kStoreFormat);
    s.set_int("Get_Level", 2);
    EXPECT_FALSE(s.flush());
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_NE(log_[0].find(path), std::string::npos) << log_[0];
    EXPECT_EQ(s.get_int("Get_Level"), 2) << "memory is kept";
    EXPECT_EQ(s.flush_count(), 1);
}

TEST_F(StoreFile, SecondInstanceNeverUndoesAnotherInstancesSave) {
    {
        eng::FileStore first(path_, kStoreFormat);
        first.load();
        first.set_bool("isRunMoreThanOnce", true);
        first.set_int("Get_Level", 0);
        first.set_int("Get_Current_Level", 1);
        ASSERT_TRUE(first.flush());
    }
    // Both started from (0, 1); the idle one flushes last.
    eng::FileStore idle(path_, kStoreFormat), player(path_, kStoreFormat);
    idle.load();
    player.load();
    player.set_int("Get_Level", 5);
    player.set_int("Get_Current_Level", 6);
    ASSERT_TRUE(player.flush());
    ASSERT_TRUE(idle.flush());
    EXPECT_EQ(idle.get_int("Get_Level"), 5) << "memory holds the merged file";
    // A key the idle one did set is saved, beside the other's.
    idle.set_bool("Tweet", true);
    ASSERT_TRUE(idle.flush());
    ASSERT_TRUE(player.flush());

    eng::FileStore after(path_, kStoreFormat);
    after.load();
    EXPECT_EQ(after.get_int("Get_Level"), 5);
    EXPECT_EQ(after.get_int("Get_Current_Level"), 6);
    EXPECT_TRUE(after.get_bool("Tweet"));
    EXPECT_TRUE(after.get_bool("isRunMoreThanOnce"));
    EXPECT_TRUE(log_.empty()) << log_.front();
}

// A file the store cannot read is not damage: it stays as it is, the store
// plays from memory, and no save writes over it until it reads again.
TEST_F(StoreFile, UnreadableFileIsLeftAsItIsAndNeverWrittenOver) {
    const std::string outside = dir_ + "/outside.store";
    struct Case {
        const char* name;
        std::function<void()> plant;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"folder", [&] { mkdir(path_.c_str(), 0755); }, "it is a folder"},
        {"fifo", [&] { mkfifo(path_.c_str(), 0644); }, "not a regular file"},
        {"link to a device", [&] { (void)!symlink("/dev/zero", path_.c_str()); }, "symbolic link"},
        {"link to a good store", [&] {
             write_file(outside, with_end("Get_Level\ti\t3\n", 1));
             (void)!symlink(outside.c_str(), path_.c_str());
         }, "symbolic link"},
        {"too large", [&] { write_file(path_, with_end(std::string(5u << 20, 'x') + "\ti\t1\n", 1)); },
         "larger than 4 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::system(("rm -rf '" + path_ + "' '" + outside + "'").c_str());
        c.plant();
        struct stat before;
        ASSERT_EQ(lstat(path_.c_str(), &before), 0);
        const std::string outside_before = read_file(outside);
        log_.clear();

        eng::FileStore s(path_, kStoreFormat);
        s.load();
        EXPECT_TRUE(s.dump().empty());
        ASSERT_EQ(log_.size(), 1u);
        EXPECT_NE(log_[0].find(c.why), std::string::npos) << log_[0];
        EXPECT_NE(log_[0].find("left as it is"), std::string::npos) << log_[0];
        s.set_int("Get_Level", 1);
        EXPECT_FALSE(s.flush());
        EXPECT_EQ(s.failed_flushes(), 1);
        EXPECT_EQ(s.get_int("Get_Level"), 1) << "the run goes on from memory";
        // The same from the saving thread.
        ASSERT_TRUE(s.save_in_background());
        s.set_int("Get_Level", 2);
        EXPECT_TRUE(s.flush()) << "handed over";
        EXPECT_FALSE(s.drain());
        EXPECT_EQ(s.failed_flushes(), 2);
        EXPECT_EQ(s.get_int("Get_Level"), 2);

        struct stat after;
        ASSERT_EQ(lstat(path_.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(read_file(outside), outside_before) << "a link's target was written";
        EXPECT_TRUE(set_aside().empty());
    }
}

TEST_F(StoreFile, LookingOnlyNeverSetsABrokenFileAside) {
    write_file(path_, "junk");
    eng::FileStore s(path_, kStoreFormat);
    s.load(/*may_set_aside=*/false);
    EXPECT_TRUE(s.dump().empty());
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(read_file(path_), "junk");
    EXPECT_TRUE(set_aside().empty());
}

// What a killed save or an attacker leaves at the temporary name never decides
// where the store is written.
TEST_F(StoreFile, TemporaryFileIsAlwaysMadeAnew) {
    const std::string tmp = path_ + ".new", outside = dir_ + "/outside";
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"stale file of a killed save", [&] { write_file(tmp, "selkora-store 1\nGet_Le"); }},
        {"link to a file outside", [&] {
             write_file(outside, "precious");
             (void)!symlink(outside.c_str(), tmp.c_str());
         }},
        {"dangling link", [&] { (void)!symlink((dir_ + "/nowhere").c_str(), tmp.c_str()); }},
    };
    for (auto& [name, plant] : cases) {
        SCOPED_TRACE(name);
        std::system(("rm -rf '" + path_ + "' '" + tmp + "' '" + outside + "' '" + dir_ + "/nowhere'").c_str());
        plant();
        eng::FileStore s(path_, kStoreFormat);
        s.load();
        s.set_int("Get_Level", 2);
        ASSERT_TRUE(s.flush()) << (log_.empty() ? "" : log_.back());
        eng::FileStore back(path_, kStoreFormat);
        back.load();
        EXPECT_EQ(back.get_int("Get_Level"), 2);
        EXPECT_NE(access(tmp.c_str(), F_OK), 0);
        EXPECT_EQ(access((dir_ + "/nowhere").c_str(), F_OK), -1);
        if (std::string(name) == "link to a file outside") {
            EXPECT_EQ(read_file(outside), "precious");
        }
        struct stat st;
        ASSERT_EQ(lstat(path_.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
    }
}

TEST_F(StoreFile, FailedSaveIsTriedAgainAtTheNextFlush) {
    const std::string folder = dir_ + "/later";
    eng::FileStore s(folder + "/selkora.store", kStoreFormat);
    s.load();
    s.set_int("Get_Level", 3);
    EXPECT_FALSE(s.flush());
    EXPECT_EQ(s.failed_flushes(), 1);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    EXPECT_TRUE(s.flush()) << "nothing new was set, but the lost change is saved";
    eng::FileStore back(folder + "/selkora.store", kStoreFormat);
    back.load();
    EXPECT_EQ(back.get_int("Get_Level"), 3);
}

TEST_F(StoreFile, SaveWaitsForNoLockHeldLongAndTriesAgainLater) {
    // Another instance stopped in the middle of its save keeps the lock.
    int held = open((path_ + ".lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    eng::FileStore s(path_, kStoreFormat);
    int pauses = 0;
    s.set_lock_pause([&] { ++pauses; });  // the 2 s counted out, not sat out
    s.load();
    s.set_int("Get_Level", 4);
    EXPECT_FALSE(s.flush());
    EXPECT_EQ(pauses, 200) << "tries every 10 ms for 2 s";
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_NE(log_[0].find("held by another instance"), std::string::npos) << log_[0];
    close(held);
    EXPECT_TRUE(s.flush());
    eng::FileStore back(path_, kStoreFormat);
    back.load();
    EXPECT_EQ(back.get_int("Get_Level"), 4);
}

// ---------------------------------------------------------------- saving in the background

// Holds the store's lock as another instance in the middle of its save does.
class HeldLock {
public:
    explicit HeldLock(const std::string& store) : fd_(open((store + ".lock").c_str(), O_RDWR | O_CREAT, 0644)) {}
    ~HeldLock() { release(); }
    bool take() { return fd_ >= 0 && flock(fd_, LOCK_EX) == 0; }
    void release() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

std::map<std::string, std::string> saved(const std::string& path) {
    eng::FileStore s(path, kStoreFormat);
    s.load();
    return s.dump();
}

using Keys = std::map<std::string, std::string>;

TEST_F(StoreFile, BackgroundFlushNeverWaitsForTheLockAndSavesInTurn) {
    {
        eng::FileStore first(path_, kStoreFormat);
        first.set_int("Get_Level", 0);
        ASSERT_TRUE(first.flush());
    }
    const std::string before = read_file(path_);
    eng::FileStore s(path_, kStoreFormat);
    s.load();
    ASSERT_TRUE(s.save_in_background());
    HeldLock lock(path_);
    ASSERT_TRUE(lock.take());
    // Saving at once would wait for the lock and then fail.
    s.set_int("Get_Level", 1);
    EXPECT_TRUE(s.flush());
    s.set_int("Get_Level", 2);
    EXPECT_TRUE(s.flush());
    s.set_bool("Tweet", true);
    EXPECT_TRUE(s.flush());
    EXPECT_EQ(read_file(path_), before) << "written under another instance's lock";
    lock.release();
    EXPECT_TRUE(s.drain());
    EXPECT_EQ(saved(path_), (Keys{{"Get_Level", "2"}, {"Tweet", "true"}}));
    EXPECT_EQ(s.flush_count(), 3);
    EXPECT_EQ(s.failed_flushes(), 0);
    EXPECT_TRUE(log_.empty()) << log_.front();

    // Destroying the store waits for its last save.
    {
        eng::FileStore last(path_, kStoreFormat);
        last.load();
        ASSERT_TRUE(last.save_in_background());
        last.set_int("Get_Current_Level", 3);
        last.flush();
    }
    EXPECT_EQ(saved(path_), (Keys{{"Get_Current_Level", "3"}, {"Get_Level", "2"}, {"Tweet", "true"}}));
}

TEST_F(StoreFile, KeysSetWhileTheWriterSavesKeepTheGamesValues) {
    {
        eng::FileStore first(path_, kStoreFormat);
        first.set_int("Get_Level", 0);
        first.set_int("Get_Current_Level", 1);
        ASSERT_TRUE(first.flush());
    }
    eng::FileStore s(path_, kStoreFormat);
    s.load();
    ASSERT_TRUE(s.save_in_background());
    {
        // Another instance saves after this one loaded.
        eng::FileStore other(path_, kStoreFormat);
        other.load();
        other.set_bool("Tweet", true);
        ASSERT_TRUE(other.flush());
    }
    HeldLock lock(path_);
    ASSERT_TRUE(lock.take());
    s.set_int("Get_Level", 1);
    s.flush();
    // Set by the game while the writer waits for the lock, not flushed yet.
    s.set_int("Get_Level", 2);
    s.set_int("New", 5);
    lock.release();
    ASSERT_TRUE(s.drain());
    EXPECT_EQ(saved(path_), (Keys{{"Get_Current_Level", "1"}, {"Get_Level", "1"}, {"Tweet", "true"}}))
        << "the values as the flush found them";
    EXPECT_EQ(s.dump(), (Keys{{"Get_Current_Level", "1"}, {"Get_Level", "2"}, {"New", "5"}, {"Tweet", "true"}}))
        << "memory: the file as saved, but for the game's later keys";
    s.flush();
    ASSERT_TRUE(s.drain());
    const Keys all = {{"Get_Current_Level", "1"}, {"Get_Level", "2"}, {"New", "5"}, {"Tweet", "true"}};
    EXPECT_EQ(saved(path_), all) << "the later keys reach the file at the next flush";
    EXPECT_EQ(s.dump(), all);
}

TEST_F(StoreFile, FailedBackgroundSaveIsCountedAndTriedAgain) {
    const std::string folder = dir_ + "/later";
    eng::FileStore s(folder + "/selkora.store", kStoreFormat);
    s.load();
    ASSERT_TRUE(s.save_in_background());
    s.set_int("Get_Level", 3);
    EXPECT_TRUE(s.flush()) << "handed over";
    EXPECT_FALSE(s.drain());
    EXPECT_EQ(s.failed_flushes(), 1);
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_NE(log_[0].find(folder), std::string::npos) << log_[0];
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    s.flush();
    EXPECT_TRUE(s.drain()) << "nothing new was set, but the lost change is saved";
    EXPECT_EQ(s.failed_flushes(), 1);
    EXPECT_EQ(s.flush_count(), 2);
    EXPECT_EQ(saved(folder + "/selkora.store"), (Keys{{"Get_Level", "3"}}));
}

// ---------------------------------------------------------------- progress only moves forward

int merges = 0;  // times the game was told of a merge

// Two instances of the game on one folder: a stale one sets its pair and
// saves after the other one saved its own. Whatever the order, the furthest
// pair stays whole in the file and reaches both memories; other keys keep
// the last save.
TEST_F(StoreFile, FurthestPairIsKeptWholeWhoeverSavesLast) {
    struct Case {
        const char* what;
        int other_l, other_c;  // saved by the other instance meanwhile
        int mine_l, mine_c;    // set by the stale one, saved last
        int want_l, want_c;
        bool background;
    } cases[] = {
        {"a lower pair after a higher one", 5, 6, 1, 2, 5, 6, false},
        {"the same, saved in the background", 5, 6, 1, 2, 5, 6, true},
        {"a higher pair after a lower one", 1, 2, 4, 5, 4, 5, false},
        {"an equal level, a higher current one", 3, 5, 3, 4, 3, 5, false},
        {"a lower level with a higher current one is still lower", 2, 3, 1, 9, 2, 3, true},
    };
    const std::vector<std::string> pair = {"Get_Level", "Get_Current_Level"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(path_.c_str());
        {
            eng::FileStore first(path_, kStoreFormat);
            first.set_int("Get_Level", 0);
            first.set_int("Get_Current_Level", 1);
            first.set_bool("Tweet", false);
            ASSERT_TRUE(first.flush());
        }
        eng::FileStore stale(path_, kStoreFormat), other(path_, kStoreFormat);
        merges = 0;
        for (eng::FileStore* s : {&stale, &other}) {
            s->keep_furthest(pair);
            s->load();
        }
        stale.set_on_merge([] { ++merges; });
        if (c.background) {
            ASSERT_TRUE(stale.save_in_background());
        }
        other.set_int("Get_Level", c.other_l);
        other.set_int("Get_Current_Level", c.other_c);
        other.set_bool("Tweet", false);
        ASSERT_TRUE(other.flush());
        stale.set_int("Get_Level", c.mine_l);
        stale.set_int("Get_Current_Level", c.mine_c);
        stale.set_bool("Tweet", true);  // not a forward key: the last save wins
        ASSERT_TRUE(stale.flush());
        ASSERT_TRUE(stale.drain());
        EXPECT_EQ(stale.get_int("Get_Level"), c.want_l);
        EXPECT_EQ(stale.get_int("Get_Current_Level"), c.want_c);
        EXPECT_GE(merges, 1) << "the game was never told of the merge";
        ASSERT_TRUE(other.flush());  // the other one, behind or not, saves again
        Keys want = {{"Get_Current_Level", std::to_string(c.want_c)},
                     {"Get_Level", std::to_string(c.want_l)},
                     {"Tweet", "true"}};
        EXPECT_EQ(saved(path_), want);
        EXPECT_EQ(other.dump(), want);
    }
}

TEST_F(StoreFile, CatchUpTakesOnlyFurtherProgressWithoutSaving) {
    const std::vector<std::string> pair = {"Get_Level", "Get_Current_Level"};
    eng::FileStore s(path_, kStoreFormat), other(path_, kStoreFormat);
    merges = 0;
    s.keep_furthest(pair);
    s.set_on_merge([] { ++merges; });
    s.load();
    s.set_int("Get_Level", 2);
    s.set_int("Get_Current_Level", 3);
    ASSERT_TRUE(s.flush());
    merges = 0;
    other.load();
    const struct {
        int l, c;
        bool taken;
    } steps[] = {{1, 2, false}, {2, 3, false}, {4, 5, true}};
    for (auto& step : steps) {
        other.set_int("Get_Level", step.l);
        other.set_int("Get_Current_Level", step.c);
        other.set_bool("Tweet", true);
        ASSERT_TRUE(other.flush());
        const std::string file = read_file(path_);
        EXPECT_EQ(s.catch_up(), step.taken) << step.l;
        EXPECT_EQ(read_file(path_), file) << "catching up wrote the file";
    }
    EXPECT_EQ(s.get_int("Get_Level"), 4);
    EXPECT_EQ(s.get_int("Get_Current_Level"), 5);
    EXPECT_FALSE(s.get_bool("Tweet")) << "only the forward keys are taken";
    EXPECT_EQ(merges, 1);
    eng::FileStore plain(path_, kStoreFormat);
    plain.load();
    EXPECT_FALSE(plain.catch_up()) << "a store without forward keys has nothing to catch up";
}

// In the background a save's outcome reaches memory later: progress caught
// up from another instance meanwhile is not taken back by it.
TEST_F(StoreFile, CaughtUpProgressOutlivesASaveThatWasOnItsWay) {
    eng::FileStore s(path_, kStoreFormat);
    s.keep_furthest({"Get_Level", "Get_Current_Level"});
    s.load();
    ASSERT_TRUE(s.save_in_background());
    s.set_int("Get_Level", 1);
    s.set_int("Get_Current_Level", 2);
    ASSERT_TRUE(s.flush());
    for (int i = 0; i < 2000 && read_file(path_).find("Get_Level\ti\t1\n") == std::string::npos; ++i) usleep(1000);
    // Another instance saves further; this one catches up before it hears how its own save went.
    write_file(path_, with_end("Get_Current_Level\ti\t6\nGet_Level\ti\t5\n", 2));
    EXPECT_TRUE(s.catch_up());
    ASSERT_TRUE(s.drain());
    EXPECT_EQ(s.get_int("Get_Level"), 5);
    EXPECT_EQ(s.get_int("Get_Current_Level"), 6);
}

// A file that went back under a running game (wiped, or put back from an old
// copy) gets memory's progress again at the next save.
TEST_F(StoreFile, FileThatWentBackGetsMemorysProgressAgain) {
    eng::FileStore s(path_, kStoreFormat);
    s.keep_furthest({"Get_Level", "Get_Current_Level"});
    s.load();
    s.set_int("Get_Level", 3);
    s.set_int("Get_Current_Level", 4);
    ASSERT_TRUE(s.flush());
    write_file(path_, with_end("Get_Current_Level\ti\t1\nGet_Level\ti\t0\nTweet\tb\t1\n", 3));
    ASSERT_TRUE(s.flush());
    EXPECT_EQ(saved(path_), (Keys{{"Get_Current_Level", "4"}, {"Get_Level", "3"}, {"Tweet", "true"}}));
}

// The browser build: a push to the browser's copy can fail after the folder
// was written. The keys merged stay waiting until a push succeeds, so a later
// pull of the browser's older copy merges them again.
TEST_F(StoreFile, KeysWaitForAPushThatSucceeds) {
    eng::FileStore s(path_, kStoreFormat);
    s.load();
    s.keep_for_resync();
    s.set_int("Get_Level", 0);
    ASSERT_TRUE(s.flush());
    EXPECT_EQ(s.resync(), 2) << "a key of its own to push";
    s.pushed();
    const std::string browsers = read_file(path_);  // what the browser holds now
    EXPECT_EQ(s.resync(), 1) << "nothing left of its own";
    s.set_int("Get_Level", 1);
    s.set_bool("Tweet", true);
    ASSERT_TRUE(s.flush());
    ASSERT_EQ(s.resync(), 2);
    // The push failed: the next pull brings the browser's older copy back.
    write_file(path_, browsers);
    EXPECT_EQ(s.resync(), 2);
    EXPECT_EQ(saved(path_), (Keys{{"Get_Level", "1"}, {"Tweet", "true"}}));
    EXPECT_EQ(s.get_int("Get_Level"), 1) << "memory went back with the pull";
    s.pushed();
    // Pushed: another tab's later save of those keys wins now.
    write_file(path_, browsers);
    EXPECT_EQ(s.resync(), 1);
    EXPECT_EQ(s.get_int("Get_Level"), 0);
    // A key set again between a resync and its push waits for the next push.
    s.set_int("Get_Level", 2);
    ASSERT_TRUE(s.flush());
    ASSERT_EQ(s.resync(), 2);
    s.set_int("Get_Level", 3);
    ASSERT_TRUE(s.flush());
    s.pushed();
    write_file(path_, browsers);
    EXPECT_EQ(s.resync(), 2);
    EXPECT_EQ(s.get_int("Get_Level"), 3);
}

// The web page's start-up holds its flushes until its first frame. Whatever
// ends the hold, what the held flushes stood for reaches the file, once, with
// the after-flush hook (the copy to the browser's storage) run for it.
TEST_F(StoreFile, HeldFlushesAreSavedWhateverEndsTheHold) {
    struct Case {
        const char* what;
        std::function<void(eng::FileStore&)> end;  // none: the store is let go still holding
        bool later_key = false;                     // the end sets and flushes a key of its own
    };
    const Case cases[] = {
        {"flush_held", [](eng::FileStore& s) { EXPECT_TRUE(s.flush_held()); }},
        {"a flush after the hold",
         [](eng::FileStore& s) {
             s.stop_holding();
             s.set_bool("Setting_Music_Off", true);
             EXPECT_TRUE(s.flush());
         },
         true},
        {"drain", [](eng::FileStore& s) { EXPECT_TRUE(s.drain()); }},
        {"the store let go", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(path_.c_str());
        int hooks = 0;
        {
            eng::FileStore s(path_, kStoreFormat);
            s.load();
            s.set_after_flush([&] { ++hooks; });
            s.hold_flushes();
            s.set_bool("isRunMoreThanOnce", true);
            s.set_int("Get_Level", 0);
            EXPECT_TRUE(s.flush());
            s.set_int("Get_Current_Level", 1);
            EXPECT_TRUE(s.flush());
            EXPECT_TRUE(saved(path_).empty()) << "written while held";
            EXPECT_EQ(hooks, 0);
            if (c.end) {
                c.end(s);
                EXPECT_FALSE(s.flush_held()) << "saved twice";
            }
            EXPECT_EQ(s.flush_count(), c.later_key ? 3 : 2);
            EXPECT_EQ(s.failed_flushes(), 0);
        }
        Keys want{{"Get_Current_Level", "1"}, {"Get_Level", "0"}, {"isRunMoreThanOnce", "true"}};
        if (c.later_key) want["Setting_Music_Off"] = "true";
        EXPECT_EQ(saved(path_), want);
        EXPECT_EQ(hooks, 1);
    }
}

// A held save that fails counts every flush it stood for, and the next flush tries again.
TEST_F(StoreFile, FailedHeldSaveCountsEveryHeldFlush) {
    const std::string folder = dir_ + "/later";
    eng::FileStore s(folder + "/selkora.store", kStoreFormat);
    s.load();
    s.hold_flushes();
    s.set_int("Get_Level", 3);
    s.flush();
    s.flush();
    s.stop_holding();
    EXPECT_FALSE(s.flush_held());
    EXPECT_EQ(s.failed_flushes(), 2);
    EXPECT_EQ(s.flush_count(), 2);
    EXPECT_FALSE(s.flush_held()) << "nothing held any more";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    EXPECT_TRUE(s.flush());
    EXPECT_EQ(saved(folder + "/selkora.store"), (Keys{{"Get_Level", "3"}}));
}

// What generation g writes: every value derives from g, and the number of keys
// changes with it, so a file mixing two generations or cut short shows.
void fill(eng::Store& s, int g) {
    s.set_int("gen", g);
    s.set_bool("odd", g % 2);
    for (int i = 0; i < 3 + g % 5; ++i) s.set_int("k" + std::to_string(i), g % 2 ? -g * 1000 - i : g * 7 + i);
}

TEST_F(StoreFile, KilledWhileFlushingLeavesOldOrNewStore) {
    const int kKills = 200;
    std::mt19937 rng(12345);
    int last_gen = 0, mid_first = 0;
    for (int round = 0; round < kKills; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int done[2];
        ASSERT_EQ(pipe(done), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Child: go on from what is saved and flush new generations until killed,
            // telling the parent after each whole flush.
            alarm(20);  // never outlives a parent that died
            close(done[0]);
            eng::set_log_sink(nullptr);
            eng::FileStore last(path_, kStoreFormat);
            last.load();
            int g = last.get_int("gen");
            for (;;) {
                eng::FileStore s(path_, kStoreFormat);  // fresh, so no keys linger from the last generation
                fill(s, ++g);
                if (!s.flush()) _exit(3);
                (void)!write(done[1], "x", 1);
            }
        }
        close(done[1]);
        // Let 0, 1 or 2 flushes finish, then kill at a random moment of the ones after.
        int finished = std::uniform_int_distribution<int>(0, 2)(rng);
        char c;
        for (int i = 0; i < finished; ++i) ASSERT_EQ(read(done[0], &c, 1), 1);
        usleep(static_cast<useconds_t>(std::uniform_int_distribution<int>(0, 3000)(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped on its own: " << status;
        close(done[0]);

        log_.clear();
        eng::FileStore s(path_, kStoreFormat);
        s.load();
        ASSERT_TRUE(log_.empty()) << log_.front();
        int g = s.get_int("gen");
        if (g == 0) {
            ASSERT_TRUE(s.dump().empty()) << "before the first save there is no file";
        } else {
            eng::Store expect;
            fill(expect, g);
            ASSERT_EQ(s.dump(), expect.dump()) << "generation " << g;
        }
        ASSERT_GE(g, last_gen + finished) << "a finished save was lost";
        mid_first += finished == 0 && g == last_gen;
        last_gen = g;
    }
    std::printf("[ store ] %d kills, %d generations saved, %d kills before a child's first save ended\n", kKills,
                last_gen, mid_first);
}

}  // namespace
