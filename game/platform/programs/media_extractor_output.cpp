// Reading what yt-dlp prints: its JSON metadata, its progress lines, its version, and the text
// and kind of its failures. Everything here is untrusted input.
#include <string.h>

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/programs/media_extractor.h"

namespace media_extractor {
namespace {

using nlohmann::json;

// The type is tested before get(), which would throw on a value that is not a string. A missing
// key, null or a number all come back as nullopt.
std::optional<std::string> string_field(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

// Treats "" like a missing field, so that a caller choosing between addresses moves on to its next
// candidate.
std::optional<std::string> non_empty_string_field(const json& object, const char* key) {
    std::optional<std::string> value = string_field(object, key);
    if (value && value->empty()) {
        return std::nullopt;
    }
    return value;
}

std::optional<MetadataNumber> number_field(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) {
        return std::nullopt;
    }
    // is_integer follows how the JSON wrote the number, not its value: 215 gives true, 215.0 gives
    // false.
    return MetadataNumber{found->get<double>(), !found->is_number_float()};
}

// A format that names no audio codec counts as carrying audio; one that names no video codec
// does not count as audio-only.
bool is_audio_only(const json& format) {
    // An absent acodec turns into "", which differs from "none" and passes. An absent vcodec stays
    // nullopt, which never equals "none", so the format fails.
    return string_field(format, "acodec").value_or("") != "none" &&
           string_field(format, "vcodec") == "none";
}

// The order of the list decides before the kind of address does: a first audio-only format with
// just a manifest_url wins over a second one with a direct url. Entries that are not objects are
// skipped.
std::optional<std::string> first_audio_only_address(const json& formats) {
    for (const json& format : formats) {
        if (!format.is_object() || !is_audio_only(format)) {
            continue;
        }
        if (auto direct = non_empty_string_field(format, "url")) {
            return direct;
        }
        if (auto manifest = non_empty_string_field(format, "manifest_url")) {
            return manifest;
        }
    }
    return std::nullopt;
}

std::optional<std::string> first_direct_address(const json& formats) {
    for (const json& format : formats) {
        if (!format.is_object()) {
            continue;
        }
        if (auto direct = non_empty_string_field(format, "url")) {
            return direct;
        }
    }
    return std::nullopt;
}

// Tries three sources in turn, and a "formats" that is missing or not an array goes straight to
// the last. The page-level url is read with string_field, so unlike a format's address it may come
// back empty.
std::optional<std::string> choose_audio_address(const json& metadata) {
    const auto formats = metadata.find("formats");
    if (formats != metadata.end() && formats->is_array()) {
        if (auto address = first_audio_only_address(*formats)) {
            return address;
        }
        if (auto address = first_direct_address(*formats)) {
            return address;
        }
    }
    return string_field(metadata, "url");
}

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string without_report_boilerplate(std::string line) {
    const std::size_t boilerplate = line.find("; please report this issue");
    if (boilerplate != std::string::npos) {
        line.erase(boilerplate);
    }
    return line;
}

// The live states yt-dlp cannot download to an end.
bool is_live(const json& metadata) {
    // Only a JSON true counts here; the string "true" or the number 1 falls through to
    // live_status.
    const auto live = metadata.find("is_live");
    if (live != metadata.end() && live->is_boolean() && live->get<bool>()) {
        return true;
    }
    const std::string status = string_field(metadata, "live_status").value_or("");
    return status == "is_live" || status == "is_upcoming";
}

// A byte count of a progress line: "NA" is absent; anything but a finite, non-negative number
// makes the line no progress line at all.
bool parse_byte_count(std::string_view field, std::optional<std::int64_t>& count) {
    if (field == "NA") {
        count.reset();
        return true;
    }
    // The count is read as a double so that a fractional estimate parses too: "4096.7" gives 4096.
    double value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // The whole field must be consumed, so "12x" and an empty field fail. from_chars accepts "inf"
    // and "nan", hence isfinite, and the upper bound keeps the cast below within the range of
    // int64_t.
    if (error != std::errc() || end != field.data() + field.size() || !std::isfinite(value) ||
        value < 0 || value > 1e15) {
        return false;
    }
    count = static_cast<std::int64_t>(value);
    return true;
}

// One row of the failure table: text that contains `words`, matched with case, is of this kind.
// `reason` is filled only for the unreachable rows. Rows are tried in order and the first match
// wins, so a new row's place matters when a message could match two.
struct Pattern {
    std::string_view words;
    FailureKind kind;
    std::string_view reason;
};

// yt-dlp passes on Python's and the system's own words for network failures.
constexpr Pattern FAILURE_PATTERNS[] = {
    {"[Errno 27] File too large", FailureKind::too_large, ""},
    {"Name or service not known", FailureKind::unreachable, "name not found"},
    {"No address associated with hostname", FailureKind::unreachable, "name not found"},
    {"Temporary failure in name resolution", FailureKind::unreachable, "name lookup failed"},
    {"Connection refused", FailureKind::unreachable, "connection refused"},
    {"Network is unreachable", FailureKind::unreachable, "network unreachable"},
    {"Cannot assign requested address", FailureKind::unreachable, "network unreachable"},
    {"No route to host", FailureKind::unreachable, "no route to host"},
    {"timed out", FailureKind::timed_out, ""},
    {"Connection reset by peer", FailureKind::connection_dropped, ""},
    {"bytes, expected", FailureKind::connection_dropped, ""},
    {"IncompleteRead", FailureKind::connection_dropped, ""},
    {"Remote end closed connection", FailureKind::connection_dropped, ""},
    {"is not a valid URL", FailureKind::unsupported_address, ""},
    {"Unsupported URL", FailureKind::unsupported_address, ""},
    {"file:// URLs are explicitly disabled", FailureKind::unsupported_address, ""},
};

// "HTTP Error 403: Forbidden" gives 403, or 0 when the text names no status.
int http_status_in(const std::string& text) {
    constexpr std::string_view MARK = "HTTP Error ";
    const std::size_t at = text.find(MARK);
    if (at == std::string::npos) {
        return 0;
    }
    int status = 0;
    const char* digits = text.data() + at + MARK.size();
    const auto [end, error] = std::from_chars(digits, text.data() + text.size(), status);
    // Exactly three characters must be consumed, so "HTTP Error 4031" gives 0, as does a status
    // outside 400 to 599. Callers can therefore take 0 to mean that no error status was found.
    return error == std::errc() && end - digits == 3 && status >= 400 && status <= 599 ? status : 0;
}

}  // namespace

ResolveOutcome parse_metadata(const std::string& json_text) {
    // With exceptions off, malformed text yields a discarded value instead of a throw. It has to
    // be ruled out before the object test so that each case gets its own message.
    const json document = json::parse(json_text, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded()) {
        return {std::nullopt,
                {FailureKind::bad_metadata, "the extractor's metadata is not valid JSON"}};
    }
    if (!document.is_object()) {
        return {std::nullopt,
                {FailureKind::bad_metadata, "the extractor's metadata is not a JSON object"}};
    }
    Metadata metadata;
    metadata.audio_url = choose_audio_address(document);
    metadata.title = string_field(document, "title");
    metadata.duration = number_field(document, "duration");
    metadata.uploader = string_field(document, "uploader");
    metadata.thumbnail = string_field(document, "thumbnail");
    metadata.extractor = string_field(document, "extractor");
    metadata.protocol = non_empty_string_field(document, "protocol");
    metadata.is_live = is_live(document);
    metadata.size = number_field(document, "filesize");
    if (!metadata.size) {
        metadata.size = number_field(document, "filesize_approx");
    }
    return {std::move(metadata), {}};
}

// Expects the line without its line feed, since the last field must parse to its very end. For
// example, "vantorix-progress 1024 NA 4096.7" gives 1024 bytes downloaded of 4096.
std::optional<DownloadProgress> parse_progress_line(std::string_view line) {
    constexpr std::string_view PREFIX = "vantorix-progress ";
    if (!line.starts_with(PREFIX)) {
        return std::nullopt;
    }
    line.remove_prefix(PREFIX.size());
    // Downloaded, total, estimate: three fields, no more.
    std::optional<std::int64_t> counts[3];
    for (int field = 0; field < 3; ++field) {
        const std::size_t space = line.find(' ');
        const bool last = field == 2;
        // A space must follow the first two fields and must not follow the third, so a line with
        // two or four fields is refused. Doubled spaces fail as well, because they leave an empty
        // field.
        if ((space == std::string_view::npos) != last ||
            !parse_byte_count(line.substr(0, space), counts[field])) {
            return std::nullopt;
        }
        line.remove_prefix(last ? line.size() : space + 1);
    }
    // "NA" is a valid field, but without a downloaded count there is no progress to report.
    if (!counts[0]) {
        return std::nullopt;
    }
    // The exact total goes before the estimate whenever it is present, even when it is 0. With
    // both "NA" the total stays absent.
    return DownloadProgress{*counts[0], counts[1] ? counts[1] : counts[2]};
}

std::optional<Release> parse_release(std::string_view version_output) {
    // "2023.03.04", maybe with a fourth part ("2023.03.04.1") and a line feed.
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    const char* end = version_output.data() + version_output.size();
    auto [after_year, e1] = std::from_chars(version_output.data(), end, year);
    // The year must take up four characters and be followed by a dot. The test against `end` comes
    // before the dereference, since the output may stop right after the year.
    if (e1 != std::errc() || after_year - version_output.data() != 4 || after_year == end ||
        *after_year != '.') {
        return std::nullopt;
    }
    auto [after_month, e2] = std::from_chars(after_year + 1, end, month);
    // The distance is measured from the dot before the month, so 3 means the dot and two digits:
    // "2023.3.04" is refused.
    if (e2 != std::errc() || after_month - after_year != 3 || after_month == end ||
        *after_month != '.') {
        return std::nullopt;
    }
    auto [after_day, e3] = std::from_chars(after_month + 1, end, day);
    // What follows the day is not examined, which lets a fourth part or a line feed through. A
    // third digit is still refused, because from_chars would consume it and make the distance 4.
    if (e3 != std::errc() || after_day - after_month != 3) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month),
                                           std::chrono::day(day)};
    // Converting an impossible date to sys_days would roll it over, turning 2023.02.30 into 2
    // March, so it is refused first.
    if (!date.ok()) {
        return std::nullopt;
    }
    // Keeps only the first line, at most 40 characters of it, so odd output after the date cannot
    // make the version text long.
    std::string_view version = version_output.substr(0, version_output.find_first_of("\r\n"));
    return Release{std::string(version.substr(0, 40)), std::chrono::sys_days(date)};
}

