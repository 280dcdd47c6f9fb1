// The three ways a file is written in the address field, and the percent-decoding of a file
// address.
#include "platform/files/file_address.h"

#include <pwd.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

namespace file_address {
namespace {

constexpr std::string_view FILE_SCHEME = "file:";
constexpr std::string_view LOCALHOST = "localhost";
constexpr const char* NOT_HERE = "A file address must name a file on this computer: file:///path";

bool starts_with(std::string_view text, std::string_view prefix) {
    // substr clamps its length, so a text shorter than the prefix just compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

std::optional<int> hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return std::nullopt;
}

// "%20" becomes a space; a "%" not followed by two hexadecimal digits stays as it is.
std::string percent_decoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so a trailing "%4" is copied as typed.
        if (text[i] == '%' && i + 2 < text.size()) {
            const std::optional<int> high = hex_digit(text[i + 1]);
            const std::optional<int> low = hex_digit(text[i + 2]);
            if (high && low) {
                decoded.push_back(static_cast<char>(*high * 16 + *low));
                // The loop's own increment passes the third character. Decoded output is not
                // scanned again, so "%2541" becomes "%41", not "A".
                i += 2;
                continue;
            }
        }
        decoded.push_back(text[i]);
    }
    return decoded;
}

Reading invalid(std::string problem) {
    return {Kind::invalid, "", std::move(problem)};
}

// "file:///p", "file://localhost/p" and "file:/p", without their scheme.
Reading read_file_address(std::string_view rest) {
    if (starts_with(rest, "//")) {
        rest.remove_prefix(2);
        const std::size_t path_start = rest.find('/');
        const std::string_view host = rest.substr(0, path_start);
        const bool this_computer =
            host.empty() || (host.size() == LOCALHOST.size() &&
                             strncasecmp(host.data(), LOCALHOST.data(), LOCALHOST.size()) == 0);
        if (path_start == std::string_view::npos || !this_computer) {
            return invalid(NOT_HERE);
        }
        // The slash stays, as the first character of the absolute path.
        rest.remove_prefix(path_start);
    }
    // Refuses relative forms such as "file:song.mp3".
    if (!starts_with(rest, "/")) {
        return invalid(NOT_HERE);
    }
    // The path ends where a query or a fragment begins; an encoded "%3F" or "%23" is part of it.
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string path = percent_decoded(rest);
    // Checked after decoding, since "%00" only becomes a NUL there; a C call taking the path would
    // stop at it and name another file.
    if (path.find('\0') != std::string::npos) {
        return invalid("A file path cannot hold a NUL character (%00)");
    }
    return {Kind::file, std::move(path), ""};
}

}  // namespace

// Only the "file:" form is percent-decoded: a typed "/a%20b" keeps its "%20", because that may be
// the file's real name.
Reading read(std::string_view typed, std::string_view home) {
    if (starts_with(typed, "/")) {
        return {Kind::file, std::string(typed), ""};
    }
    if (starts_with(typed, "~/")) {
        if (home.empty()) {
            return invalid("There is no home directory for ~/ to stand for");
        }
        // Dropping only the "~" keeps the slash: "/home/u" and "~/a.mp3" give "/home/u/a.mp3".
        return {Kind::file, std::string(home) + std::string(typed.substr(1)), ""};
    }
    // The size test comes first because strncasecmp knows nothing of where the view ends. Case is
    // ignored, so "FILE:/a" matches too.
    if (typed.size() >= FILE_SCHEME.size() &&
        strncasecmp(typed.data(), FILE_SCHEME.data(), FILE_SCHEME.size()) == 0) {
        return read_file_address(typed.substr(FILE_SCHEME.size()));
    }
    // The default kind is page, so "~" alone and "~name/a" also end here.
    return {};
}

std::string home_directory() {
    // An empty HOME counts as unset. When the user entry gives nothing either, the result is "",
    // with which read() refuses "~/" paths.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return home;
    }
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

}  // namespace file_address
