// What the player is told about a song: the descriptor's fields and the words of every failure.
// Everything that comes from outside passes the display filter and cut here.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "audio/acquire.h"
#include "platform/text/unicode.h"

namespace {

// The extractor, converter and probe failures each pass through a switch that picks a cause and a
// sentence and hands both to record. Fixed sentences stand here; words from the programs are first
// reduced by extractor_words, http_reason or for_display. This sentence carries its own install
// advice, so its record has an empty hint.
constexpr const char* EXTRACTOR_MISSING =
    "yt-dlp is not installed. Install it with: sudo apt install yt-dlp";
constexpr const char* FFMPEG_MISSING = "ffmpeg is not installed";
// Kept apart from FFMPEG_MISSING because it is the hint of both a missing ffmpeg and a missing
// ffprobe.
constexpr const char* FFMPEG_INSTALL = "Install it with: sudo apt install ffmpeg";
constexpr const char* TOO_LARGE_TO_READ = "The page is too large to read";
constexpr const char* FILE_TOO_LARGE_TO_READ = "The file is too large to read";
constexpr const char* TOOK_TOO_LONG = "The server took too long to answer";
constexpr const char* NO_WEB_FORMAT =
    "This page offers its song over no protocol but http or https";
// Used by address_error and by the fallback for a refused address in extractor_error, so both say
// the same.
constexpr const char* NOT_WEB = "Only web addresses (http, https) or your own files can be loaded";
constexpr const char* SMUGGLED =
    "This address hides settings for the downloader after its # and cannot be loaded";

// substr stops at the end of the text, so a text shorter than the prefix compares unequal instead
// of reading past its end.
bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// yt-dlp's line without its "ERROR: " mark, its "[handler] id: " prefix and its advice to use
// other options of its own.
std::string extractor_words(std::string line) {
    // The order of the steps matters, since most look only at the start of what is left. "ERROR:
    // [youtube] dQw4w9WgXcQ: Video unavailable" loses its first 7 characters, then "[youtube] ",
    // then the id, and ends as "Video unavailable".
    if (starts_with(line, "ERROR: ")) {
        line.erase(0, 7);
    }
    if (starts_with(line, "[")) {
        if (const std::size_t tag_end = line.find("] "); tag_end != std::string::npos) {
            line.erase(0, tag_end + 2);
        }
    }
    // The page's id, when yt-dlp names one: "None: ", "dQw4w9WgXcQ: ".
    if (const std::size_t id_end = line.find(": "); id_end < line.find(' ')) {
        line.erase(0, id_end + 2);
    }
    // Each find cuts from the advice to the end of the line. The leading space belongs to the
    // pattern so that no blank is left behind.
    for (const char* advice : {" Set --default-search", " Use --enable-file-urls", " (caused by"}) {
        if (const std::size_t at = line.find(advice); at != std::string::npos) {
            line.erase(at);
        }
    }
    // The outer wrapper must come first, because the inner one is at the start only once the outer
    // is gone. "Unable to download webpage: <urlopen error timed out>" becomes "<urlopen error
    // timed out>", then "timed out>".
    for (const char* wrapper : {"Unable to download webpage: ", "<urlopen error "}) {
        if (starts_with(line, wrapper)) {
            line.erase(0, std::string_view(wrapper).size());
        }
    }
    // This is the closing bracket of the urlopen wrapper. It is the last character only because
    // the " (caused by" tail was cut earlier.
    if (!line.empty() && line.back() == '>') {
        line.pop_back();
    }
    // Filtering comes last, so the display cut is spent on the words that remain.
    return unicode::for_display(line);
}

// "Forbidden" from "... HTTP Error 403: Forbidden (caused by ...)".
std::string http_reason(const std::string& text) {
    const std::size_t mark = text.find("HTTP Error ");
    // The colon is searched from the mark onwards, so an earlier ": " in the line is not taken for
    // the one after the status number.
    const std::size_t colon = mark == std::string::npos ? mark : text.find(": ", mark);
    if (colon == std::string::npos) {
        return "";
    }
    // Without a " (" the count is computed from npos and stays far larger than the text, so substr
    // takes everything to the end.
    std::string reason = text.substr(colon + 2, text.find(" (", colon) - colon - 2);
    return unicode::for_display(reason, 40);
}

std::string lowercase(std::string text) {
    // The lambda takes an unsigned char because tolower is undefined for the negative values a
    // plain char may hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool ends_with(const std::string& text, const std::string& suffix) {
    // The size test must come first: with a longer suffix the subtraction would wrap and compare
    // would throw.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool is_youtube_address(const std::string& url) {
    const std::size_t scheme = url.find("://");
    const std::size_t host_start = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t host_end = url.find_first_of("/:?#", host_start);
    const std::string host = lowercase(url.substr(host_start, host_end - host_start));
    // The dot in each suffix admits subdomains such as "m.youtube.com" but keeps out
    // "notyoutube.com".
    return host == "youtube.com" || ends_with(host, ".youtube.com") || host == "youtu.be" ||
           host == "youtube-nocookie.com" || ends_with(host, ".youtube-nocookie.com");
}

ErrorRecord record(FailureCause cause, std::string text, std::string hint = "") {
    return {std::move(text), cause, std::move(hint)};
}

}  // namespace

