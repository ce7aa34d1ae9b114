#include "engine/core/texture_cache.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "engine/core/file_read.h"
#include "engine/core/log.h"
#include "engine/core/png_size.h"

namespace eng {
namespace {

// The browser build has no threads unless it was built for them: prefetched
// pictures are then decoded by pump() between frames.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr unsigned kWorkers = 0;
#else
constexpr unsigned kWorkers = 4;
#endif

constexpr size_t kMaxTrimTableBytes = 1u << 20;

}  // namespace

TextureCache::TextureCache() = default;

TextureCache::~TextureCache() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    for (auto& t : workers_) t.join();
}

void TextureCache::set_root(std::string dir) {
    root_ = std::move(dir);
    read_trims();
}

namespace {

// A column as sscanf's "%d" reads it (blanks and a sign first, anything after
// the digits left): the table has a row for each of the package's pictures,
// read at every start, and sscanf's machinery was the most of it on the web.
bool column_int(const std::string& c, int& out) {
    const char* start = c.c_str();
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(start, &end, 10);
    if (end == start || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    out = int(v);
    return true;
}

}  // namespace

void TextureCache::read_trims() {
    trims_.clear();
    // Read whole with a cap, like every file the game loads; none is fine (tests, benchmarks).
    std::string text;
    if (!read_whole_file(path_of("trim.tsv"), kMaxTrimTableBytes, text).ok()) return;
    int line_no = 0;
    std::vector<std::string> cols;
    for (size_t at = 0; at < text.size();) {
        size_t eol = text.find('\n', at);
        if (eol == std::string::npos) eol = text.size();
        const std::string line = text.substr(at, eol - at);
        at = eol + 1;
        ++line_no;
        if (line.empty() || line[0] == '#') continue;
        cols.clear();
        // Split at each tab; a tab at the very end starts no column.
        for (size_t from = 0; from < line.size();) {
            size_t tab = line.find('\t', from);
            if (tab == std::string::npos) tab = line.size();
            cols.push_back(line.substr(from, tab - from));
            from = tab + 1;
        }
        Trim t;
        int w = 0, h = 0, left = -1, top = -1, cut_w = 0, cut_h = 0;
        // The stored picture's own size came later: a table without it is still read.
        const bool sized = cols.size() == 8;
        if ((cols.size() != 6 && !sized) || !column_int(cols[2], w) || !column_int(cols[3], h) ||
            !column_int(cols[4], left) || !column_int(cols[5], top) || w <= 0 || h <= 0 || left < 0 || top < 0 ||
            left >= w || top >= h ||
            (sized && (!column_int(cols[6], cut_w) || !column_int(cols[7], cut_h) || cut_w <= 0 || cut_h <= 0 ||
                       left + cut_w > w || top + cut_h > h))) {
            // A picture without its row is drawn at its own size: wrong, but visibly so.
            log("image: trim.tsv:%d is malformed", line_no);
            continue;
        }
        t.group = cols[1];
        t.full = {float(w), float(h)};
        t.left = float(left);
        t.top = float(top);
        t.width = cut_w;
        t.height = cut_h;
        trims_[cols[0]] = std::move(t);
    }
}

const Trim* TextureCache::trim_of(const std::string& name) const {
    auto it = trims_.find(name);
    return it == trims_.end() ? nullptr : &it->second;
}

void TextureCache::register_size(const std::string& name, float w, float h) {
    sizes_[name] = {w, h};
    cache_.erase(name);
}

std::string TextureCache::path_of(const std::string& name) const {
    if (root_.empty()) return name;
    return root_ + "/" + name;
}

// A texture of the cut picture goes where its row says inside the full size.
void TextureCache::place(Picture& p, const std::string& name) const {
    const float w = float(p.texture->width), h = float(p.texture->height);
    p.src = {0, 0, w, h};
    p.content = {w, h};
    p.offset = {0, 0};
    const Trim* t = trim_of(name);
    if (!t) return;
    if (t->left + w > t->full.w || t->top + h > t->full.h) {
        log("image: \"%s\" does not fit its trim.tsv row", name.c_str());
        return;
    }
    p.content = t->full;
    // Offsets are bottom-left, y up; the row counts rows from the top.
    p.offset = {t->left, t->full.h - t->top - h};
}

const Picture& TextureCache::finish(const std::string& name, Picture p) {
    if (!p.texture) {
        auto s = sizes_.find(name);
        int w = 0, h = 0;
        if (s != sizes_.end()) p.content = s->second;
        else if (const Trim* t = trim_of(name)) p.content = t->full;
        // Without a renderer (tests) the picture's size still comes from its file.
        else if (!renderer_ && read_png_size(path_of(name), w, h)) p.content = {float(w), float(h)};
        else p.content = {kStandInSize, kStandInSize};
        p.src = {0, 0, p.content.w, p.content.h};
        p.offset = {0, 0};
    }
    return cache_.insert_or_assign(name, std::move(p)).first->second;
}

bool TextureCache::size_as_built(const std::string& name, std::string& error) const {
    const Trim* t = trim_of(name);
    if (!t || t->width == 0) return true;
    int w = 0, h = 0;
    // A header that cannot be read fails the load that follows, with its own reason.
    if (!read_png_size(path_of(name), w, h)) return true;
    return picture_size_as_built(uint32_t(w), uint32_t(h), uint32_t(t->width), uint32_t(t->height), error);
}

void TextureCache::decode(Job& j, const std::string& path) {
    Image decoded;
    j.ok = read_png_file(path, decoded, j.error, uint32_t(j.want_w), uint32_t(j.want_h));
    if (j.ok) j.image = prepare_image(std::move(decoded), j.wants);
}

Picture TextureCache::from_job(Job& j) {
    Picture p;
    if (j.ok && renderer_) p.texture = renderer_->create_prepared_texture(j.image);
    if (p.texture) place(p, j.name);
    else if (renderer_) log("image: cannot load \"%s\": %s", j.name.c_str(), j.ok ? "no texture" : j.error.c_str());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        spend(j);
    }
    wake_.notify_one();
    return p;
}

