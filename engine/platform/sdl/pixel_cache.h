#pragma once
// A picture's pixels as worked out for one way of drawing it (stretched to
// a size, or turned into a box), kept while that way holds: particles keep a
// size for many frames, and a still picture is drawn again into every box a
// frame redraws around it. Only the work that precedes the blend is kept;
// the blend onto what lies below is done every time.
#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

namespace eng::platform {

class PixelCache {
public:
    // What decides the kept pixels: the picture (its id and version, see
    // SdlTexture) and the way it is drawn, each user's own numbers.
    using Key = std::array<int64_t, 20>;  // zeros where a user needs fewer

    explicit PixelCache(size_t budget_bytes) : budget_(budget_bytes) {}

    // The pixels kept for `key` (n of them), or null. A key asked for in two
    // frames is worth keeping: `want` then says so, and the caller may
    // make() it.
    uint32_t* find(const Key& key, size_t n, bool& want);
    // Room for n pixels under `key`, the least recently used dropped to make
    // it; null if n alone is over a quarter of the budget.
    uint32_t* make(const Key& key, size_t n);
    // The frame ended: keys asked for from now on are in the next.
    void next_frame() { ++frame_; }
    // Everything kept of picture `id` (the key's second number): it is gone.
    void drop(int64_t id);
    void clear();
    size_t bytes() const { return bytes_; }

private:
    struct Hash {
        size_t operator()(const Key& k) const;
    };
    struct Entry {
        std::vector<uint32_t> px;
        uint64_t first_frame = 0;
        std::list<Key>::iterator at;  // in order_, most recently used first
    };
    void drop_oldest();
    size_t budget_, bytes_ = 0;
    uint64_t frame_ = 0;
    std::unordered_map<Key, Entry, Hash> kept_;
    std::list<Key> order_;
    std::unordered_map<int64_t, size_t> per_id_;  // how many keys each picture has here
    void erase(std::unordered_map<Key, Entry, Hash>::iterator it);
};

// Where a picture drawn may keep what it works out: the cache and the
// picture's id and version (null: kept nowhere).
struct Keep {
    PixelCache* cache = nullptr;
    uint64_t id = 0, version = 0;
};

}  // namespace eng::platform
