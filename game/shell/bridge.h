#pragma once
// Requests to the host app that embeds the game: ads and a tweet. Each is a
// call to a static void method of one host class; the game never waits for
// an answer, and a host without the class or method does nothing.
#include <memory>
#include <string>
#include <vector>

namespace selkora {

class Host {
public:
    virtual ~Host() = default;
    virtual void ShowBannerAd(int position) = 0;
    virtual void ShowFullscreenAdAM() = 0;
    virtual void ShowFullscreenAdCB() = 0;
    virtual void TwitterTweet(const std::string& message, const std::string& title) = 0;
};

// The desktop build: one debug log line per request.
class DesktopHost : public Host {
public:
    void ShowBannerAd(int position) override;
    void ShowFullscreenAdAM() override;
    void ShowFullscreenAdCB() override;
    void TwitterTweet(const std::string& message, const std::string& title) override;
};

// Remembers each request as a line ("ShowBannerAd 1"), for tests.
class RecordingHost : public Host {
public:
    void ShowBannerAd(int position) override;
    void ShowFullscreenAdAM() override;
    void ShowFullscreenAdCB() override;
    void TwitterTweet(const std::string& message, const std::string& title) override;
    std::vector<std::string> calls;
};

struct BridgeSettings {
    // JNI name of the host app's class that answers the requests.
    std::string host_class = "org/selkora/game/SelkoraActivity";
    // The store page that the share message points to.
    std::string store_link = "https://selkora.app/get";
};
BridgeSettings& bridge_settings();

// The host in use; a DesktopHost until another is set.
Host& host();
void set_host(std::unique_ptr<Host> h);

// The four requests as the screens make them.
void show_banner_ad();          // position code 1
void show_fullscreen_ad_am();
void show_fullscreen_ad_cb();
// Marks the share as made (`is_next`, saved under "Tweet", not flushed) and
// asks the host to post `message` with `title`; the image is not passed on.
void tweet(const std::string& message, const std::string& title, const std::string& image);

}  // namespace selkora
