// A page's download converted while it downloads: ffmpeg is fed the bytes as yt-dlp writes them,
// so once the last byte has arrived little of the song is left to convert. When the streamed
// conversion cannot be trusted to equal the conversion of the finished file (ffmpeg could not
// read the format in order, the writer started over, a fault of any kind), the caller converts
// the finished file as if nothing had been streamed: the same samples and the same failures.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "platform/files/growing_file.h"
#include "platform/programs/audio_converter.h"

class StreamedConversion {
  public:
    // Starts converting what the run downloading in `download_directory` writes, into `wav`.
    // `settings.stop` (the load's cancel) stops it too.
    StreamedConversion(const std::string& download_directory, std::string wav,
                       const audio_converter::Settings& settings);
    // Stops a conversion still going and waits for it.
    ~StreamedConversion();
    StreamedConversion(const StreamedConversion&) = delete;
    StreamedConversion& operator=(const StreamedConversion&) = delete;

    // The download has ended: `downloaded_file` is its file, or "" when it failed, which stops
    // the conversion. Waits for the conversion; true when `wav` is the whole file's conversion.
    bool finish(const std::string& downloaded_file);

  private:
    void stop_and_wait();

    std::string wav_;
    audio_converter::Settings settings_;
    std::atomic<bool> abandoned_{false};
    GrowingFile download_;
    std::optional<audio_converter::Failure> failure_;  // the thread's, read once it has ended
    std::thread thread_;
};
