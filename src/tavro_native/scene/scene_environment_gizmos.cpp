// Light gizmo operations of the scene environment runtime: shown while the editor keeps listing
// placed lights, gone half a second after it stops.

#include "tavro_native/scene/placed_light_gizmo.h"
#include "tavro_native/scene/scene_environment_runtime.h"
#include "tavro_native/scene/scene_environment_runtime_lock.h"
#include "tavro_native/scene/world_debug_line_runtime.h"

namespace TavroNativeGame {
namespace {

// Measured from the last EditLightGizmo call: an edit at 10.0 s keeps the lines up to, but not
// including, 10.5 s.
constexpr std::chrono::nanoseconds kGizmoLinger{500'000'000};

}  // namespace

void SceneEnvironmentRuntime::EditLightGizmo(std::uint32_t lightId, bool show) {
    const Lock lock(*this);
    gizmoLightId_ = lightId;
    gizmosEnabled_ = show;
    lastGizmoEdit_ = now_();
}

// Leaves the edit time alone, so switching gizmos on after the linger has run out shows nothing
// until the next edit or a call with keepVisible.
void SceneEnvironmentRuntime::ShowLightGizmos(bool show) {
    const Lock lock(*this);
    gizmosEnabled_ = show;
}

void SceneEnvironmentRuntime::PublishLightGizmo(const std::optional<std::array<float, 3>>& eye, bool keepVisible) {
    const Lock lock(*this);
    // keepVisible waives the linger and nothing else. The eye test also guards the dereference
    // below.
    const bool hidden = (!keepVisible && now_() - lastGizmoEdit_ >= kGizmoLinger) || !gizmosEnabled_ ||
                        !state_.sceneId || !eye || state_.profile.placedLights.empty();
    Fast::Tavro::WorldDebugLineRuntime& lines = Fast::Tavro::WorldDebugLineRuntime::Instance();
    if (hidden) {
        // Clears once, and not unless this runtime published lines, because the line runtime is a
        // shared instance.
        if (gizmoLinesPublished_) {
            lines.Clear();
            gizmoLinesPublished_ = false;
        }
        return;
    }
    lines.Publish(BuildPlacedLightGizmo(state_.profile.placedLights, gizmoLightId_, *eye));
    gizmoLinesPublished_ = true;
}

}  // namespace TavroNativeGame
