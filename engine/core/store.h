#pragma once
// The key-value store kept across runs: bools and ints; a missing key reads
// false or 0. Changes are kept in memory until flush().
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace eng {

class Store {
public:
    virtual ~Store() = default;
    bool get_bool(const std::string& key) const;
    int get_int(const std::string& key) const;
    void set_bool(const std::string& key, bool v);
    void set_int(const std::string& key, int v);
    // Every key, sorted; bools as "true"/"false".
    std::map<std::string, std::string> dump() const;
    virtual bool flush() { ++flushes_; return true; }
    // Waits until every flush so far is on disk or has failed; true when all
    // of them were saved. Where flush() saves at once there is nothing to wait for.
    virtual bool drain() { return true; }
    int flush_count() const { return flushes_; }

    // Int keys that together only move forward (the saved progress): read in
    // this order and compared in turn, the furthest of two copies is kept
    // whole wherever they meet, whoever saved last. Other keys: the last save wins.
    void keep_furthest(std::vector<std::string> keys) { furthest_keys_ = std::move(keys); }
    // Runs on the game's thread each time memory takes values from the saved
    // copy (a merge with what another instance saved), so the game can update
    // what it mirrors of them.
    void set_on_merge(void (*hook)()) { on_merge_ = hook; }
    // Takes the forward-only keys of the saved copy as it is now when they lie
    // further than memory's, without saving; true when memory changed.
    virtual bool catch_up() { return false; }

protected:
    struct Value {
        bool is_bool = false;
        int i = 0;
    };
    using Values = std::map<std::string, Value>;
    // When `from` lies further than `into` by `keys`, `into` takes from's keys
    // whole (never one of a pair alone); true then.
    static bool take_furthest(const std::vector<std::string>& keys, const Values& from, Values& into);
    // `into`'s `keys` become those of the further of `a` and `b`, whole.
    static void set_furthest(const std::vector<std::string>& keys, const Values& a, const Values& b, Values& into);
    void merged() const {
        if (on_merge_) on_merge_();
    }
    std::vector<std::string> furthest_keys_;
    void (*on_merge_)() = nullptr;
    std::map<std::string, Value> values_;
    // Keys set since the last flush that saved them.
    std::set<std::string> changed_;
    // The number of the last set() of each key, counting every set() of the
    // store, so a save made in the background can tell which keys the game
    // set again after the save took its copy.
    std::map<std::string, unsigned long> set_at_;
    unsigned long sets_ = 0;
    int flushes_ = 0;

private:
    void mark_set(const std::string& key);
};

// A store that lives in one file: written beside the old one, synced and
// renamed over it, so a crash leaves the old or the new contents, never half.
//
// Several instances may share the file (two windows, two browser tabs). A
// flush after load() takes an exclusive lock (the file's name and ".lock",
// beside it), reads the file again and applies only the keys this instance set
// since its last save, so it never undoes what another instance saved
// meanwhile; the memory then holds the merged keys. A store that never loaded
// writes its keys whole.
//
// A file whose content is not a store is set aside; one that cannot be read
// (no permission, an I/O error, not a regular file, too large, a symbolic
// link) is left exactly as it is: the store runs from memory and saves fail
// until the file reads again. A failed save keeps its changes for the next flush.
//
// Keys given to keep_furthest() never move back: a save keeps the further of
// the file's and memory's (a file gone back, e.g. wiped meanwhile, gets
// memory's again), and memory takes the file's when it lies further.
//
// By default flush() writes the file before it returns. After
// save_in_background() a thread of the store's own does the writing: flush()
// hands over a copy of the values and returns at once; saves are made in the
// order of the flushes, and one flush still waiting for the thread is replaced
// by the next (which holds all it would have saved). What a save read back
// from the file reaches memory at the next flush() or drain(), never over a key
// the game set after that save took its copy. Destroying the store drains it.
class FileStore : public Store {
public:
    // `format` is the first word of the file (the game's name for it; files
    // of any other format are not its store).
    FileStore(std::string path, const std::string& format);
    ~FileStore() override;
    FileStore(const FileStore&) = delete;
    FileStore& operator=(const FileStore&) = delete;
    // Reads the file. With `may_set_aside` false it only looks (--print-store):
    // a broken file stays where it is.
    void load(bool may_set_aside = true);
    // Saving at once: true when the file was written. In the background: true
    // once handed over; drain() tells whether it was written.
    bool flush() override;
    bool drain() override;
    // Starts the saving thread; false where there are no threads (the browser
    // build), and the store goes on saving at once.
    bool save_in_background();
    const std::string& path() const { return path_; }
    // Flushes whose save failed so far in this run; in the background they are
    // counted once the thread has reported them (at the next flush or drain).
    int failed_flushes() const { return failed_; }
    // Runs after each flush that saved the file (the web build copies the
    // folder to the browser's storage there), on the game's thread.
    void set_after_flush(std::function<void()> hook) { after_flush_ = std::move(hook); }
    // The pause between tries for a lock another instance holds: 10 ms by
    // default, 200 times before the save gives up ("for more than 2 s").
    // Tests pass one that only counts. Set it before save_in_background().
    void set_lock_pause(std::function<void()> pause) { lock_pause_ = std::move(pause); }
    // For the web build, where another tab saves into the browser's copy: from
    // now on, keys saved are also remembered until resync(), which merges them
    // once more into the file as it is then (freshly pulled from the browser).
    // The keys stay remembered until pushed() says the browser's copy holds
    // them: a failed push loses nothing, and the next resync merges them again.
    void keep_for_resync() { keep_for_resync_ = true; }
    // 0 when the file could not be written; 1 when this instance had nothing
    // of its own to merge, 2 when it had.
    int resync();
    // The folder as the last resync() wrote it is in the browser's copy.
    void pushed();
    bool catch_up() override;
    // The web page's start-up, which has nothing of a player's to save yet:
    // from hold_flushes() until stop_holding() a flush only notes that the
    // file is to be written (the values and their changes stay in memory),
    // so that the page's first frame waits for no write. The first flush
    // after that saves what they held too, as does flush_held() and drain().
    void hold_flushes() { holding_ = true; }
    void stop_holding() { holding_ = false; }
    // Saves what held flushes left unwritten, if any flush did: true when it
    // did and the file was written (the after-flush hook has run then).
    bool flush_held();

private:
    enum class Disk { Read, Missing, Broken, Unreadable };
    enum class Saved { Yes, Failed, Unsynced };  // Unsynced: renamed, but the folder sync failed
    // What one save writes: the game's values as the flush found them.
    struct Copy {
        std::map<std::string, Value> values;
        std::set<std::string> keys;  // this instance's changes to apply
        unsigned long taken_at = 0;  // sets_ then
        bool loaded = false;
        int flushes = 1;  // flushes this save stands for
        std::vector<std::string> furthest;  // keep_furthest()'s keys then
    };
    struct Outcome {
        Copy copy;
        Saved saved = Saved::Failed;
        std::map<std::string, Value> merged;  // the file as written
    };
    Disk read_disk(std::map<std::string, Value>& out, std::string& why) const;
    void set_aside(const std::string& why) const;
    // Only reads path_, header_ and lock_pause_ besides its arguments: it runs on the saving thread.
    Saved write(const Copy& copy, std::map<std::string, Value>& merged) const;
    Copy take_copy(const std::set<std::string>& keys) const;
    // Back on the game's thread: memory and the counts learn how a save went.
    void take_outcome(Outcome& o);
    void take_finished();
    void writer_loop();

    const std::string path_;
    const std::string header_;  // the first line
    std::function<void()> after_flush_, lock_pause_;
    bool loaded_ = false, keep_for_resync_ = false;
    bool holding_ = false;
    int held_ = 0;  // flushes held and not written since
    std::set<std::string> unsynced_;
    unsigned long resynced_at_ = 0;  // sets_ at the last resync()
    int failed_ = 0;
    bool last_saved_ = true;

    // Shared with the saving thread, under mutex_.
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::unique_ptr<Copy> waiting_;  // handed over, not yet taken up
    bool writing_ = false, stopping_ = false;
    std::deque<Outcome> finished_;
    std::thread writer_;
};

}  // namespace eng