SongDescriptor song_descriptor_from(const media_extractor::Metadata& metadata) {
    SongDescriptor descriptor;
    descriptor.url = metadata.audio_url;
    // A title or uploader with nothing visible left keeps its "Unknown".
    if (metadata.title && !unicode::for_display(*metadata.title).empty()) {
        descriptor.title = unicode::for_display(*metadata.title);
    }
    if (metadata.duration) {
        const double seconds = metadata.duration->value;
        // Both ends are included: 86400 is kept, 86401 leaves the duration unset. A song beyond
        // MAX_SONG_SECONDS still gets its duration here, since this bound only concerns what is
        // shown.
        if (std::isfinite(seconds) && seconds >= 0 && seconds <= MAX_SHOWN_DURATION_SECONDS) {
            descriptor.duration = MetadataNumber{seconds, metadata.duration->is_integer};
        }
    }
    if (metadata.uploader && !unicode::for_display(*metadata.uploader).empty()) {
        descriptor.uploader = unicode::for_display(*metadata.uploader);
    }
    descriptor.thumbnail = metadata.thumbnail;
    descriptor.stated_bytes = metadata.stated_bytes;
    descriptor.extractor = unicode::for_display(metadata.extractor.value_or("unknown"));
    return descriptor;
}

// A caller can ask this first and look up the release only when it matters; extractor_error
// applies the same test again before it writes the hint.
bool wants_extractor_release(const media_extractor::Failure& failure, const std::string& page_url) {
    // Network trouble is not the extractor's age; its own failures and refusals may be.
    using media_extractor::FailureKind;
    return (failure.kind == FailureKind::other || failure.kind == FailureKind::http_status ||
            failure.kind == FailureKind::unsupported_address ||
            failure.kind == FailureKind::bad_metadata) &&
           is_youtube_address(page_url);
}

ErrorRecord extractor_error(const media_extractor::Failure& failure, const std::string& page_url,
                            const std::optional<media_extractor::Release>& release,
                            std::chrono::sys_days today) {
    using media_extractor::FailureKind;
    std::string hint;
    // The age must exceed the limit: a release 183 days old gets no hint, one of 184 days does.
    // The kinds that wants_extractor_release accepts are the ones whose returns below pass the
    // hint on, so a kind added there needs its return changed too.
    if (release && wants_extractor_release(failure, page_url) &&
        today - release->date > EXTRACTOR_TOO_OLD) {
        hint =
            "This yt-dlp (" + unicode::for_display(release->version, 40) +
            ") is too old for YouTube. Debian 12: sudo apt install -t bookworm-backports yt-dlp; "
            "elsewhere: pipx install yt-dlp";
    }
    switch (failure.kind) {
        case FailureKind::not_installed:
            return record(FailureCause::ExtractorMissing, EXTRACTOR_MISSING);
        case FailureKind::could_not_start:
            return record(FailureCause::Extractor, unicode::for_display(failure.text));
        case FailureKind::stopped:
            return record(FailureCause::Cancelled, "Loading cancelled");
        case FailureKind::unreachable:
            return record(FailureCause::Unreachable,
                          "Cannot reach the server (" + failure.reason + ")");
        case FailureKind::timed_out:
            return record(FailureCause::TimedOut, "The server stopped answering (timed out)");
        case FailureKind::http_status: {
            // The reason may be empty, and then the text ends in "(HTTP 403)" rather than "(HTTP
            // 403 Forbidden)".
            const std::string reason = http_reason(failure.text);
            return record(FailureCause::ServerRefused,
                          "The server refused the song (HTTP " +
                              std::to_string(failure.http_status) +
                              (reason.empty() ? "" : " " + reason) + ")",
                          hint);
        }
        case FailureKind::connection_dropped:
            return record(FailureCause::ConnectionDropped,
                          "The connection dropped during the download");
        case FailureKind::unsupported_address:
            return record(FailureCause::UnsupportedAddress, extractor_words(failure.text), hint);
        case FailureKind::too_large:
            return record(FailureCause::TooLarge,
                          "The song is larger than " +
                              std::to_string(media_extractor::MAX_DOWNLOAD_BYTES >> 20) + " MiB");
        case FailureKind::live_stream:
            return live_stream_error();
        case FailureKind::too_much_memory:
            return record(FailureCause::TooLargeToRead, TOO_LARGE_TO_READ);
        case FailureKind::took_too_long:
            return record(FailureCause::TookTooLong, TOOK_TOO_LONG);
        case FailureKind::no_web_format:
            return record(FailureCause::NoWebFormat, NO_WEB_FORMAT);
        case FailureKind::refused_address:
            // The address is checked again to tell hidden settings from a non-web address. If that
            // check finds nothing wrong, the fallback still gives the failure a record.
            return address_error(page_url).value_or(record(FailureCause::NotWebAddress, NOT_WEB));
        case FailureKind::bad_metadata:
        case FailureKind::other:
            break;
    }
    return record(FailureCause::Extractor, extractor_words(failure.text), hint);
}

