// The web build's portable pieces: the host's requests and its share page
// behind the grown-up gate, and the store's after-flush hook that copies the
// saved file to the browser's storage.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/store.h"
#include "game/app/identity.h"
#include "game/shell/web_host.h"

namespace {

// Runs the web host and the file store without a browser, using a recording callback for the gate
// and a temporary directory for the files. A shared fixture collects log lines in place of the
// engine's sink, while share addresses are checked from a table. The store tests open the same
// file through a second store to see what was really written, so both must use this format string.
const std::string& kStoreFormat = selkora::identity().store_format;

class LogCapture : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = eng::set_log_sink([this](const std::string& l) { log_.push_back(l); });
    }
    // The sink is global and the lambda holds this, so it must be put back before the fixture is
    // destroyed.
    void TearDown() override { eng::set_log_sink(old_); }
    std::vector<std::string> log_;
    eng::LogSink old_;
};

using WebHostTest = LogCapture;

TEST_F(WebHostTest, LogsEachRequestAsTheDesktopAndOnlyTheTweetAsksTheGate) {
    std::vector<std::pair<std::string, std::string>> asked;
    selkora::WebHost host([&](const std::string& url, const std::string& title) { asked.emplace_back(url, title); });
    host.ShowBannerAd(1);
    host.ShowFullscreenAdAM();
    host.ShowFullscreenAdCB();
    EXPECT_TRUE(asked.empty()) << "ads never open anything";
    host.TwitterTweet("Play Selkora", "Share");
    EXPECT_EQ(log_, (std::vector<std::string>{"host: ShowBannerAd 1", "host: ShowFullscreenAdAM",
                                              "host: ShowFullscreenAdCB", "host: TwitterTweet Play Selkora | Share"}));
    // Stops the test here if the callback did not run exactly once, since asked[0] is read next.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, "https://twitter.com/intent/tweet?text=Play%20Selkora");
    EXPECT_EQ(asked[0].second, "Share");
}

TEST(ShareUrl, EscapesAllButUnreservedBytes) {
    // Escaping works byte by byte with two upper-case hex digits, so a line break gives %0A and a
    // two-byte letter gives %C3%A9. The split literal in the last case keeps the following b from
    // being read as part of the hex escape.
    struct Case {
        std::string message, text;
    } cases[] = {
        {"", ""},
        {"AZaz09-_.~", "AZaz09-_.~"},
        {"a b&c=d#e?f/g+h", "a%20b%26c%3Dd%23e%3Ff%2Fg%2Bh"},
        {"100% https://selkora.app/get", "100%25%20https%3A%2F%2Fselkora.app%2Fget"},
        {"b\xC3\xA9" "b\n", "b%C3%A9b%0A"},  // UTF-8 bytes and a line break
    };
    for (const Case& c : cases)
        EXPECT_EQ(selkora::share_url(c.message), "https://twitter.com/intent/tweet?text=" + c.text) << c.message;
}

using AfterFlush = LogCapture;

TEST_F(AfterFlush, RunsOnceTheFileHoldsTheNewStoreAndNotWhenTheSaveFails) {
    // A writable array, because mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/selkora-web-store-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    // Declared before the stores, so it is destroyed after them, and it also runs when an ASSERT
    // leaves the test early.
    struct Cleanup {
        std::string dir;
        ~Cleanup() { std::system(("rm -rf '" + dir + "'").c_str()); }
    } cleanup{dir};

    eng::FileStore store(dir + "/selkora.store", kStoreFormat);
    std::vector<int> seen;  // Get_Level as the file held it when the hook ran
    // Reads through a fresh store, so the value comes from the file and not from store's memory. A
    // hook run before the second write would see 2 again instead of 3.
    store.set_after_flush([&] {
        eng::FileStore on_disk(dir + "/selkora.store", kStoreFormat);
        on_disk.load();
        seen.push_back(on_disk.get_int("Get_Level"));
    });
    store.set_int("Get_Level", 2);
    ASSERT_TRUE(store.flush());
    store.set_int("Get_Level", 3);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(seen, (std::vector<int>{2, 3}));

    // The parent folders do not exist, so the file cannot be created; flush must return false and
    // leave the hook uncalled.
    eng::FileStore unsaved(dir + "/no/such/folder/selkora.store", kStoreFormat);
    int runs = 0;
    unsaved.set_after_flush([&] { ++runs; });
    EXPECT_FALSE(unsaved.flush());
    EXPECT_EQ(runs, 0);
}

}  // namespace
