#include "engine/core/log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace eng {
namespace {
LogSink& sink() {
    static LogSink s = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    return s;
}
// The store's saving thread logs too: one line at a time reaches the sink,
// and a sink is never replaced while it runs.
std::mutex& sink_mutex() {
    static std::mutex m;
    return m;
}
}  // namespace

LogSink set_log_sink(LogSink s) {
    std::lock_guard<std::mutex> lock(sink_mutex());
    LogSink old = std::move(sink());
    sink() = std::move(s);
    return old;
}

void log(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string line;
    if (n > 0) {
        std::vector<char> buf(static_cast<size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), fmt, ap2);
        line.assign(buf.data(), static_cast<size_t>(n));
    }
    va_end(ap2);
    std::lock_guard<std::mutex> lock(sink_mutex());
    if (sink()) sink()(line);
}

}  // namespace eng
