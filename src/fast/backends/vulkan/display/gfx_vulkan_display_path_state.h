#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>

#include "fast/backends/vulkan/device/gfx_vulkan_buffer_allocation.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/tavro/effects/display/display_effect_execution_ledger.h"
#include "fast/pica/pica_water_map_cache.h"
#include "fast/backends/vulkan_pica/pica_display_effect_frame_results.h"
#include "fast/backends/vulkan_pica/native_scene_view.h"
#include "fast/backends/vulkan_pica/pica_display_stage_frame.h"
#include "fast/backends/vulkan_pica/pica_frame_water.h"
#include "fast/backends/vulkan_pica/pica_screen_space_gi_stage.h"
#include "fast/backends/vulkan_pica/pica_ui_overlay_port.h"
#include "fast/tavro/interop/passes/effect_transient_image_binding.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/backends/vulkan_pica/nri_pica_display_copy_pass.h"
#include "fast/backends/vulkan_pica/nri_pica_scanout_pass.h"

namespace Fast {

// The display path's state: the last presented transfer, the display graph's run marks, summary and
// per-frame results, the scene view and composition canvas, the water map cache, the per-frame target
// sets of the target-end work, the plain scanout pipelines (0 base, 1 overlay per program switches) and the
// render-interface scanout and display-copy passes.
class VulkanDisplayPathState {
public:
    using NativePicaRenderTargetKey = GfxRenderingAPIVulkan::NativePicaRenderTargetKey;

    std::optional<Renderer3ds::PicaDisplayTransferView> mLastPresentedTransfer;
    // The one display image is the picture a state reset kept on screen, until the guest writes one.
    bool mPictureKeptOverReset = false;
    // The window's picture of the frame before a load, in the swap chain's extent and format.
    struct LoadPicture {
        VkImage image = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        VkExtent2D extent{};
        VkFormat format = VK_FORMAT_UNDEFINED;
        bool asked = false;  // the frame being recorded keeps its picture
        bool held = false;   // the image holds the picture of frame `frame`
        std::uint32_t frame = 0;
        bool shown = false;  // from a reset until the guest's next display transfer
    };
    LoadPicture mLoadPicture;
    bool mDisplayGraphHasRun = false;
    bool mDisplayGraphRanThisFrame = false;
    std::uint64_t mTransfersWithoutTargetCount = 0;  // never reset
    std::uint64_t mClearedPresentationsWithoutTarget = 0;  // never reset
    std::uint32_t mDisplayTransferCount = 0;
    std::set<NativePicaRenderTargetKey> mSceneGeometryTargets;  // cleared at frame start
    std::set<NativePicaRenderTargetKey> mGrassDrawnTargets;     // cleared at frame start
    std::set<NativePicaRenderTargetKey> mGrassAttemptedTargets;  // cleared at frame start
    bool mGrassDrawnThisFrame = false;                           // cleared at frame start
    Tavro::NativeSceneView mNativeSceneView;
    Tavro::NriOwnedTexture2D mSceneCompositionCanvas;
    std::uint32_t mSceneCompositionCanvasWidth = 0;
    std::uint32_t mSceneCompositionCanvasHeight = 0;
    Tavro::DisplayEffectExecutionSummary mLastDisplayGraphSummary;  // of the last invocation

    Renderer3ds::DisplayEffectFrameResults mDisplayEffectResults;  // per-frame flags cleared at frame start
    Renderer3ds::PicaWaterMapCache mWaterMapCache;
    std::uint64_t mWaterFrameSerial = 0;  // the frame scene water was last drawn in
    std::uint64_t mReflectionMaterialFrameSerial = 0;  // the frame a reflection material was last drawn in
    std::uint64_t mSceneDrawFrameSerial = 0;           // the frame the scene was last drawn in
    std::uint64_t mSampledPictureFrame = 0;  // the last frame whose scene came with a temporal sample
    std::optional<Renderer3ds::PicaReflectionSkip> mLastReflectionSkip;  // the last one published
    std::optional<std::string> mLastFieldOfViewNote;                     // the last one published
    // GTAO's nearest depth in view, copied per frame slot and read once the slot's fence was waited for.
    struct NearestDepthReadback {
        VulkanBufferAllocation buffer;
        bool coherent = false;
        bool pending = false;
        float fadeEnd = 0.0f;  // of the frame that copied it
    };
    std::array<NearestDepthReadback, 2> mNearestDepthReadbacks;
    std::uint64_t mNearestDepthFrame = 0;  // the frame the last copy was recorded in
    std::optional<std::string> mLastAmbientOcclusionReach;  // the last one published
    std::optional<std::string> mLastDirectionalShadowLight;              // the last one published

    VkDescriptorSetLayout mScanoutDescriptorSetLayout = VK_NULL_HANDLE;
    VkPipelineLayout mScanoutPipelineLayout = VK_NULL_HANDLE;
    VkSampler mScanoutSampler = VK_NULL_HANDLE;
    std::array<std::array<VkPipeline, 2>, Tavro::PicaScanoutProgramSwitches::kCount> mNativePicaScanoutPipelines{};
    // The render-interface scanout and display-copy passes.
    Tavro::NriPicaScanoutPass mNriPicaScanout;
    Tavro::NriPicaDisplayCopyPass mNriPicaDisplayCopy;

    // Steps standing in for a stage pass by pass (tests plug theirs in here); an empty one leaves the
    // stage to the backend.
    std::array<Renderer3ds::PicaDisplayStageStep, Tavro::kDisplayEffectPassCount> mStageSteps{};
    std::optional<Tavro::GlobalIlluminationProviderStatus> mLastGiStatus;  // the last one published
    Renderer3ds::PicaScreenSpaceGiStage mScreenSpaceGiStage;  // its history key and printed statistics
    // Stands in for the screen-space provider when set (tests); not owned.
    Renderer3ds::PicaScreenSpaceGiPort* mScreenSpaceGiPort = nullptr;
    // Stands in for the transient arena's lookups when set (tests hand in their own images).
    std::function<const Tavro::NriEffectGraphTransientImageBinding*(Tavro::EffectResource)> mTransientLookup;
    // Stands in for the upscaler front's availability when set (tests plan an upscaler this build lacks).
    std::function<bool(Tavro::UpscalerProvider)> mUpscalerAvailability;
    std::string mLastUpscalerWithdrawal;  // the last reported withdrawal key
    // Stands in for the native UI overlay pass when set (tests); not owned.
    Renderer3ds::PicaUiOverlayPort* mUiOverlayPort = nullptr;
    std::string mLastUiOverlayFailure;  // the last reported overlay failure text
    bool mDlssOrientationReported = false;  // the first successful DLSS dispatch of the run was reported
};

// The target-end work a display transfer (draw identity 0) or an anchored draw finds due.
struct GfxRenderingAPIVulkan::NativePicaTargetEndDispatch {
    const Renderer3ds::PicaCompositionStageAnchor* directionalShadow = nullptr;
    const Renderer3ds::PicaCompositionStageAnchor* pointShadow = nullptr;
    bool grass = false;
};

}  // namespace Fast
