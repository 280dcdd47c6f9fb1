// The media extractor: yt-dlp run as a child process. It resolves a song page into metadata and
// downloads the page's best audio as it is served (the game converts it itself), with a size cap
// it cannot exceed.
//
// yt-dlp always runs with --ignore-config and with a private directory as its working directory,
// so no configuration file can add options, and the page address always follows "--", so an
// address that starts with "-" is never read as an option. It never starts ffmpeg: a program it
// started would outlive a game that dies (only the game's own children get the parent-death
// signal). It picks only formats fetched over HTTP(S) (HLS and DASH included) and fetches them
// itself, so it never starts a player or a stream dumper of its own. Every run is bounded in
// memory (the child's data limit) and time (a deadline). Its output is untrusted: missing or
// wrongly typed JSON fields count as absent, and its outputs are read up to caps. All functions
// block and may run on any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/programs/subprocess.h"

namespace media_extractor {

// Largest file yt-dlp may download, in bytes (50 MiB). Enforced on the child as a file-size
// limit, so a server that sends no length (or lies about it) cannot pass it either.
constexpr std::int64_t MAX_DOWNLOAD_BYTES = 52'428'800;
// The metadata of a real page is a few MB at most (YouTube lists every format and caption).
constexpr std::size_t MAX_METADATA_BYTES = 32 * 1024 * 1024;
// The end of yt-dlp's error output is where its last error stands.
constexpr std::size_t ERROR_TAIL_BYTES = 64 * 1024;
// How long a standby run waits for its page before it ends.
constexpr std::chrono::minutes STANDBY_LIFETIME{10};
// The name the download takes in the working directory, before its extension.
constexpr const char* DOWNLOAD_STEM = "download";
// A resolve reads one page (or a few): a minute is long for an honest server.
constexpr std::chrono::milliseconds RESOLVE_TIME_LIMIT{60'000};
// Slowest transfer rate a download is given time for: the whole size cap at this rate, plus a
// resolve's minute, is about 14 minutes.
constexpr std::int64_t SLOWEST_BYTES_PER_SECOND = 64 * 1024;
constexpr std::chrono::milliseconds DOWNLOAD_TIME_LIMIT =
    RESOLVE_TIME_LIMIT +
    std::chrono::milliseconds(MAX_DOWNLOAD_BYTES * 1000 / SLOWEST_BYTES_PER_SECOND);

// How long a download may run when the page stated the song's size: `base` (the download's own
// resolve, and slack for a size that was only an estimate) and the stated size at
// `slowest_bytes_per_second`; the size cap's time when no size was stated, or a size past the cap.
// A trickling server of a small song is stopped in a couple of minutes rather than 14.
std::chrono::milliseconds download_time_limit(
    std::optional<std::int64_t> stated_bytes, std::chrono::milliseconds base = RESOLVE_TIME_LIMIT,
    std::int64_t slowest_bytes_per_second = SLOWEST_BYTES_PER_SECOND);

// Whether an address may be given to yt-dlp: only http:// and https:// addresses with a host,
// and none whose fragment carries yt-dlp's smuggled settings (request headers, a proxy), in any
// case or percent-encoding.
enum class AddressCheck { web, not_web, smuggles_settings };
AddressCheck check_address(std::string_view address);

// The protocols of the formats yt-dlp may choose: plain HTTP(S), and HLS and DASH over it.
bool is_web_protocol(std::string_view protocol);

struct Settings {
    std::string program = "yt-dlp";  // found through PATH
    std::string working_directory;   // a private directory; empty: the caller's
    // Set by another thread to stop the run: yt-dlp's process group is killed within 50 ms.
    const std::atomic<bool>* stop = nullptr;
    // How long a resolve, and a download, may run before it is ended.
    std::chrono::milliseconds resolve_time_limit = RESOLVE_TIME_LIMIT;
    std::chrono::milliseconds download_time_limit = DOWNLOAD_TIME_LIMIT;
    std::int64_t max_data_bytes = subprocess::CHILD_DATA_LIMIT_BYTES;  // the child's data limit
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
    // The protocol of the chosen format, or of each format it merges ("https+m3u8_native").
    std::optional<std::string> protocol;
    // The chosen format's size in bytes as the page states it: "filesize", else
    // "filesize_approx"; absent unless a positive number up to 2^53.
    std::optional<std::int64_t> stated_bytes;
    bool is_live = false;  // "is_live" is true, or "live_status" is "is_live" or "is_upcoming"
};

// Why a run of yt-dlp failed, as far as its output tells.
enum class FailureKind {
    not_installed,        // the program is not on the search path
    could_not_start,      // it is there but did not start
    stopped,              // Settings::stop ended it
    unreachable,          // no address for the name, connection refused, no route
    timed_out,            // the server stopped answering
    http_status,          // the server answered with an error status
    connection_dropped,   // the transfer ended early
    unsupported_address,  // not an address yt-dlp can resolve
    too_large,            // past MAX_DOWNLOAD_BYTES
    live_stream,          // the download skipped a page that is live
    bad_metadata,         // its metadata is not a JSON object, or too large
    too_much_memory,      // it ran out of its memory limit: a page or a body too large to read
    took_too_long,        // its deadline passed
    no_web_format,        // the page offers no format over HTTP(S)
    refused_address,      // not a web address, or one that smuggles settings (check_address)
    other,
};

struct Failure {
    Failure() = default;
    Failure(FailureKind failure_kind, std::string failure_text)
        : kind(failure_kind), text(std::move(failure_text)) {}

    FailureKind kind = FailureKind::other;
    // What yt-dlp said: its last "ERROR:" line without the bug-report boilerplate, or the parser's
    // or the game's own reason. Untrusted text: filter it before showing it.
    std::string text;
    int http_status = 0;  // with http_status
    std::string reason;   // with unreachable: "name not found", "connection refused", ...
};

struct ResolveOutcome {
    std::optional<Metadata> metadata;  // absent on failure
    Failure failure;                   // when metadata is absent
};

// Parses yt-dlp's single-JSON metadata. The audio address is the first audio-only format's
// direct address, else its manifest address (audio-only: audio codec other than "none", video
// codec exactly "none"; audio-only formats with neither address are passed over); else the first
// non-empty direct address of any format; else the page-level "url". Malformed JSON or a
// document that is not an object gives a bad_metadata failure.
ResolveOutcome parse_metadata(const std::string& json_text);

// How far a download is: bytes so far, and the whole size when the server or the manifest
// tells it (an estimate for fragmented downloads).
struct DownloadProgress {
    std::int64_t downloaded = 0;
    std::optional<std::int64_t> total;
};

// One line of yt-dlp's standard output during a download: the progress it reports, or nothing
// when the line is anything else.
std::optional<DownloadProgress> parse_progress_line(std::string_view line);

struct DownloadOutcome {
    std::string file;                // the downloaded file's path, on success
    std::optional<Failure> failure;  // absent on success
};

// One run of yt-dlp for a page, so its Python starts once: it prints the page's metadata as one
// JSON line once it has chosen the format (same choice as resolve), then downloads that format
// into the working directory as "download.<ext>", as the server sends it, never past
// MAX_DOWNLOAD_BYTES. The metadata is checked the moment it arrives, and the run is killed when
// it is refused: no metadata before the download starts, a live page, a format not fetched over
// HTTP(S), a stated size past MAX_DOWNLOAD_BYTES; the caller may refuse it for more reasons by
// letting the object go. The run reads its output on a thread of its own from
// construction, so Settings::stop ends it within STOP_POLL_INTERVAL_MS even while no one waits
// for it; the object's end kills a run still going. Settings::resolve_time_limit bounds the wait
// for the metadata (while metadata() or finish() waits), download_time_limit the whole run.
// yt-dlp's partial files are left in the directory for the caller to remove. One thread uses an
// instance at a time.
//
// A standby run starts yt-dlp before its page is known, so that its Python has started by the
// time the player gives the address: it reads the address from standard input once start() gives
// it, and ends by itself when none came within STANDBY_LIFETIME. Its deadlines count from start().
class PageDownload {
  public:
    PageDownload(const std::string& page_url, const Settings& settings);
    // A standby run.
    explicit PageDownload(const Settings& settings);
    ~PageDownload();
    PageDownload(const PageDownload&) = delete;
    PageDownload& operator=(const PageDownload&) = delete;

    // Gives a standby run its page, and the flag that stops it from now on in place of the
    // settings' own. False, and the run goes on waiting, for an address it cannot take the way a
    // fresh run would (not a web address, or not one yt-dlp reads unchanged from its address
    // list); false too once it has ended or been given a page. The caller then starts a run of
    // its own.
    bool start(const std::string& page_url, const std::atomic<bool>* stop);
    // Whether a standby run still waits for its page.
    bool awaits_page() const;

    // Blocks until the metadata has arrived and passed its checks, or the run has failed before
    // it: the metadata, or why not.
    ResolveOutcome metadata();
    // Blocks until the run ends, reporting its progress on the calling thread: the downloaded
    // file, or why not. A run that has gone on for `time_limit` since it started is ended (the
    // deadline of a size the metadata stated, which may be shorter than the settings' own).
    DownloadOutcome finish(const std::function<void(const DownloadProgress&)>& on_progress = {},
                           std::chrono::milliseconds time_limit = DOWNLOAD_TIME_LIMIT);

  private:
    struct State;
    void start_reading();

    std::unique_ptr<State> state_;
    std::thread reader_;
};

// The file a page's run in `directory` is downloading into right now: yt-dlp's
// "download.<ext>.part", which fragments are appended to as they arrive (never a fragment's own
// file), or "" when there is none (not yet, or renamed because the download finished).
std::string partial_download(const std::string& directory);

// A page's whole run (PageDownload), for a caller that does not look at the metadata.
DownloadOutcome download(const std::string& page_url, const Settings& settings,
                         const std::function<void(const DownloadProgress&)>& on_progress = {});

// Whether `program --version` runs and exits 0.
bool is_available(const std::string& program = "yt-dlp");

// A yt-dlp release: its versions are dates, such as "2023.03.04".
struct Release {
    std::string version;
    std::chrono::sys_days date;
};

// The release of `program` from `program --version`, or absent when it does not run or prints
// something else.
std::optional<Release> release(const std::string& program = "yt-dlp");
std::optional<Release> parse_release(std::string_view version_output);

// The failure text of a yt-dlp run from its error output: its last "ERROR: ..." line without
// the bug-report boilerplate, else its last non-empty line, else how it ended: the exit status
// `code`, or the signal `code` that ended it.
std::string failure_text(const std::string& error_output, int code, bool ended_by_signal = false);

// Sorts a failure text into its kind, reading the error messages yt-dlp and Python print.
Failure classify_failure(std::string text);

}  // namespace media_extractor
