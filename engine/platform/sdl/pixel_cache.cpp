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
    auto it = kept_.find(key);
    if (it != kept_.end()) {
        bytes_ -= it->second.px.empty() ? kSightingBytes : it->second.px.size() * 4;
        order_.erase(it->second.at);
        kept_.erase(it);
    }
    while (bytes_ + n * 4 > budget_ && !order_.empty()) drop_oldest();
    order_.push_front(key);
    Entry& e = kept_[key];
    e.first_frame = frame_;
    e.at = order_.begin();
    e.px.resize(n);
    bytes_ += n * 4;
    return e.px.data();
}

void PixelCache::drop_oldest() {
    auto it = kept_.find(order_.back());
    bytes_ -= it->second.px.empty() ? kSightingBytes : it->second.px.size() * 4;
    kept_.erase(it);
    order_.pop_back();
}

void PixelCache::clear() {
    kept_.clear();
    order_.clear();
    bytes_ = 0;
}

}  // namespace eng::platform