// Giving a big picture's memory back to the system costs about as much as
// the copy into its texture; a worker does it instead of the frame.
void TextureCache::spend(Job& j) {
    if (kWorkers == 0 || j.image.pixels.empty()) return;
    spent_.emplace_back();
    spent_.back().swap(j.image.pixels);
}

const Picture& TextureCache::get(const std::string& name) { return fetch(name, deferring_); }

const Picture& TextureCache::get_now(const std::string& name) { return fetch(name, false); }

bool TextureCache::place_pending(Picture& p, const std::string& name) const {
    const Trim* t = trim_of(name);
    // Sized as the made picture will be (place()), so nothing that measures
    // a node can tell a pending picture from a made one.
    if (!t || t->width == 0 || sizes_.count(name)) return false;
    p = Picture{};
    p.pending = true;
    p.src = {0, 0, float(t->width), float(t->height)};
    p.content = t->full;
    p.offset = {t->left, t->full.h - t->top - float(t->height)};
    return true;
}

const Picture& TextureCache::fetch(const std::string& name, bool may_defer) {
    auto it = cache_.find(name);
    if (it != cache_.end()) {
        made_ahead_.erase(name);  // in use now: kept while it is held
        return it->second;
    }
    if (!renderer_) return finish(name, Picture{});

    if (auto pend = pending_.find(name); pend != pending_.end()) {
        bool done = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done = pend->second->done;
        }
        if (may_defer && !done) return pending_pictures_[name];
        return make_pending(name, pend->second);
    }

    const Trim* t = trim_of(name);
    bool queued = false;
    if (prefetching_) {
        std::lock_guard<std::mutex> lock(mutex_);
        queued = jobs_.count(name) > 0;
    }
    if (prefetching_ && (queued || t)) {
        // A scene asks for its pictures one after another: on the first miss
        // the rest of its group starts decoding beside this one.
        prefetch(name);
        if (t) prefetch_group(t->group);
        std::unique_lock<std::mutex> lock(mutex_);
        std::shared_ptr<Job> job = jobs_[name];
        if (!job->done) {
            // Wanted now: ahead of the rest of the queue.
            auto q = std::find(queue_.begin(), queue_.end(), job);
            if (q != queue_.end()) {
                queue_.erase(q);
                queue_.push_front(job);
            }
            Picture later;
            if (may_defer && place_pending(later, name)) {
                jobs_.erase(name);
                lock.unlock();
                pending_[name] = job;
                return pending_pictures_.insert_or_assign(name, later).first->second;
            }
            if (kWorkers > 0) wait_done(lock, *job);
        }
        jobs_.erase(name);
        if (job->done) {
            lock.unlock();
            return finish(name, from_job(*job));
        }
        // No workers: decoded here after all.
        auto q = std::find(queue_.begin(), queue_.end(), job);
        if (q != queue_.end()) queue_.erase(q);
    }
    return load_here(name);
}

