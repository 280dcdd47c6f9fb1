// What a song is to the rest of the game: the descriptor of a resolved page (or the error that
// replaced it) and the obstacle patterns generated from it. Plain values, any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/programs/media_extractor.h"

class LoadedSong;

// A number exactly as the extractor gave it: an integer stays an integer ("96", not "96.0").
using media_extractor::MetadataNumber;

// A resolved song page. Title and uploader come from the page: they hold only printable
// characters, at most 100 of them.
struct SongDescriptor {
    std::optional<std::string> url;  // chosen audio address
    std::string title = "Unknown";
    // The page's own word, for showing only: absent when the page gives no finite number from 0
    // to 24 hours (no made-up length is shown). The song's length comes from its decoded samples.
    std::optional<MetadataNumber> duration;
    std::string uploader = "Unknown";
    std::optional<std::string> thumbnail;
    std::string extractor = "unknown";
    // The song's size as the page states it, for the download's deadline.
    std::optional<std::int64_t> stated_bytes;
};

// Why a load failed: the causes the player is told apart.
enum class FailureCause {
    ExtractorMissing,    // yt-dlp is not installed
    Extractor,           // yt-dlp failed for a reason of its own, given in its words
    Unreachable,         // no such server name, connection refused, no network
    TimedOut,            // the server stopped answering
    ServerRefused,       // the server answered with an HTTP error status
    ConnectionDropped,   // the transfer ended early
    UnsupportedAddress,  // not an address of a song page
    LiveStream,          // a live stream has no end to download
    TooLarge,            // more than the download cap
    TooLong,             // longer than the longest song a level is made from
    FfmpegMissing,       // ffmpeg is not installed
    Undecodable,         // the audio could not be converted or decoded
    NoPrivateDirectory,  // nowhere to put the download
    FileMissing,         // the player's file does not exist
    NotAFile,            // the path names a folder or a device, not a file
    FileUnreadable,      // the file exists but cannot be read
    NoAudio,             // the file is not audio ffmpeg can read, or holds none
    NotWebAddress,       // neither a web address nor a file of the player's
    SmuggledSettings,    // an address whose fragment carries settings for the extractor
    NoWebFormat,         // the page offers its song over no protocol but http or https
    TooLargeToRead,      // a page, a response or a file that took a child past its memory limit
    TookTooLong,         // a child ran past its deadline
    Cancelled,           // the player cancelled the load
};

struct ErrorRecord {
    std::string error;  // what happened, as the player reads it; outside text filtered and cut
    FailureCause cause = FailureCause::Extractor;
    std::string hint;  // what the player can do about it, or empty
};

using ResolveResult = std::variant<SongDescriptor, ErrorRecord>;

// Where a load takes its song from: a song page, through the extractor, or a file on this
// computer, read by ffmpeg directly.
struct SongSource {
    enum class Kind { Page, File };
    Kind kind = Kind::Page;
    std::string where;  // the page's address, or the file's path
};

// What a download reports: the song it staged unless `failure` is set.
struct AcquireResult {
    std::optional<ErrorRecord> failure;
    // The decoded song, this load's own until it is published; null on failure. A load that
    // ends without publishing it frees it by dropping this.
    std::shared_ptr<LoadedSong> song;
    double song_seconds = 0;  // the staged song's length
    // Seconds spent downloading, and converting and decoding (the load's console line).
    double download_seconds = 0;
    double decode_seconds = 0;
    // The staged song's identity (song_identity.h).
    std::uint64_t content_hash = 0;
    bool ok() const { return !failure; }
};

// One pre-generated spawn event of a level.
struct ObstaclePattern {
    double time_s = 0;
    int obs_type = 0;
    double x = 0;
    double size_mult = 1;
    // The energy of the chunk it came from: what ranks it when a difficulty keeps fewer.
    double energy = 0;
};

// A decoded song this short from a page that claims more than PREVIEW_PAGE_SECONDS is a preview
// (SoundCloud serves 30 seconds of tracks it does not give away).
constexpr double PREVIEW_SECONDS = 35;
constexpr double PREVIEW_PAGE_SECONDS = 60;

// Whether a decoded song of `song_seconds` from a page that claims `page` is only a preview.
inline bool is_preview(double song_seconds, const std::optional<MetadataNumber>& page) {
    return page && song_seconds < PREVIEW_SECONDS && page->value > PREVIEW_PAGE_SECONDS;
}
