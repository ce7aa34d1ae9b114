// The selkora binary: the game in a window, or headless for replays and screenshots.
#include "engine/platform/options.h"
#include "engine/platform/runner.h"
#include "game/shell/app_delegate.h"

int main(int argc, char** argv) {
    eng::platform::Options options;
    int status = 0;
    if (!eng::platform::parse_options(argc, argv, options, status)) return status;
    selkora::AppDelegate app;
    return eng::platform::run(app, options);
}
