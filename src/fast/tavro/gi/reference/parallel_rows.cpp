/*
 * Spreads independent pieces of work over a bounded number of threads and brings failures back to
 * the calling thread. ParallelRows turns rows into a cyclic deal and hands it to RunWorkers, which
 * starts, guards and joins the threads. The two share a stop flag that lets running workers quit
 * between rows once something has failed. No exception leaves a worker thread, where it would end
 * the process; the first one is kept and raised again after the joins.
 */
#include "fast/tavro/gi/reference/parallel_rows.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace Fast::Renderer::DiffuseGi {

namespace {

constexpr std::uint32_t kMaxWorkers = 16;

std::atomic<int> g_failingStart{-1};

// The platform's error code with a fixed text: libstdc++ would report only the errno text.
class WorkerStartError : public std::system_error {
public:
    explicit WorkerStartError(std::error_code code) : std::system_error(code) {}
    const char* what() const noexcept override { return "thread constructor failed"; }
};

}  // namespace

std::uint32_t WorkerCount(std::uint32_t threads) { return std::clamp<std::uint32_t>(threads, 1, kMaxWorkers); }

void SetWorkerStartFailureForTesting(int index) { g_failingStart.store(index); }

void RunWorkers(std::uint32_t count, const std::function<void(std::uint32_t worker)>& work,
                std::atomic<bool>* stop) {
    // A count of 0 also runs work(0) here; exceptions then pass straight to the caller, and
    // neither `stop` nor the start failure for tests plays a part.
    if (count <= 1) {
        work(0);
        return;
    }
    std::vector<std::thread> workers;
    workers.reserve(count);
    std::mutex failureMutex;
    std::exception_ptr failure;
    const auto guarded = [&](std::uint32_t worker) {
        try {
            work(worker);
        } catch (...) {
            if (stop != nullptr) stop->store(true);
            const std::lock_guard<std::mutex> lock(failureMutex);
            // Later exceptions are dropped, so the caller sees the first one stored, whichever
            // worker it came from.
            if (!failure) failure = std::current_exception();
        }
    };
    std::error_code startError;
    for (std::uint32_t t = 0; t < count; ++t) {
        try {
            if (static_cast<int>(t) == g_failingStart.load()) {
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            workers.emplace_back(guarded, t);
        } catch (const std::system_error& e) {
            startError = e.code();
            if (stop != nullptr) stop->store(true);
            break;
        }
    }
    // A joinable thread must never be destroyed: join whatever was started before reporting anything.
    for (std::thread& worker : workers) worker.join();
    // A start failure takes precedence over an exception stored by a worker.
    if (startError) throw WorkerStartError(startError);
    if (failure) std::rethrow_exception(failure);
}

void ParallelRows(std::uint32_t height, std::uint32_t threads,
                  const std::function<void(std::uint32_t worker, std::uint32_t row)>& row) {
    const std::uint32_t count = WorkerCount(threads);
    if (count == 1) {
        for (std::uint32_t y = 0; y < height; ++y) row(0, y);
        return;
    }
    std::atomic<bool> stop{false};
    RunWorkers(
        count,
        [&](std::uint32_t worker) {
            // The 64-bit counter cannot wrap when `height` lies within `count` of the 32-bit
            // limit, which would otherwise restart the loop at low rows.
            for (std::uint64_t y = worker; y < height; y += count) {
                if (stop.load(std::memory_order_relaxed)) return;
                row(worker, static_cast<std::uint32_t>(y));
            }
        },
        &stop);
}

}  // namespace Fast::Renderer::DiffuseGi
