#pragma once

#include <cstdint>
#include <string_view>

#include "fast/tavro/effects/graph/compiled_effect_graph.h"
#include "fast/tavro/effects/graph/effect_resource.h"
#include "fast/tavro/effects/portable/extension_stage.h"
#include "fast/tavro/effects/scene/extension_scene_capability.h"
#include "fast/tavro/effects/scene/pica_geometry_provider_authorization.h"

namespace Fast::Tavro {

// Why a geometry provider may or may not run. 1 to 3 are schedule rejections, 4 to 8 input failures.
enum class EffectGeometryProviderDecision : std::uint8_t {
    Authorized = 0,
    NotDeclared = 1,
    StageMismatch = 2,
    FallbackRejected = 3,
    PrimaryCapabilityMissing = 4,
    CapabilityMissing = 5,
    PublicationInvalid = 6,
    CapabilityMismatch = 7,
    InvocationNotPermitted = 8,
};

// The frame's scene publications the provider's inputs come from.
using EffectGeometryProviderInputs = Renderer::ExtensionScenePublicationTableView;

enum class EffectGeometryProviderInvocationKind : std::uint8_t {
    DeclaredBoundary = 0,
    Fallback = 1,
};

// One attempt to run the provider; `permitted` is the caller's own admission of it.
struct EffectGeometryProviderInvocation {
    EffectGeometryProviderInvocationKind kind = EffectGeometryProviderInvocationKind::DeclaredBoundary;
    Renderer::ExtensionStage stage = Renderer::ExtensionStage::LateGeometry;
    Renderer::ExtensionScenePublicationTableView table;
    bool permitted = false;
};

enum class EffectGeometryProviderExecutionOutcome : std::uint8_t {
    Executed = 0,
    Reused = 1,
    Skipped = 2,
    Failed = 3,
};

// Whether, where and with which inputs a geometry-provider pass (the grass) may run this frame. A value
// rebuilt every frame from that frame's compiled graph.
class EffectGeometryProviderPlan {
public:
    bool Valid() const { return valid_; }
    Renderer::ExtensionStage Stage() const { return authorization_.Stage(); }
    // Only resources below 64 are representable; others are never required.
    bool Requires(EffectResource resource) const;
    bool ProducesExtensionGeometry() const { return produces_extension_geometry_; }
    bool ExportsExtensionGeometry() const { return exports_extension_geometry_; }
    const Renderer3ds::PicaGeometryProviderAuthorizationPlan& Authorization() const { return authorization_; }

    EffectGeometryProviderDecision ResolveInputs(const EffectGeometryProviderInputs& inputs) const;
    EffectGeometryProviderDecision ResolveInvocation(const EffectGeometryProviderInvocation& invocation) const;

private:
    friend EffectGeometryProviderPlan BuildEffectGeometryProviderPlan(const CompiledEffectGraph&, std::string_view);

    std::uint64_t required_resources_ = 0;
    Renderer3ds::PicaGeometryProviderAuthorizationPlan authorization_;
    bool produces_extension_geometry_ = false;
    bool exports_extension_geometry_ = false;
    bool valid_ = false;
};

// Invalid unless the named pass is a geometry provider that writes only the extension geometry, which the
// graph exports, and whose scene requirements form a valid authorisation plan.
EffectGeometryProviderPlan BuildEffectGeometryProviderPlan(const CompiledEffectGraph& graph, std::string_view pass);

// What the diagnostics report of a provider in one frame.
struct EffectGeometryProviderExecutionSummary {
    bool declared = false;
    Renderer::ExtensionStage stage = Renderer::ExtensionStage::LateGeometry;
    std::uint32_t sourceInspections = 0;
    std::uint32_t sourcesPublished = 0;
    std::uint32_t declaredBoundaryInvocations = 0;
    std::uint32_t fallbackInvocations = 0;
    std::uint32_t executed = 0;
    std::uint32_t reused = 0;
    std::uint32_t skipped = 0;
    std::uint32_t failed = 0;
    std::uint32_t inputUnavailable = 0;
    std::uint32_t scheduleRejected = 0;
};

// Counts what happened to the provider in a frame; reset from the frame's plan at frame start.
class EffectGeometryProviderExecutionLedger {
public:
    void Reset(const EffectGeometryProviderPlan& plan);
    void RecordSourceInspection(const EffectGeometryProviderDecision& decision, bool published);
    void RecordInvocation(EffectGeometryProviderInvocationKind kind, const EffectGeometryProviderDecision& decision,
                          EffectGeometryProviderExecutionOutcome outcome);
    EffectGeometryProviderExecutionSummary Summary() const { return summary_; }

private:
    EffectGeometryProviderExecutionSummary summary_;
};

}  // namespace Fast::Tavro
