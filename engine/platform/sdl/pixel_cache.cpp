#include "engine/platform/sdl/pixel_cache.h"

namespace eng::platform {
namespace {
// What a key seen but not yet kept costs the budget: particles ask for many.
constexpr size_t kSightingBytes = 256;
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
    auto it = kept_.find(key);
    if (it == kept_.end()) {
        if (n * 4 > budget_ / 4) return nullptr;
        while (bytes_ + kSightingBytes > budget_ && !order_.empty()) drop_oldest();
        order_.push_front(key);
        Entry& e = kept_[key];
        e.first_frame = frame_;
        e.at = order_.begin();
        bytes_ += kSightingBytes;
        ++per_id_[key[1]];
        return nullptr;
    }
    Entry& e = it->second;
    order_.splice(order_.begin(), order_, e.at);
    if (e.px.size() == n) return e.px.data();
    want = e.px.empty() && e.first_frame != frame_;
    return nullptr;
}

uint32_t* PixelCache::make(const Key& key, size_t n) {
    if (n * 4 > budget_ / 4) return nullptr;
    if (auto it = kept_.find(key); it != kept_.end()) erase(it);
    while (bytes_ + n * 4 > budget_ && !order_.empty()) drop_oldest();
    order_.push_front(key);
    Entry& e = kept_[key];
    e.first_frame = frame_;
    e.at = order_.begin();
    e.px.resize(n);
    bytes_ += n * 4;
    ++per_id_[key[1]];
    return e.px.data();
}

void PixelCache::erase(std::unordered_map<Key, Entry, Hash>::iterator it) {
    bytes_ -= it->second.px.empty() ? kSightingBytes : it->second.px.size() * 4;
    if (auto n = per_id_.find(it->first[1]); n != per_id_.end() && --n->second == 0) per_id_.erase(n);
    order_.erase(it->second.at);
    kept_.erase(it);
}

void PixelCache::drop_oldest() { erase(kept_.find(order_.back())); }

void PixelCache::drop(int64_t id) {
    if (!per_id_.count(id)) return;  // most pictures have nothing here
    for (auto it = order_.begin(); it != order_.end();) {
        const Key& k = *it++;
        if (k[1] == id) erase(kept_.find(k));
    }
}

void PixelCache::clear() {
    kept_.clear();
    order_.clear();
    per_id_.clear();
    bytes_ = 0;
}

}  // namespace eng::platform
