// What the player typed into the address field, read as a file on this computer when it is
// written as one: an absolute path ("/music/song.mp3"), a path in the home directory
// ("~/music/song.mp3") or a file address ("file:///music/song%20one.mp3", percent-decoded).
// Anything else is a song page's address. The path is only ever opened, never given to a shell.
// Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

namespace file_address {

enum class Kind {
    page,     // not written as a file: an address for the extractor
    file,     // a path on this computer, in `path`
    invalid,  // written as a file but naming none here: `problem` says why
};

struct Reading {
    Kind kind = Kind::page;
    std::string path;
    std::string problem;
};

// Reads the typed text; `home` is the home directory that "~/" stands for.
Reading read(std::string_view typed, std::string_view home);

// The home directory: $HOME, else the user database's entry.
std::string home_directory();

}  // namespace file_address
