#include <spdlog/spdlog.h>

#include <cstdio>
#include <string>

#include "fast/backends/gfx_sdl2/gfx_window_backend_sdl2.h"
#include "fast/dlss_module.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_calls.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_effect_passes.h"
#include "fast/backends/vulkan/display/gfx_vulkan_nri_scanout_configure.h"
#include "fast/backends/vulkan_pica/environment_switch.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/backends/vulkan/device/gfx_vulkan_adapter_facts.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_effect_pass_steps.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_steps.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_preparation_state.h"

// The components of the PICA path that own render-interface resources and are not part of this build
// yet (copies, fills, uploads, the scanout pass) join these sequences with them.

namespace Fast {

namespace {

using Tavro::GraphicsCapability;

void SetCapability(GraphicsCapability id, bool available, std::string reason) {
    Tavro::GraphicsSettingsRuntime::Instance().SetCapability(id, available, std::move(reason));
}

template <typename Pass>
void InitializeOnInterop(Pass& pass, VkPhysicalDevice physicalDevice, VkDevice device,
                         Tavro::NriInteropContext& interop, const char* message) {
    if (!pass.Initialize(physicalDevice, device, interop)) SPDLOG_INFO(fmt::runtime(message), pass.UnavailableReason());
}

}  // namespace

bool GfxRenderingAPIVulkan::PicaDynamicRenderingWanted(bool deviceSupports, const char* value) {
    return deviceSupports && !Renderer3ds::SwitchValueDisables(value);
}

void VulkanEffectPassSteps::InitializeEffectPasses(VulkanEffectPasses& passes, const VulkanDeviceCore& core,
                                                   Tavro::NriInteropContext& interop) {
    const VkPhysicalDevice physical = core.mPhysicalDevice;
    InitializeOnInterop(passes.mAmbientOcclusion, physical, core.mDevice, interop, "TAVRO Vulkan GTAO unavailable: {}");
    InitializeOnInterop(passes.mCacao, physical, core.mDevice, interop, "TAVRO Vulkan CACAO unavailable: {}");
    InitializeOnInterop(passes.mMxao, physical, core.mDevice, interop, "TAVRO Vulkan MXAO unavailable: {}");
    InitializeOnInterop(passes.mHiZDepthPyramid, physical, core.mDevice, interop, "TAVRO Vulkan Hi-Z unavailable: {}");
    InitializeOnInterop(passes.mHiZReflection, physical, core.mDevice, interop, "TAVRO Vulkan SSR unavailable: {}");
    InitializeOnInterop(passes.mFidelityFxSssr, physical, core.mDevice, interop,
                        "TAVRO Vulkan FidelityFX SSSR unavailable: {}");
    if (!passes.mBrixelizerGi.Initialize(physical, core.mDevice, interop, passes.mBrixelizerScene)) {
        SPDLOG_INFO("TAVRO Vulkan Brixelizer GI unavailable: {}", passes.mBrixelizerGi.UnavailableReason());
    }
    passes.mScreenSpaceGi.Initialize(physical, core.mDevice, interop, 2);
    InitializeOnInterop(passes.mReflectionIbl, physical, core.mDevice, interop,
                        "TAVRO Vulkan reflection IBL unavailable: {}");
    InitializeOnInterop(passes.mReflectionMaterialResolve, physical, core.mDevice, interop,
                        "TAVRO Vulkan reflection material resolve unavailable: {}");
    InitializeOnInterop(passes.mLinearSceneColor, physical, core.mDevice, interop,
                        "TAVRO Vulkan linear scene color unavailable: {}");
    InitializeOnInterop(passes.mMotionVectors, physical, core.mDevice, interop,
                        "TAVRO Vulkan motion vectors unavailable: {}");
    InitializeOnInterop(passes.mDirectionalShadows, physical, core.mDevice, interop,
                        "TAVRO NRI directional shadows unavailable: {}");
    InitializeOnInterop(passes.mTemporalAa, physical, core.mDevice, interop, "TAVRO Vulkan TAA unavailable: {}");
    if (!passes.mTransientImageArena.Initialize(core.mDevice, interop)) {
        SPDLOG_INFO("TAVRO Vulkan effect-graph transient image arena unavailable: {}",
                    passes.mTransientImageArena.UnavailableReason());
    }
    InitializeOnInterop(passes.mSceneComposite, physical, core.mDevice, interop,
                        "TAVRO Vulkan scene composite unavailable: {}");
    InitializeOnInterop(passes.mSmaa1x, physical, core.mDevice, interop, "TAVRO Vulkan SMAA 1x unavailable: {}");
    InitializeOnInterop(passes.mUpscaler, physical, core.mDevice, interop, "TAVRO Vulkan NIS unavailable: {}");
    InitializeOnInterop(passes.mUpscalerGuides, physical, core.mDevice, interop,
                        "TAVRO Vulkan upscaler guide resampling unavailable: {}");
    InitializeOnInterop(passes.mNativeUiOverlay, physical, core.mDevice, interop,
                        "TAVRO Vulkan native UI overlay unavailable: {}");
}

void VulkanEffectPassSteps::PublishCapabilities(const VulkanEffectPasses& effectPasses,
                                                Tavro::NriInteropContext& interop, const VulkanAdapterFacts& adapter,
                                                GfxWindowBackendSDL2& window) {
    SetCapability(GraphicsCapability::NriInterop, interop.Available(), interop.UnavailableReason());
    SetCapability(GraphicsCapability::NriDirectionalShadows, effectPasses.mDirectionalShadows.Available(),
                  effectPasses.mDirectionalShadows.UnavailableReason());
    SetCapability(GraphicsCapability::SampledColor, true, "");
    SetCapability(GraphicsCapability::SampledDepth, true, "");
    SetCapability(GraphicsCapability::NormalGuides, true, "");
    SetCapability(GraphicsCapability::MaterialGuides, true, "");
    SetCapability(GraphicsCapability::SurfaceLighting, true, "");
    SetCapability(GraphicsCapability::Cacao, effectPasses.mCacao.Available(), effectPasses.mCacao.UnavailableReason());
    SetCapability(GraphicsCapability::Mxao, effectPasses.mMxao.Available(), effectPasses.mMxao.UnavailableReason());
    SetCapability(GraphicsCapability::MotionVectors, effectPasses.mMotionVectors.Available(),
                  effectPasses.mMotionVectors.UnavailableReason());
    SetCapability(GraphicsCapability::TemporalAa,
                  effectPasses.mMotionVectors.Available() && effectPasses.mTemporalAa.Available(),
                  effectPasses.mTemporalAa.Available() ? effectPasses.mMotionVectors.UnavailableReason()
                                                       : effectPasses.mTemporalAa.UnavailableReason());
    SetCapability(GraphicsCapability::LinearSceneColor, effectPasses.mLinearSceneColor.Available(),
                  effectPasses.mLinearSceneColor.UnavailableReason());
    SetCapability(GraphicsCapability::Smaa1x, effectPasses.mSmaa1x.Available(),
                  effectPasses.mSmaa1x.UnavailableReason());

    // SSSR reads what four other passes make: the first one missing is the reason.
    std::string sssrReason;
    if (!effectPasses.mFidelityFxSssr.Available()) {
        sssrReason = effectPasses.mFidelityFxSssr.UnavailableReason();
    } else if (!effectPasses.mMotionVectors.Available()) {
        sssrReason = effectPasses.mMotionVectors.UnavailableReason();
    } else if (!effectPasses.mLinearSceneColor.Available()) {
        sssrReason = effectPasses.mLinearSceneColor.UnavailableReason();
    } else if (!effectPasses.mReflectionIbl.Available()) {
        sssrReason = effectPasses.mReflectionIbl.UnavailableReason();
    } else if (!effectPasses.mReflectionMaterialResolve.Available()) {
        sssrReason = effectPasses.mReflectionMaterialResolve.UnavailableReason();
    }
    const bool sssr = effectPasses.mFidelityFxSssr.Available() && effectPasses.mMotionVectors.Available() &&
                      effectPasses.mLinearSceneColor.Available() && effectPasses.mReflectionIbl.Available() &&
                      effectPasses.mReflectionMaterialResolve.Available();
    SetCapability(GraphicsCapability::FidelityFxSssr, sssr, sssr ? std::string() : sssrReason);

    SetCapability(GraphicsCapability::UpscalerNis, effectPasses.mUpscaler.Available(),
                  effectPasses.mUpscaler.UnavailableReason());
    SetCapability(GraphicsCapability::UpscalerFsr, effectPasses.mUpscaler.FsrAvailable(),
                  interop.FsrUnavailableReason());
    SetCapability(GraphicsCapability::UpscalerXess, false, "NRI XeSS is unavailable on the Vulkan backend");

    const bool dlss = adapter.mNgxAvailable && effectPasses.mUpscaler.DlssAvailable();
    std::string dlssDetail;
    if (adapter.mNgxAvailable) {
        dlssDetail = effectPasses.mUpscaler.DlssAvailable()
                         ? Tavro::DlssReadyDetail(Tavro::DlssModule())
                         : interop.DlssUnavailableReason();
    } else {
        dlssDetail = !adapter.mNgxUnavailableReason.empty()
                         ? adapter.mNgxUnavailableReason
                         : std::string("Required NGX Vulkan extensions are unavailable");
    }
    SetCapability(GraphicsCapability::UpscalerDlss, dlss, dlssDetail);
    if (dlss) {
        SPDLOG_INFO("TAVRO Vulkan DLSS ready: {}", dlssDetail);
    } else {
        SPDLOG_INFO("TAVRO Vulkan DLSS unavailable: {}", dlssDetail);
    }
    std::fprintf(
        stderr, "CORVANE_UPSCALERS nis=%d fsr=%d dlss=%d nis_reason=\"%s\" fsr_reason=\"%s\" dlss_detail=\"%s\"\n",
        effectPasses.mUpscaler.Available() ? 1 : 0, effectPasses.mUpscaler.FsrAvailable() ? 1 : 0, dlss ? 1 : 0,
        effectPasses.mUpscaler.UnavailableReason().c_str(), interop.FsrUnavailableReason().c_str(), dlssDetail.c_str());

    SetCapability(GraphicsCapability::Msaa2x, (adapter.mSupportedSampleCounts & VK_SAMPLE_COUNT_2_BIT) != 0,
                  "2x color/depth sampling is unavailable");
    SetCapability(GraphicsCapability::Msaa4x, (adapter.mSupportedSampleCounts & VK_SAMPLE_COUNT_4_BIT) != 0,
                  "4x color/depth sampling is unavailable");
    SetCapability(GraphicsCapability::Msaa8x, (adapter.mSupportedSampleCounts & VK_SAMPLE_COUNT_8_BIT) != 0,
                  "8x color/depth sampling is unavailable");
    SetCapability(GraphicsCapability::MsaaDepthResolve, adapter.mDepthResolveMode != VK_RESOLVE_MODE_NONE,
                  "multisampled depth resolve is unavailable");
    SetCapability(GraphicsCapability::VSyncOff, window.CanDisableVsync(), "");
    SetCapability(GraphicsCapability::ExclusiveFullscreen, true, "");
}

void VulkanEffectPassSteps::InitializeSwapchainDependentPasses(GfxRenderingAPIVulkan& r) {
    // Built now that the swap chain's format is known rather than by the first presentation.
    ConfigureNriPicaScanout(r.mDisplayPath->mNriPicaScanout, r.mSwapchainState->Format());
    r.CreateShaderResources();
    r.CreateNativePicaShaderResources();
    VulkanPicaTargetSteps::InitializeNativePicaPasses(*r.mPicaTargets, *r.mCore, *r.mAdapter, r.mNriInterop,
                                                      r.mSwapchainState->DepthFormat());

    // Both global-illumination techniques stay out of this build whatever the device offers.
    SetCapability(GraphicsCapability::GlobalIllumination, false, "experimental, not part of this build");
    SetCapability(GraphicsCapability::ScreenSpaceGlobalIllumination, false, "experimental, not part of this build");
    VulkanPicaTargetSteps::InitializeNativePicaScenePasses(r, "TAVRO Vulkan interactive grass unavailable: {}");
}

void VulkanPicaTargetSteps::InitializeNativePicaScenePasses(GfxRenderingAPIVulkan& r, const char* grassUnavailable) {
    const bool dynamicRendering = r.PicaDynamicRenderingWanted(r.mAdapter->mDynamicRenderingEnabled,
                                                               std::getenv("TAVRO_GRAPHICS_PICA_DYNAMIC_RENDERING"));
    const auto samples = static_cast<std::uint32_t>(VulkanPicaTargetCalls::SampleCount(*r.mPicaTargets));
    // Without a queue (preparation mode "sync") the pipelines are made on the frame grass first runs.
    r.mPasses->mInteractiveGrass.SetPreparationQueue(r.mPreparation->mPreparationQueue.get());
    r.mPasses->mInteractiveGrass.SetIdleWait([&r] { (void)r.WaitForDeviceIdle(); });
    r.mPasses->mInteractiveGrassReady = r.mPasses->mInteractiveGrass.Initialize(
        r.mCore->mPhysicalDevice, r.mCore->mDevice, r.mNriInterop.shaderCompiler,
        VulkanPicaTargetCalls::RenderPass(*r.mPicaTargets, 1), VulkanPicaTargetCalls::RenderPass(*r.mPicaTargets, 0),
        samples, dynamicRendering, r.mSwapchainState->DepthFormat(), r.mCore->mPipelineCache);
    if (!r.mPasses->mInteractiveGrassReady) {
        SPDLOG_INFO(fmt::runtime(grassUnavailable), r.mPasses->mInteractiveGrass.UnavailableReason());
    }
    r.mPasses->mWorldDebugLines.Initialize(r.mCore->mPhysicalDevice, r.mCore->mDevice, r.mNriInterop.shaderCompiler,
                                           VulkanPicaTargetCalls::RenderPass(*r.mPicaTargets, 1),
                                           VulkanPicaTargetCalls::RenderPass(*r.mPicaTargets, 0), samples,
                                           dynamicRendering, r.mSwapchainState->DepthFormat(), r.mCore->mPipelineCache);
}

void VulkanEffectPassSteps::ShutdownEffectPasses(VulkanEffectPasses& passes) {
    passes.mAmbientOcclusion.Shutdown();
    passes.mCacao.Shutdown();
    passes.mMxao.Shutdown();
    passes.mFidelityFxSssr.Shutdown();
    passes.mReflectionMaterialResolve.Shutdown();
    passes.mReflectionIbl.Shutdown();
    passes.mLinearSceneColor.Shutdown();
    passes.mHiZDepthPyramid.Shutdown();
    passes.mHiZReflection.Shutdown();
    passes.mMotionVectors.Shutdown();
    passes.mDirectionalShadows.Shutdown();
    passes.mUpscaler.Shutdown();
    passes.mUpscalerGuides.Shutdown();
    passes.mNativeUiOverlay.Shutdown();
    passes.mSceneComposite.Shutdown();
    passes.mSmaa1x.Shutdown();
    passes.mTransientImageArena.Shutdown();
    passes.mTemporalAa.Shutdown();
    passes.mInteractiveGrass.Shutdown();
    passes.mInteractiveGrassReady = false;
    passes.mWorldDebugLines.Shutdown();
}

}  // namespace Fast
