#include <spdlog/spdlog.h>

#include <cstdio>
#include <string>

#include "fast/backends/gfx_sdl2/gfx_window_backend_sdl2.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/display/gfx_vulkan_nri_scanout_configure.h"
#include "fast/backends/vulkan_pica/environment_switch.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"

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

void GfxRenderingAPIVulkan::InitializeEffectPasses() {
    const VkPhysicalDevice physical = mPhysicalDevice;
    InitializeOnInterop(mAmbientOcclusion, physical, mDevice, mNriInterop, "TAVRO Vulkan GTAO unavailable: {}");
    InitializeOnInterop(mCacao, physical, mDevice, mNriInterop, "TAVRO Vulkan CACAO unavailable: {}");
    InitializeOnInterop(mMxao, physical, mDevice, mNriInterop, "TAVRO Vulkan MXAO unavailable: {}");
    InitializeOnInterop(mHiZDepthPyramid, physical, mDevice, mNriInterop, "TAVRO Vulkan Hi-Z unavailable: {}");
    InitializeOnInterop(mHiZReflection, physical, mDevice, mNriInterop, "TAVRO Vulkan SSR unavailable: {}");
    InitializeOnInterop(mFidelityFxSssr, physical, mDevice, mNriInterop,
                        "TAVRO Vulkan FidelityFX SSSR unavailable: {}");
    if (!mBrixelizerGi.Initialize(physical, mDevice, mNriInterop, mBrixelizerScene)) {
        SPDLOG_INFO("TAVRO Vulkan Brixelizer GI unavailable: {}", mBrixelizerGi.UnavailableReason());
    }
    mScreenSpaceGi.Initialize(physical, mDevice, mNriInterop, 2);
    InitializeOnInterop(mReflectionIbl, physical, mDevice, mNriInterop, "TAVRO Vulkan reflection IBL unavailable: {}");
    InitializeOnInterop(mReflectionMaterialResolve, physical, mDevice, mNriInterop,
                        "TAVRO Vulkan reflection material resolve unavailable: {}");
    InitializeOnInterop(mLinearSceneColor, physical, mDevice, mNriInterop,
                        "TAVRO Vulkan linear scene color unavailable: {}");
    InitializeOnInterop(mMotionVectors, physical, mDevice, mNriInterop, "TAVRO Vulkan motion vectors unavailable: {}");
    InitializeOnInterop(mDirectionalShadows, physical, mDevice, mNriInterop,
                        "TAVRO NRI directional shadows unavailable: {}");
    InitializeOnInterop(mTemporalAa, physical, mDevice, mNriInterop, "TAVRO Vulkan TAA unavailable: {}");
    if (!mTransientImageArena.Initialize(mDevice, mNriInterop)) {
        SPDLOG_INFO("TAVRO Vulkan effect-graph transient image arena unavailable: {}",
                    mTransientImageArena.UnavailableReason());
    }
    InitializeOnInterop(mSceneComposite, physical, mDevice, mNriInterop,
                        "TAVRO Vulkan scene composite unavailable: {}");
    InitializeOnInterop(mSmaa1x, physical, mDevice, mNriInterop, "TAVRO Vulkan SMAA 1x unavailable: {}");
    InitializeOnInterop(mUpscaler, physical, mDevice, mNriInterop, "TAVRO Vulkan NIS unavailable: {}");
    InitializeOnInterop(mUpscalerGuides, physical, mDevice, mNriInterop,
                        "TAVRO Vulkan upscaler guide resampling unavailable: {}");
    InitializeOnInterop(mNativeUiOverlay, physical, mDevice, mNriInterop,
                        "TAVRO Vulkan native UI overlay unavailable: {}");
}

