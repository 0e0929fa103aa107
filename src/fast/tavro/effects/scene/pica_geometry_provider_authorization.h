#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "fast/tavro/effects/portable/extension_stage.h"
#include "fast/tavro/effects/scene/extension_scene_capability.h"

// Whether a geometry provider may run: the scene capabilities it needs, the stage it runs at, and the
// decision against the frame's publication table.
namespace Fast::Renderer3ds {

// {ResolvedDrawStream 9..9}, {SemanticSceneView 1..1}, {PerspectiveCamera 3..3}.
std::array<Fast::Renderer::ExtensionSceneCapabilityRequirement, 3> BuildPicaGeometryProviderSceneRequirements();

enum class PicaGeometryProviderDecision : std::uint8_t {
    Authorized = 0,
    PlanInvalid = 1,
    StageMismatch = 2,
    CapabilitiesUnresolved = 3,
    NotSceneTarget = 4,
};

struct PicaGeometryProviderAuthorization {
    PicaGeometryProviderDecision decision = PicaGeometryProviderDecision::PlanInvalid;
    Fast::Renderer::ExtensionSceneCapabilityResolution resolution;
};

class PicaGeometryProviderAuthorizationPlan;

// Invalid (stage LateGeometry) for a stage above 10, more than three requirements, an invalid
// requirement or a capability named twice.
PicaGeometryProviderAuthorizationPlan BuildPicaGeometryProviderAuthorizationPlan(
    Fast::Renderer::ExtensionStage stage,
    std::span<const Fast::Renderer::ExtensionSceneCapabilityRequirement> requirements);

// Default-constructed it is the invalid plan.
class PicaGeometryProviderAuthorizationPlan {
public:
    static constexpr std::size_t kMaximumRequirements = 3;

    bool Valid() const { return valid_; }
    Fast::Renderer::ExtensionStage Stage() const { return stage_; }
    std::span<const Fast::Renderer::ExtensionSceneCapabilityRequirement> Requirements() const {
        return std::span(requirements_).first(static_cast<std::size_t>(requirement_count_));
    }

    PicaGeometryProviderAuthorization ResolveInputs(const Fast::Renderer::ExtensionScenePublicationTableView& table) const;
    // A resolved plan is refused at another stage first, then off the composition's scene targets.
    PicaGeometryProviderAuthorization ResolveInvocation(const Fast::Renderer::ExtensionScenePublicationTableView& table,
                                                        Fast::Renderer::ExtensionStage stage, bool scene_target) const;

private:
    friend PicaGeometryProviderAuthorizationPlan BuildPicaGeometryProviderAuthorizationPlan(
        Fast::Renderer::ExtensionStage, std::span<const Fast::Renderer::ExtensionSceneCapabilityRequirement>);

    std::array<Fast::Renderer::ExtensionSceneCapabilityRequirement, kMaximumRequirements> requirements_{};
    std::uint64_t requirement_count_ = 0;
    Fast::Renderer::ExtensionStage stage_ = Fast::Renderer::ExtensionStage::LateGeometry;
    bool valid_ = false;
};

}  // namespace Fast::Renderer3ds
