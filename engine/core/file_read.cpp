#include "engine/core/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace eng {
namespace {

std::string size_text(size_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

FileRead failed(ReadStatus s, int err, std::string why) {
    FileRead r;
    r.status = s;
    r.err = err;
    r.why = std::move(why);
    return r;
}

// Reads until end of file or until `limit` bytes are in `out`.
bool read_up_to(int fd, size_t limit, std::string& out, int& err) {
    char buf[16384];
    while (out.size() < limit) {
        size_t want = std::min(sizeof buf, limit - out.size());
        ssize_t n = ::read(fd, buf, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            return false;
        }
        if (n == 0) break;
        out.append(buf, size_t(n));
    }
    return true;
}

}  // namespace

int open_regular_file(const std::string& path, size_t cap, FileRead& result, bool no_follow) {
    // Non-blocking, so a FIFO without a writer cannot stop open() itself.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (no_follow ? O_NOFOLLOW : 0);
    int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        int e = errno;
        if (e == ENOENT) result = failed(ReadStatus::Missing, e, std::strerror(e));
        else if (no_follow && e == ELOOP) result = failed(ReadStatus::NotRegular, e, "it is a symbolic link");
        else result = failed(ReadStatus::Failed, e, std::strerror(e));
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        int e = errno;
        ::close(fd);
        result = failed(ReadStatus::Failed, e, std::strerror(e));
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        result = failed(ReadStatus::NotRegular, 0, S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file");
        return -1;
    }
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > cap) {
        ::close(fd);
        result = failed(ReadStatus::TooLarge, 0, "larger than " + size_text(cap));
        return -1;
    }
    // A regular file never blocks; reads go back to the ordinary kind.
    int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
        int e = errno;
        ::close(fd);
        result = failed(ReadStatus::Failed, e, std::strerror(e));
        return -1;
    }
    result = FileRead{ReadStatus::Ok, 0, ""};
    return fd;
}

FileRead read_whole_file(const std::string& path, size_t cap, std::string& out, bool no_follow) {
    out.clear();
    FileRead r;
    int fd = open_regular_file(path, cap, r, no_follow);
    if (fd < 0) return r;
    int err = 0;
    // One byte past the cap tells a file that grew since fstat from one that fits.
    bool ok = read_up_to(fd, cap + 1, out, err);
    ::close(fd);
    if (!ok) {
        out.clear();
        return failed(ReadStatus::Failed, err, std::strerror(err));
    }
    if (out.size() > cap) {
        out.clear();
        return failed(ReadStatus::TooLarge, 0, "larger than " + size_text(cap));
    }
    return r;
}

FileRead read_file_head(const std::string& path, size_t cap, size_t n, std::string& out) {
    out.clear();
    FileRead r;
    int fd = open_regular_file(path, cap, r);
    if (fd < 0) return r;
    int err = 0;
    bool ok = read_up_to(fd, n, out, err);
    ::close(fd);
    if (!ok) {
        out.clear();
        return failed(ReadStatus::Failed, err, std::strerror(err));
    }
    return r;
}

}  // namespace eng