void GfxRenderingAPIVulkan::PublishCapabilities() {
    SetCapability(GraphicsCapability::NriInterop, mNriInterop.Available(), mNriInterop.UnavailableReason());
    SetCapability(GraphicsCapability::NriDirectionalShadows, mDirectionalShadows.Available(),
                  mDirectionalShadows.UnavailableReason());
    SetCapability(GraphicsCapability::SampledColor, true, "");
    SetCapability(GraphicsCapability::SampledDepth, true, "");
    SetCapability(GraphicsCapability::NormalGuides, true, "");
    SetCapability(GraphicsCapability::MaterialGuides, true, "");
    SetCapability(GraphicsCapability::SurfaceLighting, true, "");
    SetCapability(GraphicsCapability::Cacao, mCacao.Available(), mCacao.UnavailableReason());
    SetCapability(GraphicsCapability::Mxao, mMxao.Available(), mMxao.UnavailableReason());
    SetCapability(GraphicsCapability::MotionVectors, mMotionVectors.Available(), mMotionVectors.UnavailableReason());
    SetCapability(GraphicsCapability::TemporalAa, mMotionVectors.Available() && mTemporalAa.Available(),
                  mTemporalAa.Available() ? mMotionVectors.UnavailableReason() : mTemporalAa.UnavailableReason());
    SetCapability(GraphicsCapability::LinearSceneColor, mLinearSceneColor.Available(),
                  mLinearSceneColor.UnavailableReason());
    SetCapability(GraphicsCapability::Smaa1x, mSmaa1x.Available(), mSmaa1x.UnavailableReason());

    // SSSR reads what four other passes make: the first one missing is the reason.
    std::string sssrReason;
    if (!mFidelityFxSssr.Available()) {
        sssrReason = mFidelityFxSssr.UnavailableReason();
    } else if (!mMotionVectors.Available()) {
        sssrReason = mMotionVectors.UnavailableReason();
    } else if (!mLinearSceneColor.Available()) {
        sssrReason = mLinearSceneColor.UnavailableReason();
    } else if (!mReflectionIbl.Available()) {
        sssrReason = mReflectionIbl.UnavailableReason();
    } else if (!mReflectionMaterialResolve.Available()) {
        sssrReason = mReflectionMaterialResolve.UnavailableReason();
    }
    const bool sssr = mFidelityFxSssr.Available() && mMotionVectors.Available() && mLinearSceneColor.Available() &&
                      mReflectionIbl.Available() && mReflectionMaterialResolve.Available();
    SetCapability(GraphicsCapability::FidelityFxSssr, sssr, sssr ? std::string() : sssrReason);

    SetCapability(GraphicsCapability::UpscalerNis, mUpscaler.Available(), mUpscaler.UnavailableReason());
    SetCapability(GraphicsCapability::UpscalerFsr, mUpscaler.FsrAvailable(), mNriInterop.FsrUnavailableReason());
    SetCapability(GraphicsCapability::UpscalerXess, false, "NRI XeSS is unavailable on the Vulkan backend");

    const bool dlss = mNgxAvailable && mUpscaler.DlssAvailable();
    std::string dlssDetail;
    if (mNgxAvailable) {
        dlssDetail = mUpscaler.DlssAvailable()
                         ? std::string("Official NVIDIA NGX ") + kNgxModuleVersion + " (DLSS SR / DLAA)"
                         : mNriInterop.DlssUnavailableReason();
    } else {
        dlssDetail = !mNgxUnavailableReason.empty() ? mNgxUnavailableReason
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
                 mUpscaler.Available() ? 1 : 0, mUpscaler.FsrAvailable() ? 1 : 0, dlss ? 1 : 0,
                 mUpscaler.UnavailableReason().c_str(), mNriInterop.FsrUnavailableReason().c_str(), dlssDetail.c_str());

    SetCapability(GraphicsCapability::Msaa2x, (mSupportedSampleCounts & VK_SAMPLE_COUNT_2_BIT) != 0,
                  "2x color/depth sampling is unavailable");
    SetCapability(GraphicsCapability::Msaa4x, (mSupportedSampleCounts & VK_SAMPLE_COUNT_4_BIT) != 0,
                  "4x color/depth sampling is unavailable");
    SetCapability(GraphicsCapability::Msaa8x, (mSupportedSampleCounts & VK_SAMPLE_COUNT_8_BIT) != 0,
                  "8x color/depth sampling is unavailable");
    SetCapability(GraphicsCapability::MsaaDepthResolve, mDepthResolveMode != VK_RESOLVE_MODE_NONE,
                  "multisampled depth resolve is unavailable");
    SetCapability(GraphicsCapability::VSyncOff, mWindow->CanDisableVsync(), "");
    SetCapability(GraphicsCapability::ExclusiveFullscreen, true, "");
}

void GfxRenderingAPIVulkan::InitializeSwapchainDependentPasses() {
    // Built now that the swap chain's format is known rather than by the first presentation.
    ConfigureNriPicaScanout(mNriPicaScanout, mSwapchainFormat);
    CreateShaderResources();
    CreateNativePicaShaderResources();
    InitializeNativePicaPasses();

    // Both global-illumination techniques stay out of this build whatever the device offers.
    SetCapability(GraphicsCapability::GlobalIllumination, false, "experimental, not part of this build");
    SetCapability(GraphicsCapability::ScreenSpaceGlobalIllumination, false, "experimental, not part of this build");
    InitializeNativePicaScenePasses("TAVRO Vulkan interactive grass unavailable: {}");
}

void GfxRenderingAPIVulkan::InitializeNativePicaScenePasses(const char* grassUnavailable) {
    const bool dynamicRendering =
        PicaDynamicRenderingWanted(mDynamicRenderingEnabled, std::getenv("TAVRO_GRAPHICS_PICA_DYNAMIC_RENDERING"));
    const auto samples = static_cast<std::uint32_t>(mNativePicaSampleCount);
    mInteractiveGrassReady =
        mInteractiveGrass.Initialize(mPhysicalDevice, mDevice, mNriInterop.shaderCompiler, mNativePicaRenderPasses[1],
                                     mNativePicaRenderPasses[0], samples, dynamicRendering, mDepthFormat,
                                     mPipelineCache);
    if (!mInteractiveGrassReady) SPDLOG_INFO(fmt::runtime(grassUnavailable), mInteractiveGrass.UnavailableReason());
    mWorldDebugLines.Initialize(mPhysicalDevice, mDevice, mNriInterop.shaderCompiler, mNativePicaRenderPasses[1],
                                mNativePicaRenderPasses[0], samples, dynamicRendering, mDepthFormat, mPipelineCache);
}

void GfxRenderingAPIVulkan::ShutdownEffectPasses() {
    mAmbientOcclusion.Shutdown();
    mCacao.Shutdown();
    mMxao.Shutdown();
    mFidelityFxSssr.Shutdown();
    mReflectionMaterialResolve.Shutdown();
    mReflectionIbl.Shutdown();
    mLinearSceneColor.Shutdown();
    mHiZDepthPyramid.Shutdown();
    mHiZReflection.Shutdown();
    mMotionVectors.Shutdown();
    mDirectionalShadows.Shutdown();
    mUpscaler.Shutdown();
    mUpscalerGuides.Shutdown();
    mNativeUiOverlay.Shutdown();
    mSceneComposite.Shutdown();
    mSmaa1x.Shutdown();
    mTransientImageArena.Shutdown();
    mTemporalAa.Shutdown();
    mInteractiveGrass.Shutdown();
    mInteractiveGrassReady = false;
    mWorldDebugLines.Shutdown();
}

}  // namespace Fast
