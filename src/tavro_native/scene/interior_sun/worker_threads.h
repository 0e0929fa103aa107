#pragma once

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace TavroNativeGame::InteriorSun {

// Starts `count` threads running `work`; the threads already started are joined when a later one
// cannot be started (then "cannot start interior-sun worker" is thrown) and when the guard goes away,
// so a joinable thread is never destroyed during unwinding.
class WorkerThreads {
public:
    using Starter = std::function<std::thread(const std::function<void()>&)>;

    WorkerThreads(std::size_t count, const std::function<void()>& work, const Starter& start = {});
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    void Join();
    std::size_t Started() const { return threads_.size(); }

private:
    std::vector<std::thread> threads_;
};

}  // namespace TavroNativeGame::InteriorSun
