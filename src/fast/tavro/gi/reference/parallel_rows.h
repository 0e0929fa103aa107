#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace Fast::Renderer::DiffuseGi {

// Workers of the CPU reference model: 0 counts as 1, more than 16 as 16.
std::uint32_t WorkerCount(std::uint32_t threads);

// Runs work(worker) for worker = 0 ... count - 1, on the calling thread when count is at most 1, else on
// `count` threads started in order and joined in creation order. A worker that cannot be started makes
// the call join every worker already started and raise std::system_error "thread constructor failed";
// an exception inside a worker is raised again after all are joined. `stop`, when given, is raised as soon
// as either happens, so that running workers can finish early.
void RunWorkers(std::uint32_t count, const std::function<void(std::uint32_t worker)>& work,
                std::atomic<bool>* stop = nullptr);

// Rows 0 ... height - 1 dealt out cyclically: worker j runs rows j, j + T, j + 2T, ... in order, with
// T = WorkerCount(threads). Once a worker fails to start, the running ones skip their remaining rows.
void ParallelRows(std::uint32_t height, std::uint32_t threads,
                  const std::function<void(std::uint32_t worker, std::uint32_t row)>& row);

// Test-only: the start of worker `index` of every later multi-threaded call fails; -1 switches it off.
void SetWorkerStartFailureForTesting(int index);

}  // namespace Fast::Renderer::DiffuseGi
