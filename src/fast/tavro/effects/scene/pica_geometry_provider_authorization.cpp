/*
 * Decides whether a geometry provider may run in a frame. A plan is built once from a stage and a
 * short list of capability requirements, and is valid only if all of them pass the checks. It is
 * then resolved against a publication table, either for the inputs alone or for a concrete
 * invocation that also has to match the stage and target. Refusals come back as decisions, not
 * exceptions.
 */
#include "fast/tavro/effects/scene/pica_geometry_provider_authorization.h"

#include "fast/tavro/effects/scene/pica_scene_capability.h"

namespace Fast::Renderer3ds {

using Fast::Renderer::ExtensionSceneCapabilityRequirement;
using Fast::Renderer::ExtensionSceneCapabilityStatus;
using Fast::Renderer::ExtensionScenePublicationTableView;
using Fast::Renderer::ExtensionStage;

std::array<ExtensionSceneCapabilityRequirement, 3> BuildPicaGeometryProviderSceneRequirements() {
    // Uses one version as both minimum and maximum, so a publication with a newer schema is
    // rejected just like an older one.
    const auto exactly = [](PicaSceneCapability capability) {
        const std::uint32_t version = PicaSceneCapabilitySchemaVersion(capability);
        return ExtensionSceneCapabilityRequirement{PicaSceneCapabilityIdentity(capability), version, version};
    };
    return {exactly(PicaSceneCapability::ResolvedDrawStream), exactly(PicaSceneCapability::SemanticSceneView),
            exactly(PicaSceneCapability::PerspectiveCamera)};
}

PicaGeometryProviderAuthorizationPlan BuildPicaGeometryProviderAuthorizationPlan(
    ExtensionStage stage, std::span<const ExtensionSceneCapabilityRequirement> requirements) {
    PicaGeometryProviderAuthorizationPlan plan;
    // The size test also protects the fixed array that the copy below writes into. An empty list
    // passes and yields a valid plan.
    if (static_cast<std::uint8_t>(stage) > static_cast<std::uint8_t>(ExtensionStage::Scanout) ||
        requirements.size() > PicaGeometryProviderAuthorizationPlan::kMaximumRequirements) {
        return plan;
    }
    // All requirements are checked before anything is copied, so a rejected plan is still the
    // default one, with no partial contents.
    for (std::size_t i = 0; i < requirements.size(); ++i) {
        if (!requirements[i].Valid()) return plan;
        for (std::size_t j = 0; j < i; ++j) {
            if (requirements[j].capability == requirements[i].capability) return plan;
        }
    }
    // Slots past the count keep their zero defaults; Requirements() exposes just the filled part.
    for (std::size_t i = 0; i < requirements.size(); ++i) plan.requirements_[i] = requirements[i];
    plan.requirement_count_ = requirements.size();
    plan.stage_ = stage;
    plan.valid_ = true;
    return plan;
}

PicaGeometryProviderAuthorization PicaGeometryProviderAuthorizationPlan::ResolveInputs(
    const ExtensionScenePublicationTableView& table) const {
    PicaGeometryProviderAuthorization result;
    // The default decision is PlanInvalid, and the table is not looked at in this case.
    if (!valid_) return result;
    result.resolution = Fast::Renderer::ResolveExtensionSceneCapabilities(table, Requirements());
    // On success the resolver sets the index to the requirement count; a failing requirement
    // leaves it below the count.
    const bool resolved = result.resolution.status == ExtensionSceneCapabilityStatus::Resolved &&
                          result.resolution.index == result.resolution.requirement_count;
    result.decision = resolved ? PicaGeometryProviderDecision::Authorized
                               : PicaGeometryProviderDecision::CapabilitiesUnresolved;
    return result;
}

PicaGeometryProviderAuthorization PicaGeometryProviderAuthorizationPlan::ResolveInvocation(
    const ExtensionScenePublicationTableView& table, ExtensionStage stage, bool scene_target) const {
    // Input failures take priority, so a wrong stage shows up only once the capabilities resolve.
    PicaGeometryProviderAuthorization result = ResolveInputs(table);
    if (result.decision != PicaGeometryProviderDecision::Authorized) return result;
    if (stage != stage_) {
        // Only the decision changes here. The resolution still reads Resolved, so callers must
        // test the decision to know whether the provider may run.
        result.decision = PicaGeometryProviderDecision::StageMismatch;
    } else if (!scene_target) {
        result.decision = PicaGeometryProviderDecision::NotSceneTarget;
    }
    return result;
}

}  // namespace Fast::Renderer3ds
