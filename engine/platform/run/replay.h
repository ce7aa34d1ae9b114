#pragma once
// Replay scripts: what a headless run plays, and what a window run records.
// The format is written once, in docs/usage.md's usage block, which is also what
// `selkora --help` prints. A script plays at most kMaxReplayFrames frames in
// all (one hour at 60 frames a second): more is a typo, not a test. The file
// is read through the file service (a regular file of at most kMaxReplayBytes,
// file_read.h).
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/touch.h"

namespace eng::platform {

constexpr long kMaxReplayFrames = 60L * 60 * 60;

struct ReplayCommand {
    enum class Kind { Frames, Touch, Background, Foreground, Screenshot };
    Kind kind = Kind::Frames;
    int line = 0;          // 1-based line of the script
    long frames = 0;       // Frames: how many (wait S becomes whole frames, rounded up)
    TouchPhase phase = TouchPhase::Began;
    Vec2 at;               // Touch: view point, origin bottom left
    int id = 0;
    std::string file;      // Screenshot
};

struct Replay {
    std::vector<ReplayCommand> commands;
};

// Parses a whole script; on the first malformed line returns false with `error`
// naming its line number ("line 3: ...") and leaves `out` empty.
bool parse_replay(const std::string& text, Replay& out, std::string& error,
                  double frame_sec = 1.0 / 60.0);
bool load_replay(const std::string& path, Replay& out, std::string& error,
                 double frame_sec = 1.0 / 60.0);

// Writes what a window run plays, in the same format, as it happens.
class ReplayRecorder {
public:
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
    std::FILE* f_ = nullptr;
    long pending_frames_ = 0;
};

// One command as a script line (without the newline).
std::string format_command(const ReplayCommand& c);

}  // namespace eng::platform
