// Publication: the resolved lighting of the applied drafts, handed on only when it changed.

#include "tavro_native/scene/scene_environment_resolution.h"
#include "tavro_native/scene/scene_environment_runtime.h"

namespace TavroNativeGame {
namespace {

using Fast::Renderer3ds::PicaEnvironmentLighting;

// What the renderer can tell apart: a disabled record only steers the scene's point lights and the
// shadow casters, and a rim light that is off is ignored whatever its values.
PicaEnvironmentLighting Canonical(const PicaEnvironmentLighting& record) {
    PicaEnvironmentLighting canonical;
    if (record.enabled) {
        canonical = record;
    } else {
        canonical.scopeIdentity = record.scopeIdentity;
        canonical.scenePointLightGroups = record.scenePointLightGroups;
        canonical.shadowCasterFaces = record.shadowCasterFaces;
    }
    canonical.revision = 0;
    if (!canonical.rimLight.enabled) canonical.rimLight = {};
    return canonical;
}

}  // namespace

void SceneEnvironmentRuntime::PublishLocked(bool fromEdit) {
    PicaEnvironmentLighting record;
    const bool blend = state_.sceneId && state_.timeMode != 0 && drafts_[1].hasProfile;
    if (blend) {
        const bool automatic = state_.preview == SceneEnvironmentPreview::Auto;
        state_.forcedWeightActive = automatic && forcedNightWeight_.has_value();
        float weight = state_.clockNightWeight;
        if (state_.preview == SceneEnvironmentPreview::Day) {
            weight = 0.0f;
        } else if (state_.preview == SceneEnvironmentPreview::Night) {
            weight = 1.0f;
        } else if (forcedNightWeight_) {
            weight = *forcedNightWeight_;
        }
        state_.appliedNightWeight = weight;
        record = ResolveSceneEnvironment(BlendSceneEnvironmentProfiles(drafts_[0].profile, drafts_[1].profile, weight),
                                         *state_.sceneId, false);
    } else {
        state_.forcedWeightActive = false;
        state_.appliedNightWeight = 0.0f;
        if (state_.sceneId) record = ResolveSceneEnvironment(drafts_[0].profile, *state_.sceneId, false);
    }

    if (fromEdit && lastPublished_ && !(Canonical(*lastPublished_) == Canonical(record))) ++lightingRevision_;
    if (state_.sceneId) record.revision = lightingRevision_;
    if (lastPublished_ && *lastPublished_ == record) return;
    lastPublished_ = record;
    if (publish_) publish_(record);
}

}  // namespace TavroNativeGame
