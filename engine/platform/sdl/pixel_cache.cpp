#include "engine/platform/sdl/pixel_cache.h"

#include <algorithm>

namespace eng::platform {
namespace {
// Keys seen but not kept, at most: particles ask for many.
constexpr size_t kMaxSeen = 1024;
}  // namespace

size_t PixelCache::Hash::operator()(const Key& k) const {
    uint64_t h = 0xcbf29ce484222325ull;
    for (int64_t v : k) {
        h ^= uint64_t(v);
        h *= 0x100000001b3ull;
        h ^= h >> 29;
    }
    return size_t(h);
}

uint32_t* PixelCache::find(const Key& key, size_t n, bool& want, bool whole) {
    want = false;
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        if (n == 0 || n > rings_[kMain].words / 4) return nullptr;
        while (seen_.size() >= kMaxSeen) drop_front(seen_);
        Entry& e = entries_[key];
        e.first_frame = frame_;
        e.ticket = ++tickets_;
        seen_.push_back({key, e.ticket});
        ++per_id_[key[1]];
        want = whole && fits_first_sight(n);
        return nullptr;
    }
    Entry& e = it->second;
    if (e.n == n && n > 0) {
        if (e.ring == kMain || e.first_frame == frame_) return pixels(e);
        // Asked for again: worth the main block's longer stay.
        const size_t at = place(kMain, n);
        std::copy_n(pixels(e), n, rings_[kMain].block.data() + at);
        record(key, e, kMain, at);
        return pixels(e);
    }
    want = e.n == 0 && (e.first_frame != frame_ || (whole && fits_first_sight(n)));
    return nullptr;
}

uint32_t* PixelCache::make(const Key& key, size_t n) {
    if (n == 0 || n > rings_[kMain].words / 4) return nullptr;
    auto it = entries_.find(key);
    // Only a key first seen in this frame goes to the first-sight block.
    const bool first_sight = it != entries_.end() && it->second.n == 0 && it->second.first_frame == frame_;
    const int r = first_sight && fits_first_sight(n) ? kFirst : kMain;
    if (it != entries_.end()) forget(it);
    const size_t at = place(r, n);
    Entry& e = entries_[key];
    e.first_frame = frame_;
    e.n = n;
    record(key, e, r, at);
    kept_words_ += n;
    ++per_id_[key[1]];
    return pixels(e);
}

// e's pixels now lie at `at` in ring r: its newest turn there.
void PixelCache::record(const Key& key, Entry& e, int r, size_t at) {
    e.ring = r;
    e.at = at;
    e.ticket = ++tickets_;
    rings_[r].turns.push_back({key, e.ticket});
    rings_[r].head = at + e.n;
}

size_t PixelCache::place(int r, size_t n) {
    Ring& ring = rings_[r];
    if (ring.block.empty()) ring.block.resize(ring.words);
    // The oldest pixels lie from head on (the last round's), then from the
    // block's start: those where the new ones go make room.
    size_t at = ring.head;
    const bool round = at + n > ring.words;
    if (round) at = 0;
    while (!ring.turns.empty()) {
        auto it = entries_.find(ring.turns.front().key);
        if (it == entries_.end() || it->second.ticket != ring.turns.front().ticket || it->second.n == 0) {
            ring.turns.pop_front();  // already gone or moved: its room is free
            continue;
        }
        const Entry& o = it->second;
        const bool last_round_tail = round && o.at >= ring.head;
        if (!last_round_tail && !(o.at < at + n && at < o.at + o.n)) break;
        drop_front(ring.turns);
    }
    return at;
}

void PixelCache::forget(Map::iterator it) {
    kept_words_ -= it->second.n;
    if (auto c = per_id_.find(it->first[1]); c != per_id_.end() && --c->second == 0) per_id_.erase(c);
    entries_.erase(it);
}

// The oldest turn of q, and its key if that turn is still the key's own.
void PixelCache::drop_front(std::deque<Turn>& q) {
    const Turn t = q.front();
    q.pop_front();
    if (auto it = entries_.find(t.key); it != entries_.end() && it->second.ticket == t.ticket) forget(it);
}

void PixelCache::drop(int64_t id) {
    if (!per_id_.count(id)) return;  // most pictures have nothing here
    for (auto it = entries_.begin(); it != entries_.end();) {
        auto next = std::next(it);
        if (it->first[1] == id) forget(it);
        it = next;
    }
}

}  // namespace eng::platform
