// The store's file, one line each, all ending in '\n':
//   FORMAT 1                             header: the game's name for the format, its version
//   KEY<TAB>b<TAB>0|1                     a bool
//   KEY<TAB>i<TAB>-2147483648..2147483647 an int
//   end<TAB>COUNT<TAB>CRC                 entry count and CRC-32 (8 hex digits) of every byte above
// Keys are sorted; '%', tab, CR, LF and other control bytes in a key are
// written as %XX. Anything else, including a missing or wrong last line, makes
// the file broken: it is set aside and the store starts empty.
//
// Saving: under an flock on "STORE.lock", the file is read again, this
// instance's changed keys are applied, and the result is written to
// "STORE.new" (created fresh: never through a link nor into a file that was
// there) and renamed over the store. A store file that is a symbolic link is
// refused, read or write, and left as it is.
//
// In the background, the saving thread gets a copy of the values and gives
// back what it wrote; the game's thread applies that to memory, keeping every
// key set since the copy was taken, so the two never share a value unlocked.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/core/file_read.h"
#include "engine/core/log.h"
#include "engine/core/store.h"

namespace eng {
namespace {

// The browser build has no threads unless it was built for them: it saves at once.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kHaveThreads = false;
#else
constexpr bool kHaveThreads = true;
#endif

bool needs_escape(unsigned char c) { return c == '%' || c < 0x20 || c == 0x7f; }

std::string encode_key(const std::string& key) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : key) {
        if (needs_escape(c)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Only the exact form encode_key writes is accepted, so one key has one spelling.
bool decode_key(const std::string& s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c != '%') {
            if (needs_escape(c)) return false;
            out += static_cast<char>(c);
            continue;
        }
        if (i + 2 >= s.size()) return false;
        int hi = hex_digit(s[i + 1]), lo = hex_digit(s[i + 2]);
        if (hi < 0 || lo < 0) return false;
        unsigned char d = static_cast<unsigned char>(hi * 16 + lo);
        if (!needs_escape(d)) return false;
        out += static_cast<char>(d);
        i += 2;
    }
    return true;
}

// A decimal int as std::to_string writes it: optional '-', no leading zeros, in range.
bool parse_int(const std::string& s, long long lo, long long hi, long long& out) {
    size_t i = s.size() > 1 && s[0] == '-' ? 1 : 0;
    if (i == s.size()) return false;
    if (s[i] == '0' && s.size() > i + 1) return false;
    if (s == "-0") return false;
    for (size_t j = i; j < s.size(); ++j)
        if (s[j] < '0' || s[j] > '9') return false;
    if (s.size() - i > 19) return false;
    errno = 0;
    out = std::strtoll(s.c_str(), nullptr, 10);
    return errno == 0 && out >= lo && out <= hi;
}

std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> f(1);
    for (char c : line) {
        if (c == '\t')
            f.emplace_back();
        else
            f.back() += c;
    }
    return f;
}

uint32_t crc_of(const std::string& bytes, size_t n) {
    return static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(n)));
}

