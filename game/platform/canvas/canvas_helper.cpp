// The helper is one persistent thread, started at the first shared flush and stopped at exit.
// Handing it work takes one lock and one wake-up and allocates nothing, so it costs a few
// microseconds a flush; only the canvas ever takes its lock.
#include "platform/canvas/canvas_helper.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/canvas/canvas.h"

namespace canvas_detail {
namespace {

std::atomic<int> drawing_threads{std::thread::hardware_concurrency() >= 2 ? 2 : 1};
std::atomic<std::uint64_t> runs_by_helper{0};
std::atomic<std::uint64_t> helper_busy_ns{0};

class Helper {
  public:
    ~Helper() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    // False when another thread is sharing work with the helper right now.
    bool try_claim() { return !claimed_.exchange(true, std::memory_order_acquire); }
    void release() { claimed_.store(false, std::memory_order_release); }

    // Offers the work to the helper thread, starting it the first time. False when it cannot run.
    bool offer(void (*work)(void*), void* context) {
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { serve(); });
            } catch (const std::system_error&) {
                return false;
            }
        }
        {
            const std::lock_guard lock(mutex_);
            work_ = work;
            context_ = context;
            open_ = true;
            ++generation_;
        }
        wake_.notify_one();
        return true;
    }

    // Closes the offer; waits only while the helper is inside the work.
    void close() {
        std::unique_lock lock(mutex_);
        open_ = false;
        done_.wait(lock, [this] { return !inside_; });
    }

  private:
    void serve() {
        std::unique_lock lock(mutex_);
        std::uint64_t served = 0;
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || (open_ && generation_ != served); });
            if (stop_) {
                return;
            }
            served = generation_;
            inside_ = true;
            void (*const work)(void*) = work_;
            void* const context = context_;
            lock.unlock();
            const auto started = std::chrono::steady_clock::now();
            work(context);
            const auto busy = std::chrono::steady_clock::now() - started;
            helper_busy_ns.fetch_add(
                static_cast<std::uint64_t>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(busy).count()),
                std::memory_order_relaxed);
            runs_by_helper.fetch_add(1, std::memory_order_relaxed);
            lock.lock();
            inside_ = false;
            done_.notify_one();
        }
    }

    std::atomic<bool> claimed_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    void (*work_)(void*) = nullptr;
    void* context_ = nullptr;
    std::uint64_t generation_ = 0;
    bool open_ = false;
    bool inside_ = false;
    bool stop_ = false;
    std::thread thread_;
};

Helper& helper() {
    static Helper instance;
    return instance;
}

}  // namespace

void run_shared(void (*work)(void*), void* context, Sharing sharing) {
    if (sharing == Sharing::alone || drawing_threads.load(std::memory_order_relaxed) < 2 ||
        !helper().try_claim()) {
        work(context);
        return;
    }
    const bool offered = helper().offer(work, context);
    work(context);
    if (offered) {
        helper().close();
    }
    helper().release();
}

std::uint64_t helper_runs() {
    return runs_by_helper.load(std::memory_order_relaxed);
}

}  // namespace canvas_detail

std::uint64_t drawing_helper_busy_us() {
    return canvas_detail::helper_busy_ns.load(std::memory_order_relaxed) / 1000;
}

void set_drawing_threads(int threads) {
    canvas_detail::drawing_threads.store(threads < 2 ? 1 : 2, std::memory_order_relaxed);
}
