#include "fast/backends/vulkan/gfx_vulkan.h"

#include <exception>
#include <stdexcept>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fast/backends/vulkan/copies/gfx_vulkan_gpu_texture_copy_tables.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_slots.h"
#include "fast/backends/vulkan/gfx_vulkan_pica_check.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_effect_passes.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_state.h"
#include "fast/backends/vulkan/pica_textures/gfx_vulkan_pica_texture_cache.h"
#include "fast/scene_view/scene_view_runtime.h"
#include "fast/tavro/grass/grass_interaction_bridge.h"
#include "fast/tavro/grass/grass_scene_bridge.h"
#include "fast/tavro/grass/visual_clock.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_scene_state.h"
#include "fast/pica/pica_composition_schedule.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_graph_steps.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"

namespace Fast {

// Brings the renderer to the empty state a restore expects: no targets, copies, borrowed textures,
// pending fills or completions, and no display image but the picture on screen. A failed step leaves
// the earlier ones done.
bool GfxRenderingAPIVulkan::ResetPicaState(std::string* error) {
    try {
        if (mCore->mDevice == VK_NULL_HANDLE) throw std::runtime_error("no Vulkan device");
        EndNativePicaRenderPass();
        CheckNativeVk(WaitForDeviceIdle(), "vkDeviceWaitIdle(native PICA state reset)");

        mPasses->mBrixelizerScene.Reset();
        DestroyNativePicaGeometryResources();
        ForgetNativePicaEffectNriTextures();
        // The screen-sized resources of every pass with the published surfaces, the TAA history flags and
        // both temporal histories in one list.
        VulkanDisplayGraphSteps::InvalidateEffectScreenResources(*mDisplayPath, *mFrameSettings, *mPasses,
                                                                 *mSceneSurfaces);
        mPasses->mReflectionIbl.InvalidateProfile();

        mPasses->mInteractiveGrass.ResetTemporalState();
        Tavro::GrassSceneBridge::Instance().Clear();
        mPicaCompositionSchedule->Reset();

        // Textures sampling a target's image go with the targets; decoded ones stay cached.
        auto& textures = mPicaTextures->mNativePicaTextures;
        for (auto entry = textures.begin(); entry != textures.end();) {
            if (!entry->second.externalImage) {
                ++entry;
                continue;
            }
            DestroyTexture(entry->second);
            entry = textures.erase(entry);
        }

        DestroyGpuTextureCopySurfaces();

        for (auto& [key, target] : mPicaTargets->mNativePicaTargets) DestroyNativePicaRenderTarget(target);
        mPicaTargets->mNativePicaTargets.clear();
        mPicaTargets->mNativePicaDisplayDepth.clear();
        KeepOnlyThePresentedPicture();
        // Only the frame just before the load has the picture the player saw last.
        VulkanDisplayPathState::LoadPicture& window = mDisplayPath->mLoadPicture;
        window.shown = window.held && window.frame == mFrame->mFrameCounter;
        window.held = window.shown;
        DestroyNativePicaSceneBeforeUiImages();
        mPicaTargets->mNativePicaSourcesWithoutTarget.clear();

        mPicaTargets->mPendingPicaMemoryFills.Clear();
        mPicaTargets->mPicaTestMemoryFillRecorded = false;
        mFrameSlots->mCompletedPicaCompletions.clear();
        for (std::vector<std::uint64_t>& pending : mFrameSlots->mSlotPicaCompletions) pending.clear();
        mPicaTargets->mNativePicaPassTarget = nullptr;
        mFrame->mNativePicaRenderPassOpen = false;
        mDisplayPath->mDisplayGraphHasRun = false;
        return true;
    } catch (const std::exception& exception) {
        if (error != nullptr) *error = std::string("native PICA state reset failed: ") + exception.what();
        return false;
    }
}

// A state brings no picture of its own: until the restored guest shows one, frames show the last one
// again, as a plain image (its target is gone), rather than end on the cleared swap-chain image.
void GfxRenderingAPIVulkan::KeepOnlyThePresentedPicture() {
    auto& images = mPicaTargets->mNativePicaDisplayImages;
    std::optional<std::pair<Renderer3ds::NativePicaDisplayImageKey, NativePicaDisplayImage>> kept;
    if (const auto& view = mDisplayPath->mLastPresentedTransfer) {
        const auto shown = images.find({view->target_namespace, view->output_physical_address});
        if (shown != images.end() && shown->second.initialized) {
            kept.emplace(*shown);
            images.erase(shown);
        }
    }
    DestroyNativePicaDisplayImages();
    if (!kept) {
        mDisplayPath->mLastPresentedTransfer.reset();
        return;
    }
    kept->second.scene_composed = false;
    kept->second.scene_fully_resolved = false;
    kept->second.scene_before_ui_copied = false;
    images.insert(*kept);
    mDisplayPath->mPictureKeptOverReset = true;
}

// Forgets what the title published to the renderer's scene and grass services, so a loaded state
// starts from no camera, no grass and no scene view of the title it replaced.
bool GfxRenderingAPIVulkan::ResetTitleState(std::string* error) {
    try {
        Tavro::GrassSceneBridge::Instance().Clear();
        Tavro::GrassInteractionBridge::Instance().Reset();
        Tavro::VisualClock::Instance().Reset();
        Tavro::SceneViewRuntime::Instance().Reset();
        mDisplayPath->mNativeSceneView.Reset();
        mPicaScene->mSequenceSceneView.Reset();
        mPicaScene->mScenePublication.Reset();
        return true;
    } catch (const std::exception& exception) {
        if (error != nullptr) *error = exception.what();
        return false;
    }
}

}  // namespace Fast