// The folder to open for syncing the entry `path`.
std::string parent_folder(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool write_all(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Returns an empty string when the text is a whole, valid store; else why not.
std::string parse(const std::string& text, const std::string& header,
                  std::map<std::string, std::pair<bool, int>>& out) {
    if (text.empty()) return "the file is empty";
    if (text.compare(0, header.size(), header) != 0)
        return "the first line is not \"" + header.substr(0, header.size() - 1) + "\"";
    if (text.back() != '\n') return "the last line is cut short";
    size_t last_start = text.rfind('\n', text.size() - 2);
    if (last_start == std::string::npos || last_start + 1 < header.size())
        return "the end line is missing";
    ++last_start;
    std::vector<std::string> end = split_tabs(text.substr(last_start, text.size() - 1 - last_start));
    long long count = 0;
    if (end.size() != 3 || end[0] != "end" || end[2].size() != 8 ||
        !parse_int(end[1], 0, LLONG_MAX, count))
        return "the end line is missing";
    uint32_t crc = 0;
    for (char c : end[2]) {
        if (hex_digit(c) < 0) return "the end line is missing";
        crc = crc * 16 + static_cast<uint32_t>(hex_digit(c));
    }
    if (crc != crc_of(text, last_start)) return "the checksum does not match";

    size_t pos = header.size();
    int line_no = 1;
    while (pos < last_start) {
        ++line_no;
        size_t nl = text.find('\n', pos);
        std::vector<std::string> f = split_tabs(text.substr(pos, nl - pos));
        pos = nl + 1;
        std::string key;
        long long v = 0;
        bool ok = f.size() == 3 && decode_key(f[0], key) &&
                  ((f[1] == "b" && (f[2] == "0" || f[2] == "1")) ||
                   (f[1] == "i" && parse_int(f[2], INT_MIN, INT_MAX, v)));
        if (!ok) return "line " + std::to_string(line_no) + " is not a key line";
        if (out.count(key)) return "line " + std::to_string(line_no) + " repeats a key";
        bool is_bool = f[1] == "b";
        out[key] = {is_bool, is_bool ? (f[2] == "1") : static_cast<int>(v)};
    }
    if (static_cast<long long>(out.size()) != count) return "the entry count does not match";
    return "";
}

std::string timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char b[32];
    std::strftime(b, sizeof b, "%Y%m%d-%H%M%S", &tm);
    return b;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Holds the lock file's flock while alive. Another instance holds it only for
// the moment of one save, so waiting a little is enough; a lock held longer
// (a stopped process) fails this save, which is tried again at the next flush.
class FolderLock {
public:
    FolderLock(const std::string& store_path, const std::function<void()>& pause) : path_(store_path + ".lock") {
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            why_ = "open of " + path_ + " failed: " + std::strerror(errno);
            return;
        }
        struct stat st;
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            why_ = path_ + " is not a regular file";
            release();
            return;
        }
        for (int tries = 0; tries < 200; ++tries) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) {
                why_ = "lock of " + path_ + " failed: " + std::strerror(errno);
                release();
                return;
            }
            if (pause) pause();
            else ::usleep(10000);
        }
        why_ = path_ + " is held by another instance for more than 2 s";
        release();
    }
    ~FolderLock() { release(); }
    bool held() const { return held_; }
    const std::string& why() const { return why_; }

private:
    void release() {
        if (fd_ >= 0) ::close(fd_);  // closing drops the flock
        fd_ = -1;
    }
    std::string path_, why_;
    int fd_ = -1;
    bool held_ = false;
};

}  // namespace

FileStore::FileStore(std::string path, const std::string& format)
    : path_(std::move(path)), header_(format + " 1\n") {}

FileStore::~FileStore() {
    if (held_ > 0) flush_held();
    if (!writer_.joinable()) return;
    drain();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    writer_.join();
}

bool FileStore::save_in_background() {
    if (!kHaveThreads) return false;
    if (writer_.joinable()) return true;
    try {
        writer_ = std::thread([this] { writer_loop(); });
    } catch (const std::system_error& e) {
        log("store: saving at once, as no thread could be started (%s)", e.what());
        return false;
    }
    return true;
}

FileStore::Disk FileStore::read_disk(std::map<std::string, Value>& out, std::string& why) const {
    out.clear();
    std::string text;
    FileRead r = read_whole_file(path_, kMaxStoreBytes, text, /*no_follow=*/true);
    if (r.status == ReadStatus::Missing) return Disk::Missing;
    if (!r.ok()) {
        why = r.why;
        return Disk::Unreadable;
    }
    std::map<std::string, std::pair<bool, int>> parsed;
    why = parse(text, header_, parsed);
    if (!why.empty()) return Disk::Broken;
    for (auto& [k, v] : parsed) out[k] = Value{v.first, v.second};
    return Disk::Read;
}

void FileStore::set_aside(const std::string& why) const {
    // Kept, never deleted, so a person can still look at what was there.
    std::string aside = path_ + ".broken-" + timestamp();
    for (int n = 2; exists(aside); ++n) aside = path_ + ".broken-" + timestamp() + "-" + std::to_string(n);
    if (::rename(path_.c_str(), aside.c_str()) == 0)
        log("store: %s cannot be read (%s); set aside as %s, starting from defaults", path_.c_str(),
            why.c_str(), aside.c_str());
    else
        log("store: %s cannot be read (%s) nor set aside (%s); starting from defaults", path_.c_str(),
            why.c_str(), std::strerror(errno));
}

