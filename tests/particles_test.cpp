/*
 * Checks the property-list reader on text held in memory, then particle effects loaded from
 * fixture files, then the motion and drawing of effects built straight from an EmitterConfig. File
 * effects are added to a Stage, a running scene whose harness steps the frames and gathers the log
 * lines; config effects are stepped by hand and need no director. Where a test must see textures
 * or draw calls, it hands the Stage a FakeRenderer, declared first so that it outlives the
 * director using it. Fixture numbers are repeated in the expectations, so a fixture and its test
 * have to change together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/director.h"
#include "engine/core/particles.h"
#include "engine/core/plist.h"
#include "engine/core/png_size.h"
#include "engine/core/renderer.h"
#include "harness.h"

using namespace eng;

namespace {

// Also the texture root of every Stage, so tests name effects and pictures relative to it.
const std::string kDir = std::string(SELKORA_TEST_DATA_DIR) + "/particles";

// Records what the effect asks of a renderer.
class FakeRenderer : public NullRenderer {
public:
    // Keeps the pixels handed to create_texture for comparison; a texture from load_texture leaves
    // rgba empty.
    struct Tex : Texture {
        std::vector<uint8_t> rgba;
    };
    // One draw_triangles call. Vertices and indices are copied because the caller's arrays need
    // not outlive the call; tex is kept only to compare pointers.
    struct Call {
        Texture* tex;
        std::vector<Vertex> v;
        std::vector<int> idx;
        BlendFunc blend;
    };
    // Paths are noted before the file is read, so a failed load is listed too.
    std::vector<std::string> loaded;
    // Not owned: a pointer here is good only while whoever received the shared_ptr still holds the
    // texture.
    std::vector<Tex*> made;
    std::vector<Call> calls;

    // Only the picture's size is read, no pixels; an unreadable file gives null and sets error.
    std::shared_ptr<Texture> load_texture(const std::string& path, std::string& error) override {
        loaded.push_back(path);
        auto t = std::make_shared<Tex>();
        if (!read_png_size(path, t->width, t->height)) {
            error = "missing";
            return nullptr;
        }
        return t;
    }
    std::shared_ptr<Texture> create_texture(int w, int h, const uint8_t* rgba) override {
        auto t = std::make_shared<Tex>();
        t->width = w;
        t->height = h;
        // Four bytes a pixel, so a 2x2 picture copies 16. The cast comes first so that the product
        // is worked out in size_t, not int.
        t->rgba.assign(rgba, rgba + size_t(w) * h * 4);
        made.push_back(t.get());
        return t;
    }
    void draw_triangles(Texture* tex, const Vertex* v, int nv, const int* idx, int ni, BlendFunc b) override {
        calls.push_back({tex, {v, v + nv}, {idx, idx + ni}, b});
    }
};

// A running scene whose textures come from the fixture folder.
struct Stage {
    // The root and renderer are set before any effect exists, because an effect asks for its
    // picture as soon as it is added. The raw scene pointer is taken before the move hands
    // ownership to the director, and apply_pending makes the scene current without waiting for a
    // frame.
    explicit Stage(Renderer* r = nullptr) {
        h.director().textures().set_root(kDir);
        if (r) h.director().set_renderer(r);
        auto s = Scene::create();
        scene = s.get();
        h.director().run_with_scene(std::move(s));
        h.director().apply_pending();
    }
    // The scene owns the effect; the returned pointer only borrows it. The result of create is
    // used unchecked, so a broken file must still yield an object, which the hostile-file test
    // relies on.
    ParticleSystem* add(const std::string& file, Vec2 at = {384, 512}) {
        auto p = ParticleSystem::create(file);
        p->set_position(at);
        return scene->add_child(std::move(p));
    }
    test::Harness h;
    // Borrowed from the director inside h, so it must not be used once that scene is gone.
    Scene* scene = nullptr;
};

}  // namespace

// ---------------------------------------------------------------- the property-list reader

TEST(Plist, ReadsEveryType) {
    // Covers an entity, spaces around a number, a leading plus, an exponent and nesting. The
    // spaces in the first r must not fail the parse, though its -2.5 is then replaced by the later
    // 7.
    const std::string text = R"(<?xml version="1.0"?>
<plist version="1.0"><dict>
  <key>s</key><string>a &amp; b</string>
  <key>r</key><real> -2.5 </real>
  <key>i</key><integer>+42</integer>
  <key>t</key><true/>
  <key>f</key><false/>
  <key>a</key><array><integer>1</integer><dict><key>x</key><real>1e3</real></dict></array>
  <key>r</key><real>7</real>
</dict></plist>)";
    plist::Value v;
    std::string err;
    // ASSERT, because the lookups below follow the pointer from find without a check, and find
    // gives null for a key that is not there.
    ASSERT_TRUE(plist::parse(text.data(), text.size(), v, err)) << err;
    ASSERT_EQ(v.type, plist::Value::Type::Dict);
    EXPECT_EQ(v.find("s")->str, "a & b");
    EXPECT_EQ(v.find("r")->real, 7);  // a repeated key keeps its last value
    EXPECT_EQ(v.find("i")->integer, 42);
    EXPECT_TRUE(v.find("i")->is_number());
    EXPECT_TRUE(v.find("t")->boolean);
    EXPECT_EQ(v.find("f")->type, plist::Value::Type::Bool);
    EXPECT_FALSE(v.find("f")->boolean);
    const auto& a = v.find("a")->array;
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].integer, 1);
    EXPECT_EQ(a[1].find("x")->real, 1000);
    EXPECT_EQ(v.find("missing"), nullptr);
}

TEST(Plist, RefusesBrokenText) {
    // Puts a valid root around the inner text, so the error can only come from what is inside.
    auto wrap = [](const std::string& inner) { return "<plist>" + inner + "</plist>"; };
    std::string deep;
    // Well-formed, only far too deep: the parser has to stop at its depth limit with an error
    // instead of recursing 10000 levels.
    for (int i = 0; i < 10000; ++i) deep += "<array>";
    for (int i = 0; i < 10000; ++i) deep += "</array>";
    struct Case {
        std::string text, error;
    } cases[] = {
        {"not xml <<<", "not XML"},
        {"<plist><dict><key>a</key>", "not XML"},
        {"<html><dict/></html>", "root is <html>"},
        {wrap(""), "empty"},
        {wrap("<dict/><dict/>"), "more than one"},
        {wrap("<real>nan</real>"), "bad <real> \"nan\""},
        {wrap("<real>1e999</real>"), "bad <real>"},
        {wrap("<real>12abc</real>"), "bad <real>"},
        {wrap("<real></real>"), "bad <real>"},
        {wrap("<integer>99999999999999999999</integer>"), "bad <integer>"},
        {wrap("<integer>1.5</integer>"), "bad <integer>"},
        {wrap("<dict><key>a</key></dict>"), "has no value"},
        {wrap("<dict><string>a</string></dict>"), "where a <key> belongs"},
        {wrap("<date>2020</date>"), "unknown element <date>"},
        {wrap(deep), "nested deeper"},
    };
    for (const Case& c : cases) {
        plist::Value v;
        std::string err;
        // Cutting the text at 60 characters keeps the deep case, some 150000 long, out of a
        // failure message.
        EXPECT_FALSE(plist::parse(c.text.data(), c.text.size(), v, err)) << c.text.substr(0, 60);
        EXPECT_NE(err.find(c.error), std::string::npos) << c.text.substr(0, 60) << " -> " << err;
    }
    std::string huge(plist::kMaxTextBytes + 1, ' ');
    plist::Value v;
    std::string err;
    EXPECT_FALSE(plist::parse(huge.data(), huge.size(), v, err));
}

TEST(Plist, Base64) {
    // Whitespace is skipped, so "TW\nE=" reads as "TWE=" and gives two bytes. Padding may be left
    // out entirely but not in part: "TWE" passes, "TQ=" does not. "TWFuT" fails because one
    // character over carries just 6 bits, less than a byte, and "TQ==TQ==" because data follows
    // the padding. The bytes field is compared only for rows with ok set.
    struct Case {
        std::string text;
        bool ok;
        std::string bytes;
    } cases[] = {
        {"TWFu", true, "Man"},
        {"TW\nE=", true, "Ma"},
        {"TWE", true, "Ma"},  // padding left out
        {"TQ==", true, "M"},
        {"TWFuT", false, ""},
        {"TQ=", false, ""},
        {"TQ==TQ==", false, ""},
        {"TW!u", false, ""},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        std::string err;
        // The 100 is the output limit, well above what any row decodes to.
        EXPECT_EQ(plist::base64_decode(c.text, out, 100, err), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes) << c.text;
        }
    }
    std::vector<uint8_t> out;
    std::string err;
    // Eight characters decode to 6 bytes, one over the limit of 5. Even when it fails, the decoder
    // must not have written past that limit.
    EXPECT_FALSE(plist::base64_decode("TWFuTWFu", out, 5, err));
    EXPECT_LE(out.size(), 5u);
}

// ---------------------------------------------------------------- one fixture per key family

TEST(ParticleFile, KeyFamilies) {
    // Each check sees the config after loading. The comparisons are exact, so a value such as 0.1f
    // must arrive as the very float the literal rounds to.
    struct Case {
        const char* file;
        std::function<void(const EmitterConfig&)> check;
    } cases[] = {
        {"gravity.plist",
         [](const EmitterConfig& c) {
             EXPECT_EQ(c.mode, EmitterConfig::Mode::Gravity);
             EXPECT_EQ(c.max_particles, 120);
             EXPECT_EQ(c.duration_sec, -1);
             EXPECT_EQ(c.life_sec, 2);
             EXPECT_EQ(c.life_var, 0.5f);
             // The rate is derived, not read: 120 particles over a mean life of 2 s makes 60 a
             // second, which keeps the pool about full.
             EXPECT_DOUBLE_EQ(c.emission_rate(), 60);
             EXPECT_EQ(c.angle_deg, 90);
             EXPECT_EQ(c.angle_var, 10);
             EXPECT_EQ(c.speed, 150);
             EXPECT_EQ(c.speed_var, 20);
             EXPECT_EQ(c.gravity, Vec2(5, -40));
             EXPECT_EQ(c.radial_accel, 3);
             EXPECT_EQ(c.radial_accel_var, 1);
             EXPECT_EQ(c.tangential_accel, -7);
             EXPECT_EQ(c.tangential_accel_var, 2);
             EXPECT_EQ(c.source_var, Vec2(30, 4));
         }},
        {"radius.plist",
         [](const EmitterConfig& c) {
             EXPECT_EQ(c.mode, EmitterConfig::Mode::Radius);
             EXPECT_EQ(c.max_particles, 60);
             EXPECT_EQ(c.duration_sec, 2.5f);
             EXPECT_EQ(c.max_radius, 200);
             EXPECT_EQ(c.max_radius_var, 10);
             EXPECT_EQ(c.min_radius, 20);
             EXPECT_EQ(c.min_radius_var, 5);
             EXPECT_EQ(c.rotate_per_sec, 90);
             EXPECT_EQ(c.rotate_per_sec_var, 15);
         }},
        {"color.plist",
         [](const EmitterConfig& c) {
             EXPECT_EQ(c.start_color.r, 1);
             EXPECT_EQ(c.start_color.g, 0.5f);
             EXPECT_EQ(c.start_color.b, 0.25f);
             EXPECT_EQ(c.start_color.a, 0.75f);
             EXPECT_EQ(c.start_color_var.r, 0.1f);
             EXPECT_EQ(c.start_color_var.a, 0.4f);
             EXPECT_EQ(c.finish_color.g, 0.125f);
             EXPECT_EQ(c.finish_color.b, 1);
             EXPECT_EQ(c.finish_color_var.b, 0.07f);
             EXPECT_EQ(c.finish_color_var.a, 0.08f);
         }},
        {"size_rotation.plist",
         [](const EmitterConfig& c) {
             EXPECT_EQ(c.start_size, 32);
             EXPECT_EQ(c.start_size_var, 8);
             // A marker rather than a size: each particle ends at its own start size, so the
             // finish variance of 4 has no effect. The variance test below checks this as a
             // difference of exactly 0.
             EXPECT_EQ(c.finish_size, EmitterConfig::kSameSizeAsStart);
             EXPECT_EQ(c.finish_size_var, 4);
             EXPECT_EQ(c.rotation_start, -30);
             EXPECT_EQ(c.rotation_start_var, 5);
             EXPECT_EQ(c.rotation_end, 270);
             EXPECT_EQ(c.rotation_end_var, 45);
         }},
        {"blend.plist",
         [](const EmitterConfig& c) { EXPECT_EQ(c.blend, BlendFunc::additive()); }},
        {"texture_file.plist",
         [](const EmitterConfig& c) {
             EXPECT_EQ(c.texture_file, "dot.png");  // the folder in the file is dropped
             EXPECT_FALSE(c.embedded_texture);
         }},
    };
    for (const Case& c : cases) {
        Stage st;
        ParticleSystem* ps = st.add(c.file);
        EXPECT_TRUE(ps->ok()) << c.file;
        // An empty log as well as ok(), since a file can load and still leave a warning, as the
        // capped count does.
        EXPECT_TRUE(st.h.log.empty()) << c.file << ": " << (st.h.log.empty() ? "" : st.h.log[0]);
        c.check(ps->config());
    }
}

// Each value lies in base +- variance, and the particles really differ.
TEST(ParticleFile, VariancesSpreadEachParticle) {
    // One value read from a particle and the bounds it must keep. Equal bounds mean the value is
    // exact and the spread check is skipped.
    struct Range {
        const char* what;
        std::function<float(const Particle&)> get;
        float lo, hi;
    };
    // Bounds are base minus and plus variance from the fixtures: life 2 +- 0.5 gives 1.5 to 2.5,
    // end rotation 270 +- 45 gives 225 to 315. Colours are also clamped to 1: start alpha 0.75 +-
    // 0.4 would reach 1.15, so its upper bound is 1.
    struct Case {
        const char* file;
        std::vector<Range> ranges;
    } cases[] = {
        {"gravity.plist",
         {{"life", [](const Particle& p) { return p.life_sec; }, 1.5f, 2.5f},
          {"origin x", [](const Particle& p) { return p.origin.x; }, -30, 30},
          {"origin y", [](const Particle& p) { return p.origin.y; }, -4, 4},
          {"radial", [](const Particle& p) { return p.radial_accel; }, 2, 4},
          {"tangential", [](const Particle& p) { return p.tangential_accel; }, -9, -5}}},
        {"color.plist",
         {{"start green", [](const Particle& p) { return p.color_start.g; }, 0.3f, 0.7f},
          {"start alpha", [](const Particle& p) { return p.color_start.a; }, 0.35f, 1},
          {"finish blue", [](const Particle& p) { return p.color_end.b; }, 0.93f, 1}}},
        {"size_rotation.plist",
         {{"start size", [](const Particle& p) { return p.size_start; }, 24, 40},
          {"end size - start size", [](const Particle& p) { return p.size_end - p.size_start; }, 0, 0},
          {"start rotation", [](const Particle& p) { return p.rotation_start; }, -35, -25},
          {"end rotation", [](const Particle& p) { return p.rotation_end; }, 225, 315}}},
    };
    for (const Case& c : cases) {
        Stage st;
        ParticleSystem* ps = st.add(c.file);
        // Long enough for a fair sample: gravity.plist emits 60 a second, so about 54 are alive,
        // none dead yet as the shortest life is 1.5 s.
        st.h.seconds(0.9);
        ASSERT_GE(ps->particle_count(), 8u) << c.file;
        for (const Range& r : c.ranges) {
            float lo = 1e9f, hi = -1e9f;
            for (const Particle& p : ps->particles()) {
                lo = std::min(lo, r.get(p));
                hi = std::max(hi, r.get(p));
            }
            EXPECT_GE(lo, r.lo) << c.file << " " << r.what;
            EXPECT_LE(hi, r.hi) << c.file << " " << r.what;
            if (r.hi > r.lo) {
                // The sample must cover more than a quarter of the allowed range, so life, with a
                // range of 1 s, has to differ by over 0.25 s. This catches a variance that is read
                // but never applied.
                EXPECT_GT(hi - lo, (r.hi - r.lo) / 4) << c.file << " " << r.what;
            }
        }
    }
}

TEST(ParticleFile, EmbeddedTextureGzipAndZlib) {
    // Four RGBA pixels: opaque red, half-transparent green, opaque blue and fully transparent
    // white. Colours are not premultiplied: green stays 255 at alpha 128 and white stays 255 at
    // alpha 0.
    const std::vector<uint8_t> expected = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 255, 255, 255, 0};
    // Both files must unpack to the same pixels, whichever compression wraps them.
    for (const char* file : {"texture_gzip.plist", "texture_zlib.plist"}) {
        FakeRenderer r;
        Stage st(&r);
        ParticleSystem* ps = st.add(file);
        ASSERT_TRUE(ps->ok()) << file << ": " << (st.h.log.empty() ? "" : st.h.log[0]);
        EXPECT_TRUE(ps->config().embedded_texture);
        // Exactly one texture per effect; ASSERT guards the made[0] reads that follow.
        ASSERT_EQ(r.made.size(), 1u) << file;
        EXPECT_EQ(r.made[0]->width, 2);
        EXPECT_EQ(r.made[0]->height, 2);
        EXPECT_EQ(r.made[0]->rgba, expected) << file;
        EXPECT_EQ(ps->texture(), r.made[0]);
        EXPECT_TRUE(r.loaded.empty()) << "the embedded picture wins over the file named beside it";
    }
}

TEST(ParticleFile, TextureFileBesideThePlist) {
    FakeRenderer r;
    Stage st(&r);
    ParticleSystem* ps = st.add("texture_file.plist");
    // Checked before any frame has run: the picture is fetched while the effect is being set up,
    // not at its first draw.
    ASSERT_EQ(r.loaded.size(), 1u);
    EXPECT_EQ(r.loaded[0], kDir + "/dot.png");
    ASSERT_NE(ps->texture(), nullptr);
    EXPECT_EQ(ps->texture()->width, 4);
    // Time for particles to be born and drawn; a pool with nothing alive makes no draw call.
    st.h.seconds(0.5);
    ASSERT_FALSE(r.calls.empty());
    const auto& call = r.calls.back();
    EXPECT_EQ(call.tex, ps->texture());
    // The whole picture on each quad, its top row at the top.
    EXPECT_EQ(call.v[0].uv, Vec2(0, 1));
    // Corners 0 and 2 lie opposite each other, so these two coordinates fix the full 0 to 1
    // square.
    EXPECT_EQ(call.v[2].uv, Vec2(1, 0));
}

// ---------------------------------------------------------------- hostile files

TEST(ParticleFile, HostileFilesGiveAnEmptyEffectAndOneLine) {
    // The why text must appear in the single log line, after the prefix naming the file.
    struct Case {
        const char* file;
        const char* why;
    } cases[] = {
        {"no_such_file.plist", "No such file"},
        {"not_xml.plist", "not XML"},
        {"truncated_xml.plist", "not XML"},
        {"wrong_root.plist", "root is <html>"},
        {"array_root.plist", "no dict"},
        {"nan_count.plist", "bad <real> \"nan\""},
        {"inf_speed.plist", "bad <real> \"1e999\""},
        {"negative_count.plist", "maxParticles is -5, not a count"},
        {"bad_blend.plist", "blendFuncSource is 12345, not a blend factor"},
        {"text_number.plist", "particleLifespan is not a number"},
        {"truncated_base64.plist", "textureImageData: texture data is truncated"},
        {"zip_bomb.plist", "textureImageData: texture data inflates past 4 MiB"},
    };
    for (const Case& c : cases) {
        FakeRenderer r;
        Stage st(&r);
        // Added before the effect, to show that a failed load neither removes nor moves its
        // neighbours. The broken effect itself stays in the scene as a second, empty child.
        auto* sibling = st.scene->add_child(std::make_unique<Node>());
        ParticleSystem* ps = st.add(c.file);
        // Runs real frames, so that emitting, drawing or logging again on each frame would show up
        // below.
        st.h.seconds(0.5);
        EXPECT_FALSE(ps->ok()) << c.file;
        EXPECT_FALSE(ps->active()) << c.file;
        EXPECT_EQ(ps->particle_count(), 0u) << c.file;
        EXPECT_TRUE(r.calls.empty()) << c.file;
        EXPECT_TRUE(r.made.empty()) << c.file;
        EXPECT_EQ(st.scene->children().size(), 2u);
        EXPECT_EQ(st.scene->children()[0].get(), sibling);
        ASSERT_EQ(st.h.log.size(), 1u) << c.file;
        // rfind with position 0 can match only at the very start, so this asks whether the line
        // begins with the prefix.
        EXPECT_EQ(st.h.log[0].rfind(std::string("particles: cannot load \"") + c.file + "\": ", 0), 0u)
            << st.h.log[0];
        EXPECT_NE(st.h.log[0].find(c.why), std::string::npos) << st.h.log[0];
    }
}

// Too large a count is a warning, not a failure: the effect still works, with kMaxParticles in
// place of the count asked for.
TEST(ParticleFile, HugeCountIsCapped) {
    Stage st;
    ParticleSystem* ps = st.add("huge_count.plist");
    EXPECT_TRUE(ps->ok());
    EXPECT_EQ(ps->config().max_particles, kMaxParticles);
    ASSERT_EQ(st.h.log.size(), 1u);
    // The cap is spelled out in this text, so changing kMaxParticles means changing the line too.
    EXPECT_EQ(st.h.log[0], "particles: \"huge_count.plist\": maxParticles 1e+09 capped to 4000");
    // A life far below a frame: each frame refills the pool, never beyond the cap.
    st.h.frames(3);
    EXPECT_EQ(ps->particle_count(), size_t(kMaxParticles));
}

// ---------------------------------------------------------------- behaviour

TEST(ParticleSystem, EndlessKeepsAboutMaxAliveAndPausesWhenCovered) {
    Stage st;
    ParticleSystem* ps = st.add("endless.plist");
    st.h.seconds(3);
    EXPECT_TRUE(ps->active());
    EXPECT_GE(ps->particle_count(), 45u);
    EXPECT_LE(ps->particle_count(), 50u);

    // Copies the ages out, as the particles themselves change with later frames.
    auto ages = [&] {
        std::vector<float> a;
        for (const Particle& p : ps->particles()) a.push_back(p.age_sec);
        return a;
    };
    const std::vector<float> covered = ages();
    st.h.director().push_scene(Scene::create());
    st.h.seconds(1);
    // Exact equality after a whole second: not one frame may reach the covered scene, not even the
    // one in which the push takes effect.
    EXPECT_EQ(ages(), covered);
    st.h.director().pop_scene();
    st.h.frames(1);
    EXPECT_NE(ages(), covered);
}

// The effect sits between two sprites, so the final check of the children shows that a finished
// effect keeps its place and its neighbours keep theirs.
TEST(ParticleSystem, BurstEndsAndRemovesNothing) {
    FakeRenderer r;
    Stage st(&r);
    auto* before = st.scene->add_child(Sprite::create("dot.png"));
    ParticleSystem* ps = st.add("burst.plist");
    auto* after = st.scene->add_child(Sprite::create("dot.png"));
    // The effect has no picture, the sprites have one: untextured calls are the effect's.
    auto effect_calls_in_next_frame = [&] {
        // Remembers where this frame's calls begin, so that only those made by the frame below are
        // counted.
        size_t from = r.calls.size(), n = 0;
        st.h.frames(1);
        for (size_t i = from; i < r.calls.size(); ++i) n += r.calls[i].tex == nullptr;
        // The 2 are the sprites, one call each; any further textured call would break the sum.
        EXPECT_EQ(r.calls.size() - from, n + 2);
        return n;
    };
    st.h.seconds(0.3);
    // Active means still emitting: the burst is over here while more than 30 of its particles live
    // on.
    EXPECT_FALSE(ps->active());
    EXPECT_GT(ps->particle_count(), 30u);
    EXPECT_EQ(effect_calls_in_next_frame(), 1u);
    st.h.seconds(0.5);
    EXPECT_EQ(ps->particle_count(), 0u);
    // With no particle left the effect must skip its draw call altogether, not send an empty one.
    EXPECT_EQ(effect_calls_in_next_frame(), 0u);
    ASSERT_EQ(st.scene->children().size(), 3u);
    EXPECT_EQ(st.scene->children()[0].get(), before);
    EXPECT_EQ(st.scene->children()[1].get(), ps);
    EXPECT_EQ(st.scene->children()[2].get(), after);
}

// Both effects step side by side, yet must match exactly. Random numbers drawn from one shared
// generator would be split between the two and make them differ.
TEST(ParticleSystem, SameFileSameParticles) {
    Stage st;
    ParticleSystem* a = st.add("gravity.plist");
    ParticleSystem* b = st.add("gravity.plist");
    st.h.seconds(1);
    ASSERT_EQ(a->particle_count(), b->particle_count());
    for (size_t i = 0; i < a->particle_count(); ++i) EXPECT_EQ(a->particles()[i].pos, b->particles()[i].pos);
}

TEST(ParticleSystem, GravityMode) {
    EmitterConfig c;
    c.max_particles = 10;
    c.life_sec = 10;  // one particle a second
    c.speed = 100;    // angle 0: to the right
    c.gravity = {0, -100};
    ParticleSystem ps(c);
    while (ps.particle_count() == 0) ps.step(1.0 / 60);
    // A second more, counted from the first birth. Lives last 10 s, so nothing has died and index
    // 0 is still the first particle.
    for (int i = 0; i < 60; ++i) ps.step(1.0 / 60);
    const Particle& p = ps.particles()[0];
    // Expected positions use the particle's own age, so it does not matter where within a step it
    // was born.
    const float t = p.age_sec;
    EXPECT_NEAR(t, 1.0f, 0.02f);
    EXPECT_NEAR(p.pos.x, 100 * t, 0.5f);
    // Falling under 100 gives y = -100 * t * t / 2, or -50 at one second. The tolerance is wider
    // than for x because stepping speed and position in 1/60 s slices can be off by about 0.83.
    EXPECT_NEAR(p.pos.y, -50 * t * t, 2.0f);

    // Radial acceleration pushes away from the emitter, tangential turns counter-clockwise.
    c.gravity = {};
    // Speed 100 to the right is kept. The config is changed again after out is built, so each
    // system has to hold its own copy.
    c.radial_accel = 200;
    ParticleSystem out(c);
    c.radial_accel = 0;
    c.tangential_accel = 200;
    ParticleSystem turn(c);
    for (int i = 0; i < 120; ++i) {
        out.step(1.0 / 60);
        turn.step(1.0 / 60);
    }
    const Particle& po = out.particles()[0];
    // A full push of 200 would give 100t + 100t^2; the bound asks for more than half of that push,
    // 150 against 200 at t = 1. Moving along the x axis, the particle gets no sideways push, so y
    // stays at 0.
    EXPECT_GT(po.pos.x, 100 * po.age_sec + 50 * po.age_sec * po.age_sec);
    EXPECT_NEAR(po.pos.y, 0, 1e-3f);
    EXPECT_GT(turn.particles()[0].pos.y, 40);
}

TEST(ParticleSystem, RadiusMode) {
    EmitterConfig c;
    c.mode = EmitterConfig::Mode::Radius;
    c.max_particles = 10;
    c.life_sec = 10;
    c.max_radius = 100;
    c.min_radius = 0;
    c.rotate_per_sec = 90;
    c.angle_deg = 0;
    ParticleSystem ps(c);
    while (ps.particle_count() == 0) ps.step(1.0 / 60);
    // A newborn starts at max_radius along its angle, and must not yet have moved in the step that
    // emits it.
    EXPECT_EQ(ps.particles()[0].pos, Vec2(100, 0));
    for (int i = 0; i < 60; ++i) ps.step(1.0 / 60);
    const Particle& p = ps.particles()[0];
    const float t = p.age_sec;
    // The radius shrinks evenly from 100 to 0 over the 10 s life while the angle grows by 90
    // degrees a second. At t = 1 that is radius 90 at 90 degrees, about (0, 90).
    const float radius = 100 * (1 - t / 10);
    const float a = 90 * t * 3.14159265f / 180;
    EXPECT_NEAR(p.pos.x, radius * std::cos(a), 0.01f);
    EXPECT_NEAR(p.pos.y, radius * std::sin(a), 0.01f);
}

TEST(ParticleSystem, DrawsAllParticlesInOneBatch) {
    EmitterConfig c;
    c.max_particles = 30;
    c.life_sec = 1;
    // Start and finish are equal for size, rotation and colour, so the expected corners and
    // colours hold at any age.
    c.start_size = c.finish_size = 10;
    c.rotation_start = c.rotation_end = 45;
    c.start_color = c.finish_color = {1, 0.5f, 0, 1};
    c.blend = BlendFunc::additive();
    ParticleSystem ps(c);
    ps.set_opacity(128);
    // Half a second at 30 particles a second, so around 15 are alive.
    for (int i = 0; i < 30; ++i) ps.step(1.0 / 60);
    ASSERT_GT(ps.particle_count(), 5u);

    FakeRenderer r;
    Affine shift;
    shift.tx = 100;
    shift.ty = 200;
    ps.draw(r, shift);
    ASSERT_EQ(r.calls.size(), 1u);
    const auto& call = r.calls[0];
    // Each particle is a quad: 4 corners, and 6 indices for its two triangles.
    EXPECT_EQ(call.v.size(), 4 * ps.particle_count());
    EXPECT_EQ(call.idx.size(), 6 * ps.particle_count());
    EXPECT_EQ(call.blend, BlendFunc::additive());
    EXPECT_EQ(call.tex, nullptr);
    // Speed 0: every particle sits at the emitter, a 10-point square turned 45 degrees.
    const float d = 5 * std::sqrt(2.0f);
    // Half the diagonal is 5 * sqrt(2), about 7.07. After the 45 degree turn the corners lie on
    // the axes through the centre (100, 200), so corner 0 is straight left at 92.93 and corner 2
    // straight right at 107.07.
    const Vertex& v0 = call.v[0];
    EXPECT_NEAR(v0.pos.x, 100 - d, 1e-3f);
    EXPECT_NEAR(v0.pos.y, 200, 1e-3f);
    EXPECT_NEAR(call.v[2].pos.x, 100 + d, 1e-3f);
    EXPECT_EQ(v0.color.r, 255);
    // 0.5 * 255 is 127.5, rounded up to 128. Opacity 128 scales alpha alone: red stays at 255.
    EXPECT_EQ(v0.color.g, 128);
    EXPECT_EQ(v0.color.b, 0);
    EXPECT_EQ(v0.color.a, 128);
    // The first index of the second quad must skip the first quad's 4 vertices; without that
    // offset every quad would draw the first particle again.
    EXPECT_EQ(call.idx[6], 4);
}
