#pragma once
// Reading the files the game is given (store, pictures, plists, sounds,
// replays): a planted FIFO, device or link to one, or a file far larger than
// its kind ever is, must not hang the game or take its memory. Every such
// file is opened without blocking, must be a regular file, and is refused
// past a size cap chosen for its kind.
#include <cstddef>
#include <string>

namespace eng {

// Caps per kind of file, each well above what the game's own files need.
constexpr size_t kMaxStoreBytes = 4u << 20;
constexpr size_t kMaxPictureBytes = 32u << 20;
constexpr size_t kMaxSoundBytes = 32u << 20;
constexpr size_t kMaxReplayBytes = 16u << 20;

enum class ReadStatus { Ok, Missing, NotRegular, TooLarge, Failed };

struct FileRead {
    ReadStatus status = ReadStatus::Failed;
    int err = 0;        // errno of the failing call, when there was one
    std::string why;    // for a log line: "No such file or directory", "larger than 4 MiB", ...
    bool ok() const { return status == ReadStatus::Ok; }
};

// Opens `path` for reading as a blocking descriptor of a regular file of at
// most `cap` bytes; returns -1 with `result` saying why not. With
// `no_follow`, a symbolic link at `path` is refused too.
int open_regular_file(const std::string& path, size_t cap, FileRead& result, bool no_follow = false);

// The whole file, at most `cap` bytes (a file that grows past the cap while
// being read is refused as well).
FileRead read_whole_file(const std::string& path, size_t cap, std::string& out, bool no_follow = false);

// Up to `n` bytes from the start of the file (a header), under the same rules.
FileRead read_file_head(const std::string& path, size_t cap, size_t n, std::string& out);

}  // namespace eng
