// What the core is handed instead of reaching for it: the PNG decoder a
// platform registers, and the pictures and screen size nodes are made from.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/director.h"
#include "engine/core/node.h"
#include "engine/core/node_context.h"
#include "engine/core/null_renderer.h"
#include "engine/core/particles.h"
#include "engine/core/platform.h"
#include "engine/core/png_size.h"
#include "engine/core/scene.h"
#include "engine/core/texture_cache.h"
#include "harness.h"

using namespace eng;

namespace {

const std::string kDir = std::string(SELKORA_TEST_DATA_DIR) + "/particles";

int g_fake_decodes = 0;

// Any PNG becomes a 3x5 picture: its size shows which decoder ran.
bool fake_decoder(const uint8_t*, size_t, Image& out, std::string&) {
    ++g_fake_decodes;
    out.width = 3;
    out.height = 5;
    out.rgba.assign(3 * 5 * 4, 200);
    return true;
}

// Each test sets the decoder it wants and gives the suite's back after.
class Decoder : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = png_decoder();
        g_fake_decodes = 0;
    }
    void TearDown() override { set_png_decoder(saved_); }
    PngDecoder saved_ = nullptr;
};

TEST_F(Decoder, EveryPictureGoesThroughTheRegisteredOne) {
    set_png_decoder(&fake_decoder);
    Image img;
    std::string error;
    ASSERT_TRUE(read_png_file(kDir + "/dot.png", img, error)) << error;
    EXPECT_EQ(img.width, 3);
    EXPECT_EQ(g_fake_decodes, 1);

    // Decoded ahead on the cache's workers too.
    NullRenderer r;
    test::Harness h;
    h.director().set_renderer(&r);
    h.director().textures().set_root(kDir);
    h.director().textures().prefetch("dot.png");
    const Picture& p = h.director().textures().get("dot.png");
    ASSERT_FALSE(p.missing());
    EXPECT_EQ(p.texture->width, 3);
    EXPECT_EQ(p.texture->height, 5);
    EXPECT_EQ(g_fake_decodes, 2);
}

// Without a decoder nothing crashes: each picture fails with a line that
// says why, and is drawn as the stand-in.
TEST_F(Decoder, NoneRegisteredFailsLoudly) {
    set_png_decoder(nullptr);
    const std::string why = "no PNG decoder is registered";
    Image img;
    std::string error;
    EXPECT_FALSE(read_png_file(kDir + "/dot.png", img, error));
    EXPECT_NE(error.find(why), std::string::npos) << error;

    NullRenderer r;
    test::Harness h;
    h.director().set_renderer(&r);
    h.director().textures().set_root(kDir);
    h.director().textures().prefetch("dot.png");
    auto sprite = Sprite::create("dot.png");
    EXPECT_TRUE(sprite->picture().missing());
    EXPECT_EQ(h.count_logged_containing("image: cannot load \"dot.png\": " + why), 1);

    // A copy of its own: the file beside the other tests' is read once per run.
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::testing::TempDir()) / ("no_decoder_" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::copy_file(kDir + "/texture_gzip.plist", dir / "texture_gzip.plist", fs::copy_options::overwrite_existing);
    h.director().textures().set_root(dir.string());
    auto ps = ParticleSystem::create("texture_gzip.plist");
    EXPECT_FALSE(ps->ok());
    EXPECT_EQ(h.count_logged_containing("particles: cannot load \"texture_gzip.plist\": textureImageData: " + why), 1);
    fs::remove_all(dir);
}

// Nodes are made from whatever context is installed; a director installs
// its own for its life and the one before comes back after it.
TEST(NodeContextTest, NodesUseTheInstalledContext) {
    std::vector<std::string> log;
    LogSink old = set_log_sink([&](const std::string& l) { log.push_back(l); });
    ASSERT_EQ(NodeContext::current(), nullptr) << "a test left a context installed";
    {
        auto lone = Sprite::create("box.png");
        EXPECT_EQ(lone->content_size().w, TextureCache::kStandInSize);
        EXPECT_EQ(log, std::vector<std::string>{"image: no texture cache for \"box.png\" (no director runs)"});
        EXPECT_FALSE(ParticleSystem::create("burst.plist")->ok());
    }

    TextureCache pictures;
    pictures.register_size("box.png", 100, 50);
    NullRenderer r;
    NodeContext own{&pictures, &r, {300, 200}};
    {
        NodeContext::Scope scope(&own);
        EXPECT_EQ(Sprite::create("box.png")->content_size().w, 100);
        EXPECT_EQ(Scene::create()->content_size().w, 300);
        {
            Director d({640, 960});
            EXPECT_EQ(Scene::create()->content_size().w, 640);
            EXPECT_EQ(Sprite::create("box.png")->content_size().w, TextureCache::kStandInSize)
                << "the director's own pictures, not the outer context's";
        }
        EXPECT_EQ(NodeContext::current(), &own);
        EXPECT_EQ(Sprite::create("box.png")->content_size().w, 100);
    }
    EXPECT_EQ(NodeContext::current(), nullptr);
    set_log_sink(std::move(old));
}

}  // namespace
