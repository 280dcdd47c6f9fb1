// How the engine turns what yt-dlp and ffmpeg report into what the game shows: the song
// descriptor of resolved metadata, the error record of every failure, and the bounds a song
// must keep.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "audio/song.h"
#include "platform/programs/audio_converter.h"
#include "platform/programs/audio_probe.h"
#include "platform/programs/media_extractor.h"

// The longest song a level is made from, in seconds.
constexpr double MAX_SONG_SECONDS = 3600;
// The longest duration a page may claim and still be shown (24 hours).
constexpr double MAX_SHOWN_DURATION_SECONDS = 86400;
// An extractor release older than this no longer keeps up with YouTube's changes.
constexpr std::chrono::days EXTRACTOR_TOO_OLD{183};

// The descriptor of resolved metadata: title and uploader filtered and cut for display, absent
// ones "Unknown"; an absent handler name "unknown"; no duration unless the metadata gives one
// from 0 to 24 hours (any thread).
SongDescriptor song_descriptor_from(const media_extractor::Metadata& metadata);

// The error record of a failed yt-dlp run for `page_url`, with the too-old-for-YouTube hint when
// the page is YouTube's, the failure could come from an outdated extractor, and `release` is
// older than EXTRACTOR_TOO_OLD on `today` (any thread).
ErrorRecord extractor_error(const media_extractor::Failure& failure, const std::string& page_url,
                            const std::optional<media_extractor::Release>& release,
                            std::chrono::sys_days today);

// Whether extractor_error would want the extractor's release for this failure and address.
bool wants_extractor_release(const media_extractor::Failure& failure, const std::string& page_url);

// The error record of a failed ffmpeg conversion of a page's song, or of the player's own file
// (any thread).
ErrorRecord converter_error(const audio_converter::Failure& failure, bool own_file = false);

// The record of a failed ffprobe run on the file shown as `shown_file` (any thread).
ErrorRecord probe_error(const audio_probe::Failure& failure, const std::string& shown_file);

// The uploader of a file whose tags name no artist.
constexpr const char* LOCAL_FILE_UPLOADER = "Local file";

// The descriptor of a file on this computer: its title tag, else its name without extension;
// its artist tag, else LOCAL_FILE_UPLOADER; both filtered and cut for display; the length its
// container states, in whole seconds, when up to 24 hours (any thread).
SongDescriptor file_song_descriptor(const audio_probe::Tags& tags, const std::string& path);

// A path as the player is shown it: its printable characters, or when they are too many,
// "…/" and the file's name, cut for display (any thread).
std::string shown_path(const std::string& path);

// The record of an address no child may be given, or nothing when it is a web address.
std::optional<ErrorRecord> address_error(const std::string& url);

// The record of a song refused for its length, its size or its liveness.
ErrorRecord too_long_error();
ErrorRecord live_stream_error();