void FileStore::load(bool may_set_aside) {
    drain();  // what is on its way to the file is read back with the rest
    values_.clear();
    changed_.clear();
    unsynced_.clear();
    loaded_ = true;
    std::string why;
    switch (read_disk(values_, why)) {
    case Disk::Read:
    case Disk::Missing:  // first run: nothing saved yet
        return;
    case Disk::Unreadable:
        // Not damage: the file may read again later (a passing I/O error, a run
        // under another user), so it is never written over while it can't be read.
        log("store: %s cannot be read (%s); left as it is, playing from defaults without saving",
            path_.c_str(), why.c_str());
        return;
    case Disk::Broken:
        if (may_set_aside) set_aside(why);
        else log("store: %s cannot be read (%s); left as it is", path_.c_str(), why.c_str());
        return;
    }
}

FileStore::Copy FileStore::take_copy(const std::set<std::string>& keys) const {
    Copy c;
    c.values = values_;
    c.keys = keys;
    c.taken_at = sets_;
    c.loaded = loaded_;
    c.furthest = furthest_keys_;
    return c;
}

bool FileStore::flush() {
    ++flushes_;
    if (holding_) {
        ++held_;
        return true;
    }
    // This save stands for the held flushes too: it writes every key changed since.
    const int stands_for = 1 + held_;
    held_ = 0;
    if (!writer_.joinable()) {
        Outcome o;
        o.copy = take_copy(changed_);
        o.copy.flushes = stands_for;
        o.saved = write(o.copy, o.merged);
        take_outcome(o);
        return o.saved == Saved::Yes;
    }
    take_finished();
    auto copy = std::make_unique<Copy>(take_copy(changed_));
    copy->flushes = stands_for;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // One still waiting is replaced: this copy holds its keys (those not
        // saved since) with values as new or newer, so the file ends the same.
        if (waiting_) copy->flushes += waiting_->flushes;
        waiting_ = std::move(copy);
    }
    wake_.notify_one();
    return true;
}

bool FileStore::flush_held() {
    if (held_ == 0) return false;
    // The flush below stands for the held ones, counted already.
    --held_;
    --flushes_;
    const bool was_holding = holding_;
    holding_ = false;
    const bool saved = flush() && drain();
    holding_ = was_holding;
    return saved;
}

bool FileStore::drain() {
    // What was held is on its way too.
    if (held_ > 0) flush_held();
    if (writer_.joinable()) {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [this] { return !waiting_ && !writing_; });
    }
    take_finished();
    return last_saved_;
}

void FileStore::writer_loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || waiting_; });
        if (!waiting_) return;  // stopping, with nothing left to save
        Outcome o;
        o.copy = std::move(*waiting_);
        waiting_.reset();
        writing_ = true;
        lock.unlock();
        o.saved = write(o.copy, o.merged);
        lock.lock();
        finished_.push_back(std::move(o));
        writing_ = false;
        idle_.notify_all();
    }
}

void FileStore::take_finished() {
    std::deque<Outcome> done;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done.swap(finished_);
    }
    for (Outcome& o : done) take_outcome(o);
}

void FileStore::take_outcome(Outcome& o) {
    const Copy& c = o.copy;
    auto set_since = [&](const std::string& k) {
        auto it = set_at_.find(k);
        return it != set_at_.end() && it->second > c.taken_at;
    };
    last_saved_ = o.saved == Saved::Yes;
    if (o.saved == Saved::Failed) {
        failed_ += c.flushes;
        return;  // changed_ kept: the next flush tries again
    }
    // The file as written, but for keys the game set since the copy; the
    // progress is the further of the file's and memory's (memory may have
    // caught up with another instance while this save was on its way).
    const Values file = c.furthest.empty() ? Values{} : o.merged;
    for (auto& [k, v] : values_)
        if (set_since(k)) o.merged[k] = v;
    set_furthest(c.furthest, file, values_, o.merged);
    values_ = std::move(o.merged);
    merged();
    if (o.saved == Saved::Unsynced) {
        failed_ += c.flushes;
        return;
    }
    for (auto& k : c.keys) {
        if (set_since(k)) continue;  // its newer value is still to be saved
        changed_.erase(k);
        if (keep_for_resync_) unsynced_.insert(k);
    }
    if (after_flush_) after_flush_();
}

int FileStore::resync() {
    drain();
    std::set<std::string> keys = unsynced_;
    keys.insert(changed_.begin(), changed_.end());
    Outcome o;
    o.copy = take_copy(keys);
    o.saved = write(o.copy, o.merged);
    if (o.saved != Saved::Yes) {
        if (o.saved == Saved::Unsynced) {
            values_ = std::move(o.merged);
            merged();
        }
        ++failed_;
        return 0;
    }
    values_ = std::move(o.merged);
    const bool own = !keys.empty();
    // In the folder now, but only in the browser's copy once pushed().
    unsynced_ = std::move(keys);
    changed_.clear();
    resynced_at_ = sets_;
    merged();
    return own ? 2 : 1;
}

