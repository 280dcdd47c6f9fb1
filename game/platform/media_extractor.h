// The media extractor: yt-dlp run as a child process. It resolves a song page into metadata and
// downloads the page's best audio, converted to WAV, with a size cap.
//
// yt-dlp always runs with --ignore-config and with a private directory as its working directory,
// so no configuration file can add options, and the page address always follows "--", so an
// address that starts with "-" is never read as an option. Its JSON output is untrusted: missing
// or wrongly typed fields count as absent. All functions block and may run on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace media_extractor {

// Largest file yt-dlp may download, in bytes (50 MiB).
constexpr std::int64_t MAX_DOWNLOAD_BYTES = 52'428'800;

struct Settings {
    std::string program = "yt-dlp";  // found through PATH
    std::string working_directory;   // a private directory; empty: the caller's
};

// A number exactly as the metadata gave it.
struct MetadataNumber {
    double value = 0;
    bool is_integer = false;
};

// What the metadata of a page holds; every field is absent when the metadata lacks it or gives
// it with the wrong type.
struct Metadata {
    std::optional<std::string> audio_url;  // the address chosen from the formats, see below
    std::optional<std::string> title;
    std::optional<MetadataNumber> duration;  // seconds
    std::optional<std::string> uploader;
    std::optional<std::string> thumbnail;
    std::optional<std::string> extractor;  // name of yt-dlp's handler for the site
};

struct ResolveOutcome {
    std::optional<Metadata> metadata;  // absent on failure
    std::string error;                 // the failure's text when metadata is absent
};

// Parses yt-dlp's single-JSON metadata. The audio address is the first audio-only format's
// direct address, else its manifest address (audio-only: audio codec other than "none", video
// codec exactly "none"; audio-only formats with neither address are passed over); else the first
// non-empty direct address of any format; else the page-level "url". Malformed JSON or a
// document that is not an object gives an error.
ResolveOutcome parse_metadata(const std::string& json_text);

// Resolves a page without downloading: best audio-only format, else best of any kind; quiet;
// full extraction.
ResolveOutcome resolve(const std::string& page_url, const Settings& settings = {});

// Downloads the page's audio into the working directory as "<file_stem>.wav" (same format
// choice, size-capped at MAX_DOWNLOAD_BYTES). Returns an empty text on success, else the
// failure's text; a download that leaves no WAV behind (the size cap skips a file silently)
// is a failure.
std::string download_wav(const std::string& page_url, const std::string& file_stem,
                         const Settings& settings);

// Whether `program --version` runs and exits 0.
bool is_available(const std::string& program = "yt-dlp");

// The failure text of a yt-dlp run from its error output: its last "ERROR: ..." line without
// the bug-report boilerplate, else its last non-empty line, else the exit status.
std::string failure_text(const std::string& error_output, int exit_code);

}  // namespace media_extractor
