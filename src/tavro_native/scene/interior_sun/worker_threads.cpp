/*
 * The constructor starts the threads, and its failure path and the destructor share one Join that
 * can run twice.
 */
#include "tavro_native/scene/interior_sun/worker_threads.h"

#include <stdexcept>
#include <system_error>

namespace TavroNativeGame::InteriorSun {

WorkerThreads::WorkerThreads(std::size_t count, const std::function<void()>& work, const Starter& start) {
    threads_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        try {
            threads_.push_back(start ? start(work) : std::thread(work));
        } catch (const std::system_error&) {
            // A throwing constructor never runs its own destructor, so the threads already started
            // must be joined here.
            Join();
            throw std::runtime_error("cannot start interior-sun worker");
        }
    }
}

WorkerThreads::~WorkerThreads() { Join(); }

void WorkerThreads::Join() {
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
}

}  // namespace TavroNativeGame::InteriorSun