std::string failure_text(const std::string& error_output, int code, bool ended_by_signal) {
    std::string last_error;
    std::string last_line;
    std::size_t start = 0;
    // One pass remembers both the latest "ERROR: " line and the latest non-empty line; later ones
    // overwrite earlier ones. A last line without a line feed is taken up to the end of the text,
    // and `start` then passes the size and ends the loop.
    while (start < error_output.size()) {
        std::size_t end = error_output.find('\n', start);
        if (end == std::string::npos) {
            end = error_output.size();
        }
        std::string line = error_output.substr(start, end - start);
        // Drops the carriage return of a CRLF ending, so that a line holding nothing else counts
        // as empty.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (starts_with(line, "ERROR: ")) {
            last_error = line;
        }
        if (!line.empty()) {
            last_line = line;
        }
        start = end + 1;
    }
    // An error line wins even when warnings or other output came after it.
    if (!last_error.empty()) {
        return without_report_boilerplate(last_error);
    }
    if (!last_line.empty()) {
        return last_line;
    }
    if (ended_by_signal) {
        // sigabbrev_np gives the name without "SIG", or null for a number it does not know. Signal
        // 9 reads "ended by signal 9 (SIGKILL)"; an unknown one shows its number alone.
        const char* name = sigabbrev_np(code);
        return "the extractor was ended by signal " + std::to_string(code) +
               (name != nullptr ? std::string(" (SIG") + name + ")" : "");
    }
    return "the extractor ended with status " + std::to_string(code);
}

Failure classify_failure(std::string text) {
    Failure failure{FailureKind::other, std::move(text)};
    // The status is looked for before the patterns, so a message that names both an HTTP error and
    // "timed out" is sorted as http_status. The text is read from `failure` because the parameter
    // has been moved from.
    if ((failure.http_status = http_status_in(failure.text)) != 0) {
        failure.kind = FailureKind::http_status;
        return failure;
    }
    // When no row matches, the kind stays `other` and the reason empty, with the text kept for the
    // caller.
    for (const Pattern& pattern : FAILURE_PATTERNS) {
        if (failure.text.find(pattern.words) != std::string::npos) {
            failure.kind = pattern.kind;
            failure.reason = pattern.reason;
            break;
        }
    }
    return failure;
}

}  // namespace media_extractor
