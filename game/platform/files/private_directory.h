// A private directory in the system temporary directory, and the sweep of the ones that games
// which ended without cleaning up left behind.
//
// Each directory holds an "owner" file with the owner's process id, on which the owning process
// holds an exclusive lock (flock) for as long as it lives. The kernel drops the lock when the
// process ends in any way (crash and SIGKILL included), so "the lock can be taken" means "the
// owner is gone" — unlike a process id, which the system may hand to another process. The lock
// is taken before the file gets its name, so an "owner" file is never seen unlocked while its
// owner lives.
#pragma once

#include <string>

namespace private_directory {

// The name every such directory starts with, followed by six characters of mkdtemp.
constexpr const char* NAME_PREFIX = "vantorix-";

struct Made {
    std::string path;   // empty on failure
    std::string error;  // why, on failure
    int lock_fd = -1;   // the owner lock: keep it open for the directory's life
};

// Makes a fresh directory only this user can enter (mode 0700) in the system temporary
// directory and takes its owner lock (any thread).
Made make();

// Removes a directory made by make() and releases its lock (any thread; the directory must no
// longer be in use).
void remove(const std::string& path, int lock_fd);

// Removes every directory of ours in `temporary_directory` whose owner has ended: real
// directories (no links), of this user, mode 0700, named like ours, holding an "owner" file
// whose lock can be taken. One without an "owner" file is being made, or is not ours: it stays.
// Returns how many were removed. Start-up, main thread.
int sweep_stale(const std::string& temporary_directory);

}  // namespace private_directory
