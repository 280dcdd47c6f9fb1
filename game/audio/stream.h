// The live stream's private state: the FFmpeg child that decodes the address and the reader
// thread that collects its samples. Frame loop only; the reader thread only reads the child's
// output and publishes stream_buffer.
#pragma once

#include <memory>
#include <thread>

#include "platform/programs/subprocess.h"

struct LiveStream {
    // Ends the child and joins the reader, so the reader never outlives the engine it writes to.
    ~LiveStream() { end(); }

    // Terminates the child (ending its output, which ends a read in progress) and joins the
    // reader; harmless when nothing runs.
    void end() {
        if (ffmpeg_process) {
            ffmpeg_process->terminate();
        }
        if (stream_thread.joinable()) {
            stream_thread.join();
        }
        ffmpeg_process.reset();
    }

    std::unique_ptr<subprocess::ChildProcess> ffmpeg_process;
    std::thread stream_thread;
};
