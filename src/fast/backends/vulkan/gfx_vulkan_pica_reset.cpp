#include "fast/backends/vulkan/gfx_vulkan.h"

#include <exception>

#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/scene_view/scene_view_runtime.h"
#include "fast/tavro/grass/grass_interaction_bridge.h"
#include "fast/tavro/grass/grass_scene_bridge.h"
#include "fast/tavro/grass/visual_clock.h"

namespace Fast {

// Forgets what the title published to the renderer's scene and grass services, so a loaded state
// starts from no camera, no grass and no scene view of the title it replaced.
bool GfxRenderingAPIVulkan::ResetTitleState(std::string* error) {
    try {
        Tavro::GrassSceneBridge::Instance().Clear();
        Tavro::GrassInteractionBridge::Instance().Reset();
        Tavro::VisualClock::Instance().Reset();
        Tavro::SceneViewRuntime::Instance().Reset();
        mDisplayPath->mNativeSceneView.Reset();
        mScenePublication.Reset();
        return true;
    } catch (const std::exception& exception) {
        if (error != nullptr) *error = exception.what();
        return false;
    }
}

}  // namespace Fast
