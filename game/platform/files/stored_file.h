// Small files a program keeps between runs: read with a size bound before anything parses them,
// written so that a crash or a power cut leaves the old file or the new one and never a torn
// one, and set aside under another name when they turn out to be damaged. Any thread; each call
// is independent (two writers of one file end with one of their files, whole).
#pragma once

#include <cstddef>
#include <string>

namespace stored_file {

struct Reading {
    enum class Status {
        ok,          // `text` holds the whole file
        missing,     // there is no file at the path
        too_large,   // larger than the bound: not read
        unreadable,  // it exists but cannot be read (a folder, no permission, an I/O error)
    };
    Status status = Status::missing;
    std::string text;
    std::string error;  // why, for too_large and unreadable
};

// The file's bytes, when it holds at most `max_bytes`; a file that grows past the bound while it
// is read is too large as well.
Reading read_bounded(const std::string& path, std::size_t max_bytes);

// Replaces the file's contents with `text`: written to a fresh temporary file in the same folder,
// flushed to the disk, renamed over the file, and the folder's entry flushed too. The folder is
// made (mode 0700) when missing. "" on success, else why it failed (the old file is untouched and
// no temporary file is left).
std::string write_atomically(const std::string& path, const std::string& text);

// Renames a damaged file to "<path>.bad" (replacing an older one), so it is kept for the player
// and never overwritten by the next write. "" on success, else why it failed.
std::string set_aside(const std::string& path);

}  // namespace stored_file
