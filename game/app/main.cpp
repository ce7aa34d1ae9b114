// The selkora binary: the game in a window, or headless for replays and screenshots.
#include "engine/platform/run/options.h"
#include "engine/platform/run/runner.h"
#include "game/app/identity.h"
#include "game/app/wiring.h"
#include "game/shell/app_delegate.h"
#ifdef __EMSCRIPTEN__
#include <memory>

#include "game/shell/web_host.h"
#endif

int main(int argc, char** argv) {
    eng::platform::Options options;
    int status = 0;
    if (!eng::platform::parse_options(argc, argv, selkora::identity(), options, status)) return status;
#ifdef __EMSCRIPTEN__
    selkora::set_host(std::make_unique<selkora::WebHost>());
#endif
    selkora::wire_screens();
    selkora::AppDelegate app;
    return eng::platform::run(app, selkora::identity(), options);
}
