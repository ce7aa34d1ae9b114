#include "engine/platform/run/replay.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "engine/core/file_read.h"

namespace eng::platform {
namespace {

std::vector<std::string> split_words(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

enum class Number { Ok, NotANumber, TooLarge, TooSmall };

// A decimal that fits a finite float (touches are floats; a wait is stored
// as whole frames), so nothing read here becomes infinite or denormal.
Number parse_number(const std::string& s, double& out) {
    const char* b = s.c_str();
    char* end = nullptr;
    double v = std::strtod(b, &end);
    if (end == b || *end != '\0' || std::isnan(v)) return Number::NotANumber;
    if (std::isinf(v) || std::fabs(v) > double(FLT_MAX)) return Number::TooLarge;
    if (v != 0 && std::fabs(v) < double(FLT_MIN)) return Number::TooSmall;
    out = v;
    return Number::Ok;
}

std::string number_problem(Number n, const std::string& word) {
    switch (n) {
    case Number::TooLarge: return "'" + word + "' is too large for a float";
    case Number::TooSmall: return "'" + word + "' is too close to 0 for a float; write 0 or a larger number";
    default: return "'" + word + "' is not a number";
    }
}

bool parse_int(const std::string& s, long& out) {
    const char* b = s.c_str();
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(b, &end, 10);
    if (end == b || *end != '\0' || errno == ERANGE) return false;
    out = v;
    return true;
}


const char* phase_word(TouchPhase p) {
    switch (p) {
    case TouchPhase::Began: return "down";
    case TouchPhase::Moved: return "move";
    case TouchPhase::Ended: return "up";
    case TouchPhase::Cancelled: return "cancel";
    }
    return "down";
}

}  // namespace

bool parse_replay(const std::string& text, Replay& out, std::string& error, double frame_sec) {
    out.commands.clear();
    std::vector<ReplayCommand> cmds;
    std::istringstream in(text);
    std::string raw;
    int line_no = 0;
    long total = 0;
    auto bad = [&](const std::string& why) {
        error = "line " + std::to_string(line_no) + ": " + why + ": " + raw;
        return false;
    };
    while (std::getline(in, raw)) {
        ++line_no;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        // A NUL would end a word early in what reads the words, silently.
        if (raw.find('\0') != std::string::npos) {
            raw.erase(std::remove(raw.begin(), raw.end(), '\0'), raw.end());
            return bad("a NUL byte inside the line");
        }
        std::string body = raw.substr(0, raw.find('#'));
        auto w = split_words(body);
        if (w.empty()) continue;
        ReplayCommand c;
        c.line = line_no;
        const std::string& cmd = w[0];
        if (cmd == "wait") {
            double s = 0;
            if (w.size() != 2) return bad("wait takes one number of seconds");
            Number n = parse_number(w[1], s);
            if (n != Number::Ok) return bad("wait needs seconds >= 0: " + number_problem(n, w[1]));
            if (s < 0) return bad("wait needs seconds >= 0");
            // Whole frames, rounded up; the slack keeps 1 s at 60 frames, not 61, and
            // forgives a 1/60 written out to a few decimals.
            double f = std::ceil(s / frame_sec - 1e-6);
            if (f > double(kMaxReplayFrames)) return bad("wait is longer than " + std::to_string(kMaxReplayFrames) + " frames");
            c.kind = ReplayCommand::Kind::Frames;
            c.frames = long(f);
        } else if (cmd == "frames") {
            long n = 0;
            if (w.size() != 2) return bad("frames takes one whole number");
            if (!parse_int(w[1], n) || n < 0) return bad("frames needs a whole number >= 0");
            if (n > kMaxReplayFrames) return bad("frames is more than " + std::to_string(kMaxReplayFrames));
            c.kind = ReplayCommand::Kind::Frames;
            c.frames = n;
        } else if (cmd == "down" || cmd == "move" || cmd == "up" || cmd == "cancel") {
            if (w.size() != 3 && w.size() != 4) return bad(cmd + " takes X Y and an optional ID");
            double x = 0, y = 0;
            Number nx = parse_number(w[1], x), ny = parse_number(w[2], y);
            if (nx != Number::Ok) return bad(cmd + " needs numbers X Y: " + number_problem(nx, w[1]));
            if (ny != Number::Ok) return bad(cmd + " needs numbers X Y: " + number_problem(ny, w[2]));
            long id = 0;
            if (w.size() == 4 && (!parse_int(w[3], id) || id < 0 || id > INT_MAX))
                return bad(cmd + " needs a whole ID >= 0");
            c.kind = ReplayCommand::Kind::Touch;
            c.phase = cmd == "down" ? TouchPhase::Began
                    : cmd == "move" ? TouchPhase::Moved
                    : cmd == "up"   ? TouchPhase::Ended
                                    : TouchPhase::Cancelled;
            c.at = {float(x), float(y)};
            c.id = int(id);
        } else if (cmd == "background" || cmd == "foreground") {
            if (w.size() != 1) return bad(cmd + " takes nothing");
            c.kind = cmd == "background" ? ReplayCommand::Kind::Background
                                         : ReplayCommand::Kind::Foreground;
        } else if (cmd == "screenshot") {
            if (w.size() != 2) return bad("screenshot takes one file name");
            c.kind = ReplayCommand::Kind::Screenshot;
            c.file = w[1];
        } else {
            return bad("unknown command '" + cmd + "'");
        }
        total += c.frames;
        if (total > kMaxReplayFrames)
            return bad("the script plays more than " + std::to_string(kMaxReplayFrames) + " frames");
        cmds.push_back(std::move(c));
    }
    out.commands = std::move(cmds);
    error.clear();
    return true;
}

bool load_replay(const std::string& path, Replay& out, std::string& error, double frame_sec) {
    std::string text;
    FileRead r = read_whole_file(path, kMaxReplayBytes, text);
    if (!r.ok()) {
        out.commands.clear();
        error = "cannot read " + path + ": " + r.why;
        return false;
    }
    if (!parse_replay(text, out, error, frame_sec)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

std::string format_command(const ReplayCommand& c) {
    char buf[128];
    switch (c.kind) {
    case ReplayCommand::Kind::Frames:
        return "frames " + std::to_string(c.frames);
    case ReplayCommand::Kind::Touch:
        // %g keeps whole points short and fractions exact enough to replay.
        std::snprintf(buf, sizeof buf, "%s %.9g %.9g %d", phase_word(c.phase), double(c.at.x),
                      double(c.at.y), c.id);
        return buf;
    case ReplayCommand::Kind::Background: return "background";
    case ReplayCommand::Kind::Foreground: return "foreground";
    case ReplayCommand::Kind::Screenshot: return "screenshot " + c.file;
    }
    return "";
}

}  // namespace eng::platform
