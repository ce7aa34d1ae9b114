/*
 * Holds the one host that takes the screens' requests and passes each request on to it. The free
 * functions fetch the host anew at every call, so a host given to set_host answers from the next
 * request on. A tweet also marks the shared flag and the store before the host is asked.
 */
#include "game/shell/bridge.h"

#include "engine/core/director.h"
#include "engine/core/log.h"
#include "game/shell/globals.h"

namespace selkora {
namespace {
// Built on first use and never left empty, because set_host puts a DesktopHost in place of a null
// one; host() can therefore dereference without a check.
std::unique_ptr<Host>& current() {
    static std::unique_ptr<Host> h = std::make_unique<DesktopHost>();
    return h;
}
}  // namespace

void DesktopHost::ShowBannerAd(int position) { eng::log("host: ShowBannerAd %d", position); }
void DesktopHost::ShowFullscreenAdAM() { eng::log("host: ShowFullscreenAdAM"); }
void DesktopHost::ShowFullscreenAdCB() { eng::log("host: ShowFullscreenAdCB"); }
void DesktopHost::TwitterTweet(const std::string& message, const std::string& title) {
    eng::log("host: TwitterTweet %s | %s", message.c_str(), title.c_str());
}

void RecordingHost::ShowBannerAd(int position) { calls.push_back("ShowBannerAd " + std::to_string(position)); }
void RecordingHost::ShowFullscreenAdAM() { calls.push_back("ShowFullscreenAdAM"); }
void RecordingHost::ShowFullscreenAdCB() { calls.push_back("ShowFullscreenAdCB"); }
void RecordingHost::TwitterTweet(const std::string& message, const std::string& title) {
    calls.push_back("TwitterTweet " + message + " | " + title);
}

BridgeSettings& bridge_settings() {
    static BridgeSettings s;
    return s;
}

Host& host() { return *current(); }
// The previous host is destroyed here, so a reference obtained from host() must not be kept across
// this call.
void set_host(std::unique_ptr<Host> h) { current() = h ? std::move(h) : std::make_unique<DesktopHost>(); }

void show_banner_ad() { host().ShowBannerAd(1); }
void show_fullscreen_ad_am() { host().ShowFullscreenAdAM(); }
void show_fullscreen_ad_cb() { host().ShowFullscreenAdCB(); }

void tweet(const std::string& message, const std::string& title, const std::string& /*image*/) {
    // Set before the host is asked: the request returns nothing, so the mark stands whether or not
    // a post follows.
    is_next = true;
    eng::Director::get().store().set_bool("Tweet", is_next);
    host().TwitterTweet(message, title);
}

}  // namespace selkora
