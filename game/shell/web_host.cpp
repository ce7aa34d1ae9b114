/*
 * Turns a tweet into a percent-encoded share address and hands it to a gate callback, by default
 * one that calls a JavaScript hook on the page. Outside Emscripten builds the page calls do
 * nothing.
 */
#include "game/shell/web_host.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <utility>

namespace selkora {
namespace {

void ask_page(const std::string& url, const std::string& title) {
#ifdef __EMSCRIPTEN__
    // The strings cross over as pointers into the module's memory, so UTF8ToString turns them into
    // JavaScript strings; if the page has no such hook, nothing happens.
    EM_ASM(
        {
            if (Module.selkoraAskGrownUp) Module.selkoraAskGrownUp(UTF8ToString($0), UTF8ToString($1));
        },
        url.c_str(), title.c_str());
#else
    (void)url;
    (void)title;
#endif
}

}  // namespace

WebHost::WebHost(Gate ask_grown_up)
    : ask_grown_up_(ask_grown_up ? std::move(ask_grown_up) : Gate(ask_page)) {}

void WebHost::TwitterTweet(const std::string& message, const std::string& title) {
    DesktopHost::TwitterTweet(message, title);
    ask_grown_up_(share_url(message), title);
}

void ask_to_keep_saved_progress() {
#ifdef __EMSCRIPTEN__
    EM_ASM({
        if (Module.selkoraKeepStore) Module.selkoraKeepStore();
    });
#endif
}

std::string share_url(const std::string& message) {
    static const char hex[] = "0123456789ABCDEF";
    std::string url = "https://twitter.com/intent/tweet?text=";
    // Unsigned, so that c >> 4 stays within 0 to 15 for bytes from 0x80 up.
    for (unsigned char c : message) {
        // RFC 3986 unreserved characters stay; every other byte (UTF-8 included) is escaped.
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.' || c == '~';
        if (keep) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            // High half first: a space, 0x20, becomes %20.
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

}  // namespace selkora
