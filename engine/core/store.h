#pragma once
// The key-value store kept across runs: bools and ints; a missing key reads
// false or 0. Changes are kept in memory until flush().
#include <functional>
#include <map>
#include <set>
#include <string>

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
    int flush_count() const { return flushes_; }

protected:
    struct Value {
        bool is_bool = false;
        int i = 0;
    };
    std::map<std::string, Value> values_;
    // Keys set since the last flush that saved them.
    std::set<std::string> changed_;
    int flushes_ = 0;
};

// A store that lives in one file: written beside the old one, synced and
// renamed over it, so a crash leaves the old or the new contents, never half.
//
// Several instances may share the file (two windows, two browser tabs). A
// flush after load() takes an exclusive lock ("selkora.store.lock" beside the
// file), reads the file again and applies only the keys this instance set
// since its last save, so it never undoes what another instance saved
// meanwhile; the memory then holds the merged keys. A store that never loaded
// writes its keys whole.
//
// A file whose content is not a store is set aside; one that cannot be read
// (no permission, an I/O error, not a regular file, too large, a symbolic
// link) is left exactly as it is: the store runs from memory and saves fail
// until the file reads again. A failed save keeps its changes for the next flush.
class FileStore : public Store {
public:
    explicit FileStore(std::string path);
    // Reads the file. With `may_set_aside` false it only looks (--print-store):
    // a broken file stays where it is.
    void load(bool may_set_aside = true);
    bool flush() override;
    const std::string& path() const { return path_; }
    // Flushes that failed so far in this run.
    int failed_flushes() const { return failed_; }
    // Runs after each flush that saved the file (the web build copies the
    // folder to the browser's storage there).
    void set_after_flush(std::function<void()> hook) { after_flush_ = std::move(hook); }
    // For the web build, where another tab saves into the browser's copy: from
    // now on, keys saved are also remembered until resync(), which merges them
    // once more into the file as it is then (freshly pulled from the browser).
    void keep_for_resync() { keep_for_resync_ = true; }
    bool resync();

private:
    enum class Disk { Read, Missing, Broken, Unreadable };
    Disk read_disk(std::map<std::string, Value>& out, std::string& why) const;
    void set_aside(const std::string& why);
    bool save(const std::set<std::string>& keys);

    std::string path_;
    std::function<void()> after_flush_;
    bool loaded_ = false, keep_for_resync_ = false;
    std::set<std::string> unsynced_;
    int failed_ = 0;
};

}  // namespace eng
