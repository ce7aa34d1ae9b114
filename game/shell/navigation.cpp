/*
 * Forwards each request to open a screen to a callback kept in one static struct. An empty
 * callback is tested for first, as calling an empty std::function would throw.
 */
#include "game/shell/navigation.h"

#include <utility>

#include "engine/core/log.h"

namespace selkora {
namespace {
Navigation& wired() {
    static Navigation n;
    return n;
}
}  // namespace

void set_navigation(Navigation n) { wired() = std::move(n); }

void open_main_menu() {
    if (wired().main_menu) wired().main_menu();
    else eng::log("navigation: no main menu was wired");
}

void open_level_select() {
    if (wired().level_select) wired().level_select();
    else eng::log("navigation: no level select was wired");
}

void open_level(int n) {
    if (wired().level) wired().level(n);
    else eng::log("navigation: no levels were wired (level %d)", n);
}

}  // namespace selkora
