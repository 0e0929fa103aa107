/*
 * Assembles the Vulkan backend from its component objects, prepares the native pipeline programs
 * at start-up and reports how far that work has come. The constructor only allocates components,
 * and the destructor hands the teardown to Shutdown. Start-up preparation turns the program tables
 * into a list of parts, then works through it either on background threads or within the call.
 * Both ways advance the same atomic counters, which the status query reads without a lock. The
 * remaining methods are small queries over state that the components hold.
 */
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/device/gfx_vulkan_presentation_state.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "fast/backends/vulkan/copies/gfx_vulkan_gpu_texture_copy_tables.h"
#include "fast/backends/vulkan/copies/gfx_vulkan_raw_copy_encode_resources.h"
#include "fast/backends/vulkan/device/gfx_vulkan_present_worker.h"
#include "fast/backends/vulkan/device/tavro_nri_swapchain.h"
#include "fast/backends/vulkan/device/tavro_vulkan_validation.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_slots.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_draw_state.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_texture_tables.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_dlss_feature_state.h"
#include "fast/backends/vulkan/shadow2d/gfx_vulkan_shadow2d_state.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_effect_passes.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_state.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_geometry_state.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_scene_state.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_sequence_state.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_state.h"
#include "fast/backends/vulkan/pica_textures/gfx_vulkan_pica_texture_cache.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_preparation_state.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_shader_stores.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/backends/vulkan/device/gfx_vulkan_adapter_facts.h"
#include "fast/backends/vulkan_pica/pica_startup_preparation_run.h"
#include "fast/backends/vulkan_pica/pica_startup_program_parts.h"
#include "fast/pica/pica_composition_schedule.h"
#include "fast/pica/pica_preparation_queue.h"
#include "fast/spirv/cached_pass_shader_compiler.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/tavro/diagnostics/tavro_vulkan_gpu_profiler.h"
#include "fast/tavro/shaders/stores/pica_fragment_artifact_tables.h"
#include "fast/tavro/diagnostics/vulkan_scanout_probe.h"
#include "fast/tavro/interop/resource_state.h"
#include "fast/tavro/interop/scene_surface_registry.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_pica_pipeline_tables.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"