const Picture& TextureCache::load_here(const std::string& name) {
    Picture p;
    std::string err;
    ++loads_;
    if (size_as_built(name, err)) p.texture = renderer_->load_texture(path_of(name), err);
    if (p.texture) place(p, name);
    else log("image: cannot load \"%s\": %s", name.c_str(), err.c_str());
    return finish(name, std::move(p));
}

void TextureCache::wait_done(std::unique_lock<std::mutex>& lock, const Job& job) {
    const auto t0 = std::chrono::steady_clock::now();
    done_.wait(lock, [&] { return job.done; });
    waited_ms_ += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

const Picture& TextureCache::make_pending(const std::string& name, std::shared_ptr<Job> job) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!job->done && kWorkers > 0) wait_done(lock, *job);
        // Without workers it is still queued, for pump() or for here.
        auto q = std::find(queue_.begin(), queue_.end(), job);
        if (q != queue_.end()) queue_.erase(q);
    }
    pending_.erase(name);
    pending_pictures_.erase(name);
    // Decoded here, as the renderer's own loader does it best (a job's
    // pixels may have been prepared for another renderer than the one that came).
    if (!job->done) return load_here(name);
    return finish(name, from_job(*job));
}

bool TextureCache::settle(bool wait) {
    // Without workers nothing decodes meanwhile: what a frame shows is decoded as it is drawn.
    if (kWorkers == 0 && !wait) return true;
    for (auto it = pending_.begin(); it != pending_.end();) {
        const std::string name = it->first;
        std::shared_ptr<Job> job = it->second;
        ++it;  // make_pending() erases this one
        bool done = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done = job->done;
        }
        if (!done && !wait) continue;
        make_pending(name, job);
        // Kept for the node that holds it pending until it draws and takes it.
        made_ahead_[name] = generation_;
    }
    return pending_.empty();
}

void TextureCache::prefetch(const std::string& name) {
    if (!prefetching_ || (!renderer_ && !renderer_coming_)) return;
    bool queued = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queued = enqueue(name);
    }
    if (queued) wake_.notify_one();
}

void TextureCache::prefetch_group(const std::string& group) {
    if (!prefetching_ || (!renderer_ && !renderer_coming_) || !groups_started_.insert(group).second) return;
    // All under one lock and one wake-up: a worker woken per picture would
    // fight the frame for the lock, picture after picture.
    bool queued = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& [name, t] : trims_)
            if (t.group == group) queued = enqueue(name) || queued;
    }
    if (queued) wake_.notify_all();
}

bool TextureCache::enqueue(const std::string& name) {
    if (pending_.count(name)) return false;  // handed out pending: on its way already
    if (cache_.count(name)) {
        // Made ahead already: wanted for one more switch.
        auto ahead = made_ahead_.find(name);
        if (ahead != made_ahead_.end()) ahead->second = generation_;
        return false;
    }
    auto& j = jobs_[name];
    if (j) {
        j->generation = generation_;
        return false;
    }
    j = std::make_shared<Job>();
    j->name = name;
    j->generation = generation_;
    j->wants = renderer_ ? renderer_->pixel_wants() : expected_wants_;
    if (const Trim* t = trim_of(name)) {
        j->want_w = t->width;
        j->want_h = t->height;
    }
    queue_.push_back(j);
    if (workers_.empty()) start_workers();
    return true;
}

