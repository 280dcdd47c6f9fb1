// The streamed conversion's thread: ffmpeg fed from the growing download.
#include "audio/streamed_conversion.h"

#include <system_error>
#include <utility>

#include "platform/programs/media_extractor.h"

// Converts on a thread of its own: ffmpeg's input callback pulls bytes through download_.read,
// while finish or the destructor tells download_ how the download ended and then joins. Everything
// the thread uses is set up before it starts. If the system refuses a thread, thread_ stays
// unjoinable, so finish returns false and stopping does nothing.
StreamedConversion::StreamedConversion(const std::string& download_directory, std::string wav,
                                       const audio_converter::Settings& settings)
    : wav_(std::move(wav)),
      settings_(settings),
      download_(
          [download_directory] { return media_extractor::partial_download(download_directory); },
          media_extractor::MAX_DOWNLOAD_BYTES, settings.stop) {
    settings_.stop_too = &abandoned_;
    try {
        thread_ = std::thread([this] {
            failure_ = audio_converter::convert_fed_to_wav(
                [this](std::span<char> buffer, const std::atomic<bool>& ffmpeg_ended) {
                    return download_.read(buffer, ffmpeg_ended);
                },
                wav_, settings_);
        });
    } catch (const std::system_error&) {
        // No thread: the finished file is converted as it always was.
    }
}

StreamedConversion::~StreamedConversion() {
    stop_and_wait();
}

void StreamedConversion::stop_and_wait() {
    if (thread_.joinable()) {
        abandoned_ = true;
        download_.writer_finished("");
        thread_.join();
    }
}

bool StreamedConversion::finish(const std::string& downloaded_file) {
    if (!thread_.joinable()) {
        return false;
    }
    if (downloaded_file.empty()) {
        stop_and_wait();
        return false;
    }
    download_.writer_finished(downloaded_file);
    thread_.join();
    // The join above puts the thread's write to failure_ before this read. A second call returns
    // false, because thread_ is no longer joinable.
    return !failure_ && download_.read_whole_file();
}
