#pragma once
// A picture's pixels as worked out for one way of drawing it (stretched to
// a size, or turned into a box), kept while that way holds: particles keep a
// size for many frames, and a still picture is drawn again into every box a
// frame redraws around it. Only the work that precedes the blend is kept;
// the blend onto what lies below is done every time.
//
// The pixels live in one block of the budget's size, taken once and filled
// round and round, the oldest making room: a cache that allocates as it goes
// grows the heap past its budget by many times (what it frees is seldom
// given back).
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <unordered_map>
#include <vector>

namespace eng::platform {

class PixelCache {
public:
    // What decides the kept pixels: the picture (its id and version, see
    // SdlTexture) and the way it is drawn, each user's own numbers.
    using Key = std::array<int64_t, 20>;  // zeros where a user needs fewer

    explicit PixelCache(size_t budget_bytes) : words_(budget_bytes / 4) {}

    // The pixels kept for `key` (n of them), or null. A key asked for in two
    // frames is worth keeping: `want` then says so, and the caller may
    // make() it.
    uint32_t* find(const Key& key, size_t n, bool& want);
    // Room for n pixels under `key`, the oldest dropped to make it; null if
    // n alone is over a quarter of the budget.
    uint32_t* make(const Key& key, size_t n);
    // The frame ended: keys asked for from now on are in the next.
    void next_frame() { ++frame_; }
    // Everything kept of picture `id` (the key's second number): it is gone.
    void drop(int64_t id);
    // The pixels kept now (of the budget).
    size_t bytes() const { return kept_words_ * 4; }

private:
    struct Hash {
        size_t operator()(const Key& k) const;
    };
    struct Entry {
        uint64_t first_frame = 0;
        size_t at = 0, n = 0;  // its pixels in block_, none while only seen
        uint64_t ticket = 0;   // which of ring_'s or seen_'s turns is its own
    };
    using Map = std::unordered_map<Key, Entry, Hash>;
    struct Turn {
        Key key;
        uint64_t ticket;
    };
    void forget(Map::iterator it);
    void drop_front(std::deque<Turn>& q);
    size_t words_, kept_words_ = 0, head_ = 0;
    uint64_t frame_ = 0, tickets_ = 0;
    std::vector<uint32_t> block_;
    Map entries_;
    std::deque<Turn> ring_;  // kept pixels, oldest first, in block_'s order round from head_
    std::deque<Turn> seen_;  // keys only seen, oldest first
    std::unordered_map<int64_t, size_t> per_id_;  // how many keys each picture has here
};

// Where a picture drawn may keep what it works out: the cache and the
// picture's id and version (null: kept nowhere).
struct Keep {
    PixelCache* cache = nullptr;
    uint64_t id = 0, version = 0;
};

}  // namespace eng::platform
