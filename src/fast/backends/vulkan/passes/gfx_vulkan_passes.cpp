#include <spdlog/spdlog.h>

#include <cstdio>
#include <string>

#include "fast/backends/gfx_sdl2/gfx_window_backend_sdl2.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_state.h"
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

// The components of the PICA path that own render-interface resources and are not part of this build
// yet (copies, fills, uploads, the scanout pass) join these sequences with them.

namespace Fast {

namespace {

using Tavro::GraphicsCapability;

// The module's own version text is not carried by the NGX requirements yet; DLSS is never available
// without the module, so the detail never shows it.
constexpr const char* kNgxModuleVersion = "unknown";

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

void VulkanEffectPassSteps::InitializeEffectPasses(GfxRenderingAPIVulkan& r) {
    const VkPhysicalDevice physical = r.mCore->mPhysicalDevice;
    InitializeOnInterop(r.mPasses->mAmbientOcclusion, physical, r.mCore->mDevice, r.mNriInterop,
                        "TAVRO Vulkan GTAO unavailable: {}");
    InitializeOnInterop(r.mPasses->mCacao, physical, r.mCore->mDevice, r.mNriInterop,
                        "TAVRO Vulkan CACAO unavailable: {}");
    InitializeOnInterop(r.mPasses->mMxao, physical, r.mCore->mDevice, r.mNriInterop,
                        "TAVRO Vulkan MXAO unavailable: {}");
    InitializeOnInterop(r.mPasses->mHiZDepthPyramid, physical, r.mCore->mDevice, r.mNriInterop,
                        "TAVRO Vulkan Hi-Z unavailable: {}");
    InitializeOnInterop(r.mPasses->mHiZReflection, physical, r.mCore->mDevice, r.mNriInterop,
                        "TAVRO Vulkan SSR unavailable: {}");
    InitializeOnInterop(r.mPasses->mFidelityFxSssr, physical, r.mCore->mDevice, r.mNriInterop,
                        "TAVRO Vulkan FidelityFX SSSR unavailable: {}");
    if (!r.mPasses->mBrixelizerGi.Initialize(physical, r.mCore->mDevice, r.mNriInterop, r.mPasses->mBrixelizerScene)) {
        SPDLOG_INFO("TAVRO Vulkan Brixelizer GI unavailable: {}", r.mPasses->mBrixelizerGi.UnavailableReason());
    }
    r.mPasses->mScreenSpaceGi.Initialize(physical, r.mCore->mDevice, r.mNriInterop, 2);
    InitializeOnInterop(r.mPasses->mReflectionIbl, physical, r.mCore->mDevice, r.mNriInterop,
                        "TAVRO Vulkan reflection IBL unavailable: {}");
    InitializeOnInterop(r.mPasses->mReflectionMaterialResolve, physical, r.mCore->mDevice, r.mNriInterop,
                        "TAVRO Vulkan reflection material resolve unavailable: {}");
    InitializeOnInterop(r.mPasses->mLinearSceneColor, physical, r.mCore->mDevice, r.mNriInterop,
                        "TAVRO Vulkan linear scene color unavailable: {}");
    InitializeOnInterop(r.mPasses->mMotionVectors, physical, r.mCore->mDevice, r.mNriInterop,
                        "TAVRO Vulkan motion vectors unavailable: {}");
    InitializeOnInterop(r.mPasses->mDirectionalShadows, physical, r.mCore->mDevice, r.mNriInterop,
                        "TAVRO NRI directional shadows unavailable: {}");
    InitializeOnInterop(r.mPasses->mTemporalAa, physical, r.mCore->mDevice, r.mNriInterop,
                        "TAVRO Vulkan TAA unavailable: {}");
    if (!r.mPasses->mTransientImageArena.Initialize(r.mCore->mDevice, r.mNriInterop)) {
        SPDLOG_INFO("TAVRO Vulkan effect-graph transient image arena unavailable: {}",
                    r.mPasses->mTransientImageArena.UnavailableReason());
    }
    InitializeOnInterop(r.mPasses->mSceneComposite, physical, r.mCore->mDevice, r.mNriInterop,
                        "TAVRO Vulkan scene composite unavailable: {}");
    InitializeOnInterop(r.mPasses->mSmaa1x, physical, r.mCore->mDevice, r.mNriInterop,
                        "TAVRO Vulkan SMAA 1x unavailable: {}");
    InitializeOnInterop(r.mPasses->mUpscaler, physical, r.mCore->mDevice, r.mNriInterop,
                        "TAVRO Vulkan NIS unavailable: {}");
    InitializeOnInterop(r.mPasses->mUpscalerGuides, physical, r.mCore->mDevice, r.mNriInterop,
                        "TAVRO Vulkan upscaler guide resampling unavailable: {}");
    InitializeOnInterop(r.mPasses->mNativeUiOverlay, physical, r.mCore->mDevice, r.mNriInterop,
                        "TAVRO Vulkan native UI overlay unavailable: {}");
}

void VulkanEffectPassSteps::PublishCapabilities(GfxRenderingAPIVulkan& r) {
    SetCapability(GraphicsCapability::NriInterop, r.mNriInterop.Available(), r.mNriInterop.UnavailableReason());
    SetCapability(GraphicsCapability::NriDirectionalShadows, r.mPasses->mDirectionalShadows.Available(),
                  r.mPasses->mDirectionalShadows.UnavailableReason());
    SetCapability(GraphicsCapability::SampledColor, true, "");
    SetCapability(GraphicsCapability::SampledDepth, true, "");
    SetCapability(GraphicsCapability::NormalGuides, true, "");
    SetCapability(GraphicsCapability::MaterialGuides, true, "");
    SetCapability(GraphicsCapability::SurfaceLighting, true, "");
    SetCapability(GraphicsCapability::Cacao, r.mPasses->mCacao.Available(), r.mPasses->mCacao.UnavailableReason());
    SetCapability(GraphicsCapability::Mxao, r.mPasses->mMxao.Available(), r.mPasses->mMxao.UnavailableReason());
    SetCapability(GraphicsCapability::MotionVectors, r.mPasses->mMotionVectors.Available(),
                  r.mPasses->mMotionVectors.UnavailableReason());
    SetCapability(GraphicsCapability::TemporalAa, r.mPasses->mMotionVectors.Available() && r.mPasses->mTemporalAa.Available(),
                  r.mPasses->mTemporalAa.Available() ? r.mPasses->mMotionVectors.UnavailableReason()
                                                   : r.mPasses->mTemporalAa.UnavailableReason());
    SetCapability(GraphicsCapability::LinearSceneColor, r.mPasses->mLinearSceneColor.Available(),
                  r.mPasses->mLinearSceneColor.UnavailableReason());
    SetCapability(GraphicsCapability::Smaa1x, r.mPasses->mSmaa1x.Available(), r.mPasses->mSmaa1x.UnavailableReason());

    // SSSR reads what four other passes make: the first one missing is the reason.
    std::string sssrReason;
    if (!r.mPasses->mFidelityFxSssr.Available()) {
        sssrReason = r.mPasses->mFidelityFxSssr.UnavailableReason();
    } else if (!r.mPasses->mMotionVectors.Available()) {
        sssrReason = r.mPasses->mMotionVectors.UnavailableReason();
    } else if (!r.mPasses->mLinearSceneColor.Available()) {
        sssrReason = r.mPasses->mLinearSceneColor.UnavailableReason();
    } else if (!r.mPasses->mReflectionIbl.Available()) {
        sssrReason = r.mPasses->mReflectionIbl.UnavailableReason();
    } else if (!r.mPasses->mReflectionMaterialResolve.Available()) {
        sssrReason = r.mPasses->mReflectionMaterialResolve.UnavailableReason();
    }
    const bool sssr = r.mPasses->mFidelityFxSssr.Available() && r.mPasses->mMotionVectors.Available() &&
                      r.mPasses->mLinearSceneColor.Available() && r.mPasses->mReflectionIbl.Available() &&
                      r.mPasses->mReflectionMaterialResolve.Available();
    SetCapability(GraphicsCapability::FidelityFxSssr, sssr, sssr ? std::string() : sssrReason);

    SetCapability(GraphicsCapability::UpscalerNis, r.mPasses->mUpscaler.Available(),
                  r.mPasses->mUpscaler.UnavailableReason());
    SetCapability(GraphicsCapability::UpscalerFsr, r.mPasses->mUpscaler.FsrAvailable(),
                  r.mNriInterop.FsrUnavailableReason());
    SetCapability(GraphicsCapability::UpscalerXess, false, "NRI XeSS is unavailable on the Vulkan backend");

    const bool dlss = r.mAdapter->mNgxAvailable && r.mPasses->mUpscaler.DlssAvailable();
    std::string dlssDetail;
    if (r.mAdapter->mNgxAvailable) {
        dlssDetail = r.mPasses->mUpscaler.DlssAvailable()
                         ? std::string("Official NVIDIA NGX ") + kNgxModuleVersion + " (DLSS SR / DLAA)"
                         : r.mNriInterop.DlssUnavailableReason();
    } else {
        dlssDetail = !r.mAdapter->mNgxUnavailableReason.empty()
                         ? r.mAdapter->mNgxUnavailableReason
                         : std::string("Required NGX Vulkan extensions are unavailable");
    }
    SetCapability(GraphicsCapability::UpscalerDlss, dlss, dlssDetail);
    if (dlss) {
        SPDLOG_INFO("TAVRO Vulkan DLSS ready: {}", dlssDetail);
    } else {
        SPDLOG_INFO("TAVRO Vulkan DLSS unavailable: {}", dlssDetail);
    }
    std::fprintf(stderr,
                 "CORVANE_UPSCALERS nis=%d fsr=%d dlss=%d nis_reason=\"%s\" fsr_reason=\"%s\" dlss_detail=\"%s\"\n",
                 r.mPasses->mUpscaler.Available() ? 1 : 0, r.mPasses->mUpscaler.FsrAvailable() ? 1 : 0, dlss ? 1 : 0,
                 r.mPasses->mUpscaler.UnavailableReason().c_str(), r.mNriInterop.FsrUnavailableReason().c_str(),
                 dlssDetail.c_str());

    SetCapability(GraphicsCapability::Msaa2x, (r.mAdapter->mSupportedSampleCounts & VK_SAMPLE_COUNT_2_BIT) != 0,
                  "2x color/depth sampling is unavailable");
    SetCapability(GraphicsCapability::Msaa4x, (r.mAdapter->mSupportedSampleCounts & VK_SAMPLE_COUNT_4_BIT) != 0,
                  "4x color/depth sampling is unavailable");
    SetCapability(GraphicsCapability::Msaa8x, (r.mAdapter->mSupportedSampleCounts & VK_SAMPLE_COUNT_8_BIT) != 0,
                  "8x color/depth sampling is unavailable");
    SetCapability(GraphicsCapability::MsaaDepthResolve, r.mAdapter->mDepthResolveMode != VK_RESOLVE_MODE_NONE,
                  "multisampled depth resolve is unavailable");
    SetCapability(GraphicsCapability::VSyncOff, r.mWindow->CanDisableVsync(), "");
    SetCapability(GraphicsCapability::ExclusiveFullscreen, true, "");
}

void VulkanEffectPassSteps::InitializeSwapchainDependentPasses(GfxRenderingAPIVulkan& r) {
    // Built now that the swap chain's format is known rather than by the first presentation.
    ConfigureNriPicaScanout(r.mDisplayPath->mNriPicaScanout, r.mSwapchainState->Format());
    r.CreateShaderResources();
    r.CreateNativePicaShaderResources();
    VulkanPicaTargetSteps::InitializeNativePicaPasses(r);

    // Both global-illumination techniques stay out of this build whatever the device offers.
    SetCapability(GraphicsCapability::GlobalIllumination, false, "experimental, not part of this build");
    SetCapability(GraphicsCapability::ScreenSpaceGlobalIllumination, false, "experimental, not part of this build");
    VulkanPicaTargetSteps::InitializeNativePicaScenePasses(r, "TAVRO Vulkan interactive grass unavailable: {}");
}

void VulkanPicaTargetSteps::InitializeNativePicaScenePasses(GfxRenderingAPIVulkan& r, const char* grassUnavailable) {
    const bool dynamicRendering = r.PicaDynamicRenderingWanted(r.mAdapter->mDynamicRenderingEnabled,
                                                               std::getenv("TAVRO_GRAPHICS_PICA_DYNAMIC_RENDERING"));
    const auto samples = static_cast<std::uint32_t>(r.mPicaTargets->mNativePicaSampleCount);
    r.mPasses->mInteractiveGrassReady = r.mPasses->mInteractiveGrass.Initialize(
        r.mCore->mPhysicalDevice, r.mCore->mDevice, r.mNriInterop.shaderCompiler, r.mPicaTargets->RenderPass(1),
        r.mPicaTargets->RenderPass(0), samples, dynamicRendering, r.mSwapchainState->DepthFormat(),
        r.mCore->mPipelineCache);
    if (!r.mPasses->mInteractiveGrassReady) {
        SPDLOG_INFO(fmt::runtime(grassUnavailable), r.mPasses->mInteractiveGrass.UnavailableReason());
    }
    r.mPasses->mWorldDebugLines.Initialize(r.mCore->mPhysicalDevice, r.mCore->mDevice, r.mNriInterop.shaderCompiler,
                                           r.mPicaTargets->RenderPass(1), r.mPicaTargets->RenderPass(0), samples,
                                           dynamicRendering, r.mSwapchainState->DepthFormat(), r.mCore->mPipelineCache);
}

void VulkanEffectPassSteps::ShutdownEffectPasses(GfxRenderingAPIVulkan& r) {
    r.mPasses->mAmbientOcclusion.Shutdown();
    r.mPasses->mCacao.Shutdown();
    r.mPasses->mMxao.Shutdown();
    r.mPasses->mFidelityFxSssr.Shutdown();
    r.mPasses->mReflectionMaterialResolve.Shutdown();
    r.mPasses->mReflectionIbl.Shutdown();
    r.mPasses->mLinearSceneColor.Shutdown();
    r.mPasses->mHiZDepthPyramid.Shutdown();
    r.mPasses->mHiZReflection.Shutdown();
    r.mPasses->mMotionVectors.Shutdown();
    r.mPasses->mDirectionalShadows.Shutdown();
    r.mPasses->mUpscaler.Shutdown();
    r.mPasses->mUpscalerGuides.Shutdown();
    r.mPasses->mNativeUiOverlay.Shutdown();
    r.mPasses->mSceneComposite.Shutdown();
    r.mPasses->mSmaa1x.Shutdown();
    r.mPasses->mTransientImageArena.Shutdown();
    r.mPasses->mTemporalAa.Shutdown();
    r.mPasses->mInteractiveGrass.Shutdown();
    r.mPasses->mInteractiveGrassReady = false;
    r.mPasses->mWorldDebugLines.Shutdown();
}

}  // namespace Fast
