#include "engine/platform/run/replay_feed.h"

#include "engine/core/director.h"
#include "engine/core/log.h"
#include "engine/platform/run/game_input.h"
#include "engine/platform/run/replay.h"
#include "engine/platform/sdl/sdl_renderer.h"

namespace eng::platform {

// The commands up to the next frames, in order; the script's end ends the loop.
bool ReplayFeed::deliver() {
    while (left_ == 0 && next_ < script_.commands.size()) {
        const ReplayCommand& c = script_.commands[next_++];
        switch (c.kind) {
        case ReplayCommand::Kind::Frames: left_ = c.frames; break;
        case ReplayCommand::Kind::Touch: game_.touch(c.phase, c.id, c.at); break;
        case ReplayCommand::Kind::Background: game_.enter_background(); break;
        case ReplayCommand::Kind::Foreground: game_.enter_foreground(); break;
        case ReplayCommand::Kind::Screenshot: screenshot(c.line, c.file); break;
        }
    }
    return left_ > 0;
}

void ReplayFeed::screenshot(int line, const std::string& file) {
    std::string err;
    d_.draw();
    if (!screen_.save_png(file, err)) {
        log("replay: line %d: cannot write screenshot \"%s\": %s", line, file.c_str(), err.c_str());
        status_ = 1;
    } else {
        log("replay: screenshot \"%s\" at frame %llu", file.c_str(),
            static_cast<unsigned long long>(d_.frames()));
    }
}

}  // namespace eng::platform