void TextureCache::hold_workers(bool held) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = held;
    }
    wake_.notify_all();
}

void TextureCache::start_workers() {
    for (unsigned i = 0; i < kWorkers; ++i) workers_.emplace_back([this] { worker(); });
}

void TextureCache::worker() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || (!queue_.empty() && !held_) || !spent_.empty(); });
        if (stopping_) return;
        if (!spent_.empty()) {
            std::vector<std::vector<uint8_t>> freed;
            freed.swap(spent_);
            lock.unlock();
            freed.clear();
            lock.lock();
            continue;
        }
        std::shared_ptr<Job> j = queue_.front();
        queue_.pop_front();
        const std::string path = path_of(j->name);
        lock.unlock();
        decode(*j, path);
        lock.lock();
        j->done = true;
        done_.notify_all();
    }
}

void TextureCache::pump(double budget_ms) {
    const auto start = std::chrono::steady_clock::now();
    for (bool first = true;; first = false) {
        if (!first && std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() >=
                          budget_ms)
            return;
        std::shared_ptr<Job> j;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (kWorkers == 0 && !queue_.empty()) {
                // Nothing else decodes: one picture here, between frames.
                j = queue_.front();
                queue_.pop_front();
            } else {
                for (auto& [name, job] : jobs_)
                    if (job->done) {
                        j = job;
                        break;
                    }
            }
            if (!j) return;
            jobs_.erase(j->name);
        }
        if (!j->done) {
            decode(*j, path_of(j->name));
            j->done = true;
        }
        if (!cache_.count(j->name)) {
            finish(j->name, from_job(*j));
            made_ahead_[j->name] = j->generation;
        }
        // Handed out pending: its node takes it when it draws.
        pending_.erase(j->name);
        pending_pictures_.erase(j->name);
    }
}

size_t TextureCache::decoded_waiting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return size_t(std::count_if(jobs_.begin(), jobs_.end(), [](auto& kv) { return kv.second->done; }));
}

void TextureCache::remove_unused() {
    for (auto it = cache_.begin(); it != cache_.end();) {
        auto ahead = made_ahead_.find(it->first);
        // Made ahead for the scene that runs now or comes next: not unused yet.
        const bool waiting = ahead != made_ahead_.end() && ahead->second + 1 >= generation_;
        if (it->second.texture && it->second.texture.use_count() == 1 && !waiting) {
            if (ahead != made_ahead_.end()) made_ahead_.erase(ahead);
            it = cache_.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureCache::scene_left(bool replaced) {
    if (replaced)
        for (auto it = made_ahead_.begin(); it != made_ahead_.end();)
            it = it->second < generation_ ? made_ahead_.erase(it) : std::next(it);
    remove_unused();
    // The pictures of a popup that closed went with it: the scene under it
    // fetches its groups again when it asks, for the popup it opens next.
    groups_started_.clear();
    // A popup closing is no new step of the game: what was fetched ahead stays.
    if (!replaced) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Asked for during the scene that just went: kept for the scene it opened.
        for (auto it = jobs_.begin(); it != jobs_.end();) {
            if (it->second->generation < generation_) {
                auto q = std::find(queue_.begin(), queue_.end(), it->second);
                if (q != queue_.end()) queue_.erase(q);
                if (it->second->done) spend(*it->second);
                it = jobs_.erase(it);
            } else {
                ++it;
            }
        }
        ++generation_;
    }
    wake_.notify_one();
}

void TextureCache::clear() {
    cache_.clear();
    made_ahead_.clear();
    // Their jobs leave the queue below; a node still holding one asks again when it draws.
    pending_.clear();
    pending_pictures_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
    // Running decodes finish into jobs nobody holds any more.
    jobs_.clear();
    groups_started_.clear();
}

}  // namespace eng