void FileStore::pushed() {
    for (auto it = unsynced_.begin(); it != unsynced_.end();) {
        auto at = set_at_.find(*it);
        // One set again since the resync is pushed by a later one.
        const bool newer = at != set_at_.end() && at->second > resynced_at_;
        it = newer ? std::next(it) : unsynced_.erase(it);
    }
}

bool FileStore::catch_up() {
    if (furthest_keys_.empty() || !loaded_) return false;
    // Unlocked: the file is only ever replaced whole, and only further keys are taken.
    Values disk;
    std::string why;
    if (read_disk(disk, why) != Disk::Read || !take_furthest(furthest_keys_, disk, values_)) return false;
    merged();
    return true;
}

FileStore::Saved FileStore::write(const Copy& copy, std::map<std::string, Value>& merged) const {
    const std::string tmp = path_ + ".new";
    const std::set<std::string>& keys = copy.keys;
    const std::map<std::string, Value>& values = copy.values;
    auto fail = [&](const std::string& why) {
        log("store: cannot save %s (%s)", path_.c_str(), why.c_str());
        return Saved::Failed;
    };
    FolderLock lock(path_, lock_pause_);
    if (!lock.held()) return fail(lock.why());

    merged.clear();
    if (copy.loaded) {
        std::string why;
        Values on_disk;
        switch (read_disk(on_disk, why)) {
        case Disk::Read: {
            merged = on_disk;
            for (auto& k : keys) {
                auto it = values.find(k);
                if (it != values.end()) merged[k] = it->second;
            }
            // The further progress of the two, whole: a copy that played on
            // from older progress never takes the other's away, and a file
            // that went back (wiped meanwhile) gets memory's again.
            set_furthest(copy.furthest, on_disk, values, merged);
            break;
        }
        case Disk::Missing:
            // Gone since load (deleted by hand, or never there): what memory holds is the best copy.
            merged = values;
            break;
        case Disk::Broken:
            set_aside(why);
            merged = values;
            break;
        case Disk::Unreadable:
            return fail("the file there cannot be read: " + why + "; left as it is");
        }
    } else {
        merged = values;
    }

    std::string text = header_;
    for (auto& [k, v] : merged)
        text += encode_key(k) + (v.is_bool ? "\tb\t" : "\ti\t") + std::to_string(v.is_bool ? (v.i != 0) : v.i) +
                "\n";
    char end[64];
    std::snprintf(end, sizeof end, "end\t%zu\t%08X\n", merged.size(),
                  static_cast<unsigned>(crc_of(text, text.size())));
    text += end;

    // One fixed temporary name, so a crash leaves at most one stray file. Only a
    // saver holding the lock touches it, so one found now is left by a killed
    // save: unlink removes it (or a link planted there, never its target).
    if (::unlink(tmp.c_str()) != 0 && errno != ENOENT)
        return fail(std::string("unlink of ") + tmp + " failed: " + std::strerror(errno));
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return fail(std::string("open of ") + tmp + " failed: " + std::strerror(errno));
    auto fail_written = [&](const char* step, int err) {
        ::unlink(tmp.c_str());
        return fail(std::string(step) + " of " + tmp + " failed: " + std::strerror(err));
    };
    if (!write_all(fd, text) || ::fsync(fd) != 0) {
        int err = errno;
        ::close(fd);
        return fail_written("writing", err);
    }
    if (::close(fd) != 0) return fail_written("close", errno);
    // rename replaces a link at path_ itself, never its target; one planted
    // since the read above is replaced by the regular file.
    if (::rename(tmp.c_str(), path_.c_str()) != 0) return fail_written("rename", errno);
    // The rename is only durable once the folder itself is synced.
    int dfd = ::open(parent_folder(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0 || ::fsync(dfd) != 0) {
        int saved = errno;
        if (dfd >= 0) ::close(dfd);
        log("store: saved %s but cannot sync its folder (%s)", path_.c_str(), std::strerror(saved));
        return Saved::Unsynced;
    }
    ::close(dfd);
    return Saved::Yes;
}

}  // namespace eng
