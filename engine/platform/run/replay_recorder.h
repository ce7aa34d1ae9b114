#pragma once
// Recording a window run as a replay script (replay.h), as it happens.
#include <cstdio>
#include <string>
#include <utility>

#include "engine/core/math.h"
#include "engine/core/touch.h"

namespace eng::platform {

// Writes what a window run plays, in the replay format.
class ReplayRecorder {
public:
    // `program` names the binary in the file's first line.
    explicit ReplayRecorder(std::string program) : program_(std::move(program)) {}
    ~ReplayRecorder();
    bool open(const std::string& path, std::string& error);
    // A frame was stepped; frames between events are written as one "frames N".
    void frame() { ++pending_frames_; }
    void touch(TouchPhase phase, int id, Vec2 at);
    void background();
    void foreground();
    void close();

private:
    void write_frames();
    std::string program_;
    std::FILE* f_ = nullptr;
    long pending_frames_ = 0;
};

}  // namespace eng::platform