namespace Fast {

// A retired scene surface leaves no stale wrapper or tracked state behind.
GfxRenderingAPIVulkan::GfxRenderingAPIVulkan(GfxWindowBackendSDL2* window)
    : mWindow(window),
      mCore(std::make_unique<VulkanDeviceCore>()),
      mPasses(std::make_unique<VulkanEffectPasses>()),
      mPresentation(std::make_unique<VulkanPresentationState>()),
      mPresentWorker(std::make_unique<VulkanPresentWorker>(mPresentation->mSwapchainSuboptimal)) {
    // The order of assignments in this body does not decide the order of destruction. Members go
    // away in reverse of their declaration in the class, so a component that uses another while it
    // is destroyed must be declared after it.
    mResourceStates = std::make_unique<Tavro::ResourceStateTracker>();
    // The callback keeps a raw pointer to this object and reaches into mNriInterop and
    // mResourceStates. Both are declared before mSceneSurfaces in the class, so they still exist
    // if the registry retires surfaces while it is being destroyed.
    mSceneSurfaces = std::make_unique<Tavro::SceneSurfaceRegistry>([this](const Tavro::SceneSurface& surface) {
        if (surface.image != nullptr) mNriInterop.ForgetTexture(surface.image);
        mResourceStates->Forget(reinterpret_cast<std::uint64_t>(surface.image));
    });
    mPicaCompositionSchedule = std::make_unique<Renderer3ds::PicaCompositionSchedule>();
    mPicaScene = std::make_unique<VulkanPicaSceneState>();
    mPreparation = std::make_unique<VulkanPreparationState>();
    mDlssFeatures = std::make_unique<VulkanDlssFeatureState>();
    mAdapter = std::make_unique<VulkanAdapterFacts>();
    mDiagnostics = std::make_unique<TavroVulkanDiagnostics>();
    mPicaPipelines = std::make_unique<VulkanPicaPipelineTables>();
    mFrameSlots = std::make_unique<VulkanFrameSlots>();
    // A non-owning pointer into mFrameSlots, which must not be replaced without setting this
    // again. HasActiveFrame reads through it with no null check, so it has to be set from
    // construction on.
    mFrame = mFrameSlots.get();
    mScanoutProbe = std::make_unique<VulkanScanoutProbe>();
    mGpuProfiler = std::make_unique<TavroVulkanGpuProfiler>();
    mSwapchainState = std::make_unique<VulkanSwapchainState>();
    mFrameSettings = std::make_unique<FrameSettingsStep>();
    mValidation = std::make_unique<TavroVulkanValidation>();
    mNriSwapchain = std::make_unique<Tavro::NriSwapchain>();
    mShaderStores = std::make_unique<VulkanShaderStores>();
    mLegacy = std::make_unique<VulkanLegacyDrawState>();
    mTextureTables = std::make_unique<VulkanTextureTables>();
    mShadow2d = std::make_unique<VulkanShadow2dState>();
    mRawCopyEncode = std::make_unique<VulkanRawCopyEncodeResources>();
    mDisplayPath = std::make_unique<VulkanDisplayPathState>();
    mPicaTargets = std::make_unique<VulkanPicaTargetState>();
    mPicaTextures = std::make_unique<VulkanPicaTextureCache>();
    mPicaGeometry = std::make_unique<VulkanPicaGeometryState>();
    mGpuCopies = std::make_unique<VulkanGpuTextureCopyTables>();
    mPicaSequence = std::make_unique<VulkanPicaSequenceState>();
    mPicaDraw = std::make_unique<VulkanPicaDrawState>();
}

// Runs in the destructor body because every component is still alive there; the members are
// destroyed only after it returns.
GfxRenderingAPIVulkan::~GfxRenderingAPIVulkan() { Shutdown(); }

bool GfxRenderingAPIVulkan::HasActiveFrame() const {
    return mFrame->mFrameActive;
}

bool GfxRenderingAPIVulkan::ValidationEnabled() const { return mValidation->Enabled(); }

// Does nothing unless pipeline libraries are enabled and the bridge owns its draws; the counters
// then keep their earlier values. Otherwise a call replaces the previous run's progress with its
// own. With a preparation queue it returns while the parts are still being worked on.
void GfxRenderingAPIVulkan::PrepareNativePicaPrograms(std::span<const Renderer3ds::PicaVertexArtifact> programs) {
    if (!mAdapter->mPipelineLibrariesEnabled || !mPicaPipelines->mNriPicaPipelineBridge.OwnedDrawsEnabled()) return;

    const Renderer3ds::PicaStartupProgramDevice device{static_cast<std::uint32_t>(mSwapchainState->DepthFormat()),
                                                       static_cast<std::uint32_t>(mPicaTargets->mNativePicaSampleCount),
                                                       mAdapter->mGeometryShaderSupported};
    // The uber fragments join the list only in the Hybrid and Uber modes. Sync and Complete pass
    // an empty span, so no part is made from them.
    const std::span<const Renderer3ds::PicaFragmentArtifact> uber =
        UsesAlwaysAvailablePrograms() ? Tavro::UberFragmentArtifacts() : std::span<const Renderer3ds::PicaFragmentArtifact>{};
    std::vector<Renderer3ds::PicaStartupProgramPart> parts =
        Renderer3ds::PicaStartupProgramParts(programs, uber, Renderer3ds::NativeFragmentArtifacts(), device);
    // Taken before the join below, so a duration measured from it also includes waiting for an
    // earlier run's threads.
    const auto start = std::chrono::steady_clock::now();
    // Only the existence of the queue matters here. The parts go to threads started below, not
    // into the queue.
    const bool background = mPreparation->mPreparationQueue != nullptr;
    std::fprintf(stderr, "CORVANE_NATIVE_PROGRAM_PREPARATION_BEGIN parts=%zu background=%u\n", parts.size(),
                 background ? 1u : 0u);

    // The workers of an earlier run add to the same counter. They must have ended before it is
    // reset, or their late parts would count towards the new total.
    JoinStartupPreparation();
    mPreparation->mStartupPreparedParts.exchange(0);
    mPreparation->mStartupTotalParts.exchange(parts.size());
    mPreparation->mStartupPreparationStarted = true;

    // Read before the background branch moves the list away, after which its size can no longer be
    // relied on.
    const std::size_t count = parts.size();
    if (background) {
        // Shared by all workers because this function returns before they finish. The list, the
        // remaining count and the start time are filled in before the first thread starts, so each
        // worker sees them complete.
        auto progress = std::make_shared<Renderer3ds::PicaStartupProgress>();
        progress->parts = std::move(parts);
        progress->remaining.store(count);
        progress->start = start;
        progress->samples = device.sample_count;
        // hardware_concurrency may return 0 when the number is unknown, so it is not used directly
        // as the thread count.
        const unsigned workers = Renderer3ds::PicaStartupWorkerCount(std::thread::hardware_concurrency());
        for (unsigned i = 0; i < workers; ++i) {
            // The device description is copied, since the local one is gone once this call
            // returns. The object itself is captured as a raw pointer, so these threads must be
            // joined before its components are destroyed. The lambda is mutable so that it can
            // drop its share of the progress at the end.
            mPreparation->mStartupPreparationThreads.emplace_back([this, device, progress]() mutable {
                Renderer3ds::LowerPicaPreparationThreadPriority();
                Renderer3ds::RunPicaStartupWorker(
                    *progress,
                    [this, &device](const Renderer3ds::PicaStartupProgramPart& part) {
                        // Several workers can be in this call at once, all with the same pipeline
                        // bridge.
                        return Renderer3ds::PreparePicaStartupProgramPart(mPicaPipelines->mNriPicaPipelineBridge, part,
                                                                          device);
                    },
                    mPreparation->mStartupPreparedParts);
                // Gives up this worker's share as soon as its work is done; the parts list is
                // freed with the last share.
                progress.reset();
            });
        }
        return;
    }
    // The list was not moved on this path, so this function still owns it, and the lambda can
    // refer to the local device description.
    Renderer3ds::PreparePicaStartupPartsInOrder(
        parts,
        [this, &device](const Renderer3ds::PicaStartupProgramPart& part) {
            return Renderer3ds::PreparePicaStartupProgramPart(mPicaPipelines->mNriPicaPipelineBridge, part, device);
        },
        mPreparation->mStartupPreparedParts, device.sample_count, start);
}

bool GfxRenderingAPIVulkan::UsesAlwaysAvailablePrograms() const {
    return mShaderPreparationMode == ShaderPreparationMode::Hybrid ||
           mShaderPreparationMode == ShaderPreparationMode::Uber;
}

void GfxRenderingAPIVulkan::RegisterTitlePassPrograms(std::span<const Renderer::PassShaderArtifact> artifacts) {
    mNriInterop.shaderCompiler.AddArtifacts(artifacts);
}

Renderer3ds::PicaPreparationStatus GfxRenderingAPIVulkan::PreparationStatus() const {
    // Prepared first: a part finished between the two reads can only make the total look larger.
    const std::uint64_t prepared = mPreparation->mStartupPreparedParts.load();
    const std::uint64_t total = mPreparation->mStartupTotalParts.load();
    // Keeps the shown count within the total: 12 prepared against a total of 10 is shown as 10 of
    // 10.
    const std::uint64_t shown = prepared < total ? prepared : total;
    // With a total of 0 the third value is true, so having no parts counts as finished. The last
    // value is independent of the parts and turns true when no DLSS feature is pending.
    return {total, shown, shown >= total, !mDlssFeatures->mDlssFeaturePending.load()};
}

std::pair<std::uint32_t, std::uint32_t> GfxRenderingAPIVulkan::OverlayOutputSize() const {
    return {mSwapchainState->mSwapchainExtent.width, mSwapchainState->mSwapchainExtent.height};
}

// Returns a copy gathered from the adapter facts, the device core and the presentation state, so
// later changes do not show in it.
TavroVulkanAdapterDiagnostics GfxRenderingAPIVulkan::AdapterDiagnostics() const {
    TavroVulkanAdapterDiagnostics adapter;
    adapter.adapter_count = mAdapter->mAdapterCount;
    adapter.adapter_index = mAdapter->mAdapterIndex;
    adapter.vendor_id = mAdapter->mVendorId;
    adapter.device_id = mAdapter->mDeviceId;
    adapter.graphics_queue_family = mCore->mGraphicsQueueFamily;
    adapter.present_queue_family = mCore->mPresentQueueFamily;
    adapter.graphics_queue_count = mAdapter->mGraphicsFamilyQueueCount;
    adapter.requested_graphics_queue_count = mAdapter->mRequestedGraphicsQueueCount;
    adapter.present_queue_index = mAdapter->mPresentQueueIndex;
    adapter.async_present_supported = mPresentation->mAsyncPresent;
    adapter.nri_swapchain_queue_eligible = mAdapter->mNriSwapchainQueueEligible;
    return adapter;
}

}  // namespace Fast