// own_file changes only the words for too much memory, which speak of a file instead of a page.
ErrorRecord converter_error(const audio_converter::Failure& failure, bool own_file) {
    using audio_converter::FailureKind;
    switch (failure.kind) {
        case FailureKind::not_installed:
            return record(FailureCause::FfmpegMissing, FFMPEG_MISSING, FFMPEG_INSTALL);
        case FailureKind::stopped:
            return record(FailureCause::Cancelled, "Loading cancelled");
        // An oversized conversion is reported as a song that is too long, unlike an oversized
        // download, which extractor_error states in MiB.
        case FailureKind::too_large:
            return too_long_error();
        case FailureKind::too_much_memory:
            return record(FailureCause::TooLargeToRead,
                          own_file ? FILE_TOO_LARGE_TO_READ : TOO_LARGE_TO_READ);
        case FailureKind::could_not_start:
        case FailureKind::unreadable:
        case FailureKind::needs_whole_file:
            break;
    }
    return record(FailureCause::Undecodable, unicode::for_display(failure.text));
}

// shown_file goes into the text as it is, so the caller must pass a path already made fit for
// display, as read_file_info does with shown_path.
ErrorRecord probe_error(const audio_probe::Failure& failure, const std::string& shown_file) {
    using audio_probe::FailureKind;
    switch (failure.kind) {
        case FailureKind::not_installed:
            return record(FailureCause::FfmpegMissing, "ffprobe is not installed", FFMPEG_INSTALL);
        case FailureKind::stopped:
            return record(FailureCause::Cancelled, "Loading cancelled");
        case FailureKind::could_not_start:
            return record(FailureCause::Undecodable, unicode::for_display(failure.text));
        case FailureKind::no_audio:
            return record(FailureCause::NoAudio, "The file holds no audio: " + shown_file);
        case FailureKind::too_much_memory:
            return record(FailureCause::TooLargeToRead, FILE_TOO_LARGE_TO_READ);
        case FailureKind::unreadable:
            break;
    }
    return record(FailureCause::NoAudio, "Not an audio file ffmpeg can read: " + shown_file);
}

// Here nothing is the good answer. Whatever is neither web nor smuggled settings ends at the last
// return, so an unlisted result is refused.
std::optional<ErrorRecord> address_error(const std::string& url) {
    switch (media_extractor::check_address(url)) {
        case media_extractor::AddressCheck::web:
            return std::nullopt;
        case media_extractor::AddressCheck::smuggles_settings:
            return record(FailureCause::SmuggledSettings, SMUGGLED);
        case media_extractor::AddressCheck::not_web:
            break;
    }
    return record(FailureCause::NotWebAddress, NOT_WEB);
}

ErrorRecord too_long_error() {
    return record(FailureCause::TooLong,
                  "The song is longer than " +
                      std::to_string(static_cast<int>(MAX_SONG_SECONDS / 60)) + " minutes");
}

ErrorRecord live_stream_error() {
    return record(FailureCause::LiveStream,
                  "This page is a live stream; only recorded songs can be loaded");
}
