/*
 * Runs one turn of the loop: ended input stops it before any step, and a live frame whose pictures
 * are not ready is reported to the host, not presented.
 */
#include "engine/platform/run/frame_loop.h"

#include "engine/core/director.h"

namespace eng::platform {

bool loop_turn(Director& director, LoopHost& host) {
    if (!host.input()) return false;
    const int due = host.frames_due();
    for (int i = 0; i < due; ++i) {
        director.advance();
        host.stepped();
    }
    if (host.draw_due(due)) {
        if (!host.live()) {
            director.draw();
        } else if (!director.draw_if_ready()) {
            host.not_drawn();
            return true;
        }
        host.present();
    }
    return true;
}

}  // namespace eng::platform
