#pragma once
// Pictures by file name. A picture is a rectangle of a texture placed inside
// the full content size of the image: the asset build cuts transparent
// borders off and lists, in "trim.tsv" beside the pictures, where each cut
// picture sits in its full size and its own size (a file of any other size is
// refused as damaged, before it is decoded). Boxes, anchors and touches use
// the full size.
//
// Decoding a PNG is most of what a scene switch costs, so pictures can be
// decoded ahead on worker threads (prefetch), which also turn the pixels into
// what the renderer wants; the texture is still made on the caller's thread,
// which owns the renderer, but that is only a copy.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/platform.h"
#include "engine/core/renderer.h"

namespace eng {

struct Picture {
    std::shared_ptr<Texture> texture;  // null: missing image, drawn as a stand-in
    Rect src;                          // pixels inside the texture
    Vec2 offset;                       // bottom-left of src inside the content, in points
    Size content;                      // the image's full size in points
    // Still decoding on a worker: placed and sized from trim.tsv already, the
    // texture comes once TextureCache::settle() has made it (then get() again).
    bool pending = false;
    bool missing() const { return !texture && !pending; }
};

// Where a cut picture sits in its full size, from the asset build.
struct Trim {
    std::string group;  // the manifest the picture is listed in
    Size full;
    float left = 0, top = 0;  // pixels from the full picture's top-left corner
    int width = 0, height = 0;  // the stored (cut) picture's size; 0 in a table without it
};

class TextureCache {
public:
    static constexpr float kStandInSize = 64;

    TextureCache();
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // Reads the folder's "trim.tsv" when there is one.
    void set_root(std::string dir);
    const std::string& root() const { return root_; }
    void set_renderer(Renderer* r) { renderer_ = r; }
    // A renderer is on its way (the window is still opening): pictures may be
    // decoded ahead already, prepared as `wants` guesses it will want them (a
    // wrong guess costs a conversion when the texture is made).
    void expect_renderer(PixelWants wants = {}) {
        renderer_coming_ = true;
        expected_wants_ = wants;
    }
    // Without a renderer, sizes come from here (tests); unknown names get the stand-in size.
    void register_size(const std::string& name, float w, float h);
    const Trim* trim_of(const std::string& name) const;

    // With deferring on, a picture whose decode is still running is handed
    // out pending rather than waited for, when trim.tsv gives its place.
    const Picture& get(const std::string& name);
    // Never pending: waits for a worker (or decodes here) when it must.
    const Picture& get_now(const std::string& name);
    std::string path_of(const std::string& name) const;
    // Drops textures that nothing holds any more.
    void remove_unused();
    // A scene went: drops what nothing holds and, when it was replaced,
    // pictures decoded or made ahead before it (those asked for during it are
    // for the scene it opened).
    void scene_left(bool replaced);
    size_t size() const { return cache_.size(); }
    void clear();

    // Starts decoding on a worker; get() then only makes the texture.
    void prefetch(const std::string& name);
    // Every picture of one manifest group.
    void prefetch_group(const std::string& group);
    // Off: pictures are decoded when first asked for, one by one, and a miss
    // prefetches nothing (the plain behaviour benchmarks compare against).
    void set_prefetching(bool on) { prefetching_ = on; }
    bool prefetching() const { return prefetching_; }
    // On: get() hands out pictures still decoding as pending, so a frame's
    // step never waits for a worker; the frame that would show them waits or
    // is not drawn (settle).
    void set_deferring(bool on) { deferring_ = on; }
    // Makes the pending pictures whose decode is done. With `wait`, also
    // those still decoding (waiting for their worker); without workers they
    // are decoded as they are drawn (get_now), so nothing is left to wait
    // for. True when no pending picture is left unmade.
    bool settle(bool wait);
    // Pictures handed out pending and not made yet (tests).
    size_t pending() const { return pending_.size(); }
    // While held, workers start no picture (tests: a decode that is still running).
    void hold_workers(bool held);
    // Makes textures of pictures already decoded (between frames), one at
    // least, more while less than `budget_ms` has gone; they last until the
    // switch after next unless a sprite takes them.
    void pump(double budget_ms);
    // Pictures decoded on the caller's thread so far.
    uint64_t loads() const { return loads_; }
    // Milliseconds the caller's thread has waited so far for a worker's picture.
    double waited_ms() const { return waited_ms_; }
    // Decoded pictures waiting for their texture (tests).
    size_t decoded_waiting() const;

private:
    struct Job {
        std::string name;
        uint64_t generation = 0;
        bool done = false;
        bool ok = false;
        PixelWants wants;  // the renderer's, read when the job was made
        int want_w = 0, want_h = 0;  // the picture's size as built, 0 when not known
        PreparedImage image;
        std::string error;
    };
    void read_trims();
    void start_workers();
    void worker();
    static void decode(Job& j, const std::string& path);
    const Picture& finish(const std::string& name, Picture p);
    const Picture& fetch(const std::string& name, bool may_defer);
    // Under `lock` on mutex_: until a worker has decoded `job`, counted in waited_ms().
    void wait_done(std::unique_lock<std::mutex>& lock, const Job& job);
    // Decoded and made on the caller's thread.
    const Picture& load_here(const std::string& name);
    // A job handed out pending, made now (waited for or decoded here if it must).
    const Picture& make_pending(const std::string& name, std::shared_ptr<Job> job);
    // The pending stand-in placed from the trim row; false when the row has no stored size.
    bool place_pending(Picture& p, const std::string& name) const;
    Picture from_job(Job& j);
    void spend(Job& j);  // under mutex_
    // Under mutex_: queues a picture that is neither made nor queued; true if it was.
    bool enqueue(const std::string& name);
    void place(Picture& p, const std::string& name) const;
    // Whether the picture's file header says the size it was built at (any
    // when not recorded); else `error` says why.
    bool size_as_built(const std::string& name, std::string& error) const;

    std::string root_;
    Renderer* renderer_ = nullptr;
    bool renderer_coming_ = false;
    PixelWants expected_wants_;
    std::map<std::string, Picture> cache_;
    std::map<std::string, Size> sizes_;
    std::map<std::string, Trim> trims_;
    std::map<std::string, uint64_t> made_ahead_;  // by pump(), with the generation asked in
    bool prefetching_ = true;
    bool deferring_ = false;
    // Handed out pending: their jobs, out of jobs_ (a scene switch drops
    // none of them), and what get() hands out meanwhile.
    std::map<std::string, std::shared_ptr<Job>> pending_;
    std::map<std::string, Picture> pending_pictures_;
    uint64_t loads_ = 0;
    double waited_ms_ = 0;
    uint64_t generation_ = 0;

    // Shared with the workers, under mutex_.
    mutable std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<std::shared_ptr<Job>> queue_;
    std::map<std::string, std::shared_ptr<Job>> jobs_;  // queued, running or decoded
    std::set<std::string> groups_started_;
    std::vector<std::vector<uint8_t>> spent_;  // pixels made into textures, for a worker to free
    std::vector<std::thread> workers_;
    bool stopping_ = false;
    bool held_ = false;
};

}  // namespace eng
