#pragma once
// The key-value store kept across runs: bools and ints; a missing key reads
// false or 0. Changes are kept in memory until flush().
#include <functional>
#include <map>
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
    int flushes_ = 0;
};

// A store that lives in one file: written beside the old one, synced and
// renamed over it, so a crash leaves the old or the new contents, never half.
class FileStore : public Store {
public:
    explicit FileStore(std::string path);
    // Reads the file; one that can't be read is set aside and the store starts empty.
    void load();
    bool flush() override;
    const std::string& path() const { return path_; }
    // Runs after each flush that saved the file (the web build copies the
    // folder to the browser's storage there).
    void set_after_flush(std::function<void()> hook) { after_flush_ = std::move(hook); }

private:
    std::string path_;
    std::function<void()> after_flush_;
};

}  // namespace eng
