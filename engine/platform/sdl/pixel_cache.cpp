#include "engine/platform/sdl/pixel_cache.h"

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

uint32_t* PixelCache::find(const Key& key, size_t n, bool& want) {
    want = false;
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        if (n == 0 || n > words_ / 4) return nullptr;
        while (seen_.size() >= kMaxSeen) drop_front(seen_);
        Entry& e = entries_[key];
        e.first_frame = frame_;
        e.ticket = ++tickets_;
        seen_.push_back({key, e.ticket});
        ++per_id_[key[1]];
        return nullptr;
    }
    const Entry& e = it->second;
    if (e.n == n && n > 0) return block_.data() + e.at;
    want = e.n == 0 && e.first_frame != frame_;
    return nullptr;
}

uint32_t* PixelCache::make(const Key& key, size_t n) {
    if (n == 0 || n > words_ / 4) return nullptr;
    if (block_.empty()) block_.resize(words_);
    if (auto it = entries_.find(key); it != entries_.end()) forget(it);
    // The oldest pixels lie from head_ on (the last round's), then from the
    // block's start: those where the new ones go make room.
    size_t at = head_;
    const bool round = at + n > words_;
    if (round) at = 0;
    while (!ring_.empty()) {
        auto it = entries_.find(ring_.front().key);
        if (it == entries_.end() || it->second.ticket != ring_.front().ticket || it->second.n == 0) {
            ring_.pop_front();  // already gone: its room is free
            continue;
        }
        const Entry& o = it->second;
        const bool last_round_tail = round && o.at >= head_;
        if (!last_round_tail && !(o.at < at + n && at < o.at + o.n)) break;
        drop_front(ring_);
    }
    Entry& e = entries_[key];
    e.first_frame = frame_;
    e.at = at;
    e.n = n;
    e.ticket = ++tickets_;
    ring_.push_back({key, e.ticket});
    head_ = at + n;
    kept_words_ += n;
    ++per_id_[key[1]];
    return block_.data() + at;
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
