#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/tavro/shaders/stores/pica_fragment_artifact_tables.h"
#include "fast/tavro/shaders/stores/pica_effective_shader_inventory.h"
#include "fast/spirv/spirv_cache.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_pack.h"
#include "fast/tavro/shaders/recording/pica_variant_request_recorder.h"

namespace Fast {

// Shader stores and SPIR-V resolution: the ahead-of-time pack, the SPIR-V cache, the effective
// inventory, the resolution counters and key sets (touched only under the resolution mutex; the pack,
// the cache's configuration and the inventory's switch are fixed while resolution runs), and the
// native PICA program tables with the draw thread's waits for their jobs.
class VulkanShaderStores {
public:
    using AotShaderKey = GfxRenderingAPIVulkan::AotShaderKey;
    using BuiltinFragmentLookup = GfxRenderingAPIVulkan::BuiltinFragmentLookup;

    Tavro::PicaAotShaderPack mAotShaderPack;
    Renderer::SpirvCache mSpirvCache;
    Tavro::PicaEffectiveShaderInventory mEffectiveShaderInventory;
    std::mutex mShaderResolutionMutex;
    std::set<AotShaderKey> mAotMissKeys;
    std::set<AotShaderKey> mAotHitKeys;
    std::atomic<std::uint64_t> mAotHits{0};
    std::atomic<std::uint64_t> mBuiltinFragmentHits{0};
    std::atomic<std::uint64_t> mBuiltinVertexHits{0};
    std::atomic<std::uint64_t> mAotMisses{0};
    bool mAotStrict = false;
    // Where the draw path records its shader variant requests (closed unless configured).
    Tavro::PicaVariantRequestRecorder mVariantRequests;
    // Each statistics group prints once per configuration, the hybrid line once per object.
    bool mStatisticsPrinted = false;
    bool mResolutionReported = false;
    bool mPrewarmReported = false;
    bool mHybridPrinted = false;
    // The built-in fragment tables' search, replaceable because this build's tables hold no program.
    BuiltinFragmentLookup mFindBuiltinFragment = Tavro::FindPicaBuiltInFragmentSpirv;

    // Native PICA programs and the draw thread's waits for their jobs.
    Renderer3ds::NativePicaProgramTables mNativePicaPrograms;
    Renderer3ds::NativePicaUberPrograms mUberPrograms;
    Renderer3ds::NativePicaProgramWaits mNativePicaProgramWaits;
    // Native pipelines and program module pairs made since start-up (printed at shutdown).
    std::uint64_t mNativePicaPipelinesCreated = 0;
    std::uint64_t mNativePicaShaderPairsCreated = 0;
};

}  // namespace Fast
