#pragma once
// Replay scripts: what a headless run plays, and what a window run records
// (replay_recorder.h).
// The format is written once, in docs/usage.md's usage block, which is also what
// the game's --help prints. A script plays at most kMaxReplayFrames frames in
// all (one hour at 60 frames a second): more is a typo, not a test. The file
// is read through the file service (a regular file of at most kMaxReplayBytes,
// file_read.h).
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

// One command as a script line (without the newline).
std::string format_command(const ReplayCommand& c);

}  // namespace eng::platform
