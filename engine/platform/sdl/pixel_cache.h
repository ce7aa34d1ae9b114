#pragma once
// A picture's pixels as worked out for one way of drawing it (stretched to
// a size, or turned into a box), kept while that way holds: particles keep a
// size for many frames, and a still picture is drawn again into every box a
// frame redraws around it. Only the work that precedes the blend is kept;
// the blend onto what lies below is done every time.
//
// The pixels live in blocks taken once and filled round and round, the
// oldest making room: a cache that allocates as it goes grows the heap past
// its budget by many times (what it frees is seldom given back). A key
// asked for in a second frame is kept in the main block. One worked out
// whole the first time anyway (a rocking picture at each new tilt, a
// particle at each new size) may go to a smaller block of its own, so that
// keys never asked for again (a picture dragged) only push out each other;
// asked for again in a later frame, it moves to the main block.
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

    explicit PixelCache(size_t budget_bytes, size_t first_sight_bytes = 0)
        : rings_{Ring{budget_bytes / 4}, Ring{first_sight_bytes / 4}} {}

    // The pixels kept for `key` (n of them), or null. A key asked for in two
    // frames is worth keeping, and so is one asked for the first time that
    // the caller works out `whole` anyway (when there is a first-sight
    // block): `want` then says so, and the caller may make() it.
    uint32_t* find(const Key& key, size_t n, bool& want, bool whole = false);
    // Room for n pixels under `key`, the oldest dropped to make it; null if
    // n alone is over a quarter of the main budget (half the first-sight one).
    uint32_t* make(const Key& key, size_t n);
    // The frame ended: keys asked for from now on are in the next.
    void next_frame() { ++frame_; }
    // Everything kept of picture `id` (the key's second number): it is gone.
    void drop(int64_t id);
    // The pixels kept now (of both budgets).
    size_t bytes() const { return kept_words_ * 4; }

private:
    struct Hash {
        size_t operator()(const Key& k) const;
    };
    struct Entry {
        uint64_t first_frame = 0;
        size_t at = 0, n = 0;  // its pixels in its ring's block, none while only seen
        int ring = 0;
        uint64_t ticket = 0;  // which of its ring's or seen_'s turns is its own
    };
    using Map = std::unordered_map<Key, Entry, Hash>;
    struct Turn {
        Key key;
        uint64_t ticket;
    };
    struct Ring {
        explicit Ring(size_t w) : words(w) {}
        size_t words, head = 0;
        std::vector<uint32_t> block;
        std::deque<Turn> turns;  // kept pixels, oldest first, in block's order round from head
    };
    enum { kMain = 0, kFirst = 1 };
    // Room for n pixels in ring r, the oldest there dropped to make it; its place.
    size_t place(int r, size_t n);
    void record(const Key& key, Entry& e, int r, size_t at);
    bool fits_first_sight(size_t n) const { return n <= rings_[kFirst].words / 2; }
    uint32_t* pixels(const Entry& e) { return rings_[e.ring].block.data() + e.at; }
    void forget(Map::iterator it);
    void drop_front(std::deque<Turn>& q);
    Ring rings_[2];
    size_t kept_words_ = 0;
    uint64_t frame_ = 0, tickets_ = 0;
    Map entries_;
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
