#pragma once
// The debug log: one line per call, printf-style, to a sink chosen by the
// binary (stderr or --log FILE) or by a test (a capture).
#include <functional>
#include <string>

namespace eng {

using LogSink = std::function<void(const std::string& line)>;

// Replaces the sink; returns the old one so a test can restore it.
LogSink set_log_sink(LogSink sink);
void log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace eng
