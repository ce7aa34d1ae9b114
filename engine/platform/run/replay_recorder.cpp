#include "engine/platform/run/replay_recorder.h"

#include <cerrno>
#include <cstring>

#include "engine/platform/run/replay.h"

namespace eng::platform {

ReplayRecorder::~ReplayRecorder() { close(); }

bool ReplayRecorder::open(const std::string& path, std::string& error) {
    close();
    f_ = std::fopen(path.c_str(), "w");
    if (!f_) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    std::fprintf(f_, "# recorded by %s; play with --headless --replay\n", program_.c_str());
    return true;
}

void ReplayRecorder::write_frames() {
    if (!f_ || pending_frames_ == 0) return;
    std::fprintf(f_, "frames %ld\n", pending_frames_);
    pending_frames_ = 0;
    // A window killed with its display keeps what was recorded until then.
    std::fflush(f_);
}

void ReplayRecorder::touch(TouchPhase phase, int id, Vec2 at) {
    if (!f_) return;
    write_frames();
    ReplayCommand c;
    c.kind = ReplayCommand::Kind::Touch;
    c.phase = phase;
    c.id = id;
    c.at = at;
    std::fprintf(f_, "%s\n", format_command(c).c_str());
    std::fflush(f_);
}

void ReplayRecorder::background() {
    if (!f_) return;
    write_frames();
    std::fputs("background\n", f_);
    std::fflush(f_);
}

void ReplayRecorder::foreground() {
    if (!f_) return;
    write_frames();
    std::fputs("foreground\n", f_);
    std::fflush(f_);
}

void ReplayRecorder::close() {
    if (!f_) return;
    write_frames();
    std::fclose(f_);
    f_ = nullptr;
}

}  // namespace eng::platform
