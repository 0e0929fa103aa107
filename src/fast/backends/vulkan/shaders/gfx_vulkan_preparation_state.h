#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "fast/backends/vulkan_pica/native_pica_held_preparations.h"
#include "fast/pica/pica_preparation_queue.h"

namespace Fast {

// Program preparation: the background queue and the start-up preparation threads with their progress.
class VulkanPreparationState {
public:
    std::unique_ptr<Renderer3ds::PicaPreparationQueue> mPreparationQueue;
    std::uint32_t mPreparationWorkerCount = 0;
    std::vector<std::thread> mStartupPreparationThreads;
    std::atomic<std::uint64_t> mStartupTotalParts{0};
    std::atomic<std::uint64_t> mStartupPreparedParts{0};  // never above the total
    bool mStartupPreparationStarted = false;
    // The draws' programs under the effects the frame settings hold.
    Renderer3ds::NativePicaHeldPreparations mHeldEffectPrograms;
};

}  // namespace Fast
