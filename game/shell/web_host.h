#pragma once
// The host when the game runs in a web page. Every request is the same debug
// log line as on the desktop. The tweet also offers the share page, but only
// through a grown-up's gate (a sum to answer on the page, see
// tools/web/share_gate.js): young children play this game, and a plain tap
// must never take them out of it.
#include <functional>
#include <string>

#include "game/shell/bridge.h"

namespace selkora {

class WebHost : public DesktopHost {
public:
    // Gets the share page's address and the title to show above the sum.
    using Gate = std::function<void(const std::string& url, const std::string& title)>;
    // Without a gate, the page's own (nothing outside a browser).
    explicit WebHost(Gate ask_grown_up = nullptr);
    void TwitterTweet(const std::string& message, const std::string& title) override;

private:
    Gate ask_grown_up_;
};

// Progress was saved: a browser may evict a site's storage unless asked to
// keep it, so the page asks (tools/web/store_sync.js). Nothing elsewhere.
void ask_to_keep_saved_progress();

// The share page that posts `message`: a web intent with the text percent-encoded.
std::string share_url(const std::string& message);

}  // namespace selkora
