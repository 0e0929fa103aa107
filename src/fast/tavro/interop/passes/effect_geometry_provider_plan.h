#pragma once

#include <cstdint>
#include <string_view>

#include "fast/tavro/effects/graph/compiled_effect_graph.h"
#include "fast/tavro/effects/portable/extension_stage.h"
#include "fast/tavro/effects/scene/extension_scene_capability.h"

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

// Whether, where and with which inputs a geometry-provider pass (the grass) may run this frame.
// Providers are not planned in this version: every plan is invalid and no input ever resolves.
class EffectGeometryProviderPlan {
public:
    bool Valid() const { return false; }
    EffectGeometryProviderDecision ResolveInputs(const EffectGeometryProviderInputs& /*inputs*/) const {
        return EffectGeometryProviderDecision::NotDeclared;
    }
};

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

// Counts what happened to the provider in a frame. Nothing is counted in this version, so the
// summary stays empty.
class EffectGeometryProviderExecutionLedger {
public:
    void Reset(const EffectGeometryProviderPlan& /*plan*/) {}
    void RecordSourceInspection(const EffectGeometryProviderDecision& /*decision*/, bool /*published*/) {}
    EffectGeometryProviderExecutionSummary Summary() const { return {}; }
};

}  // namespace Fast::Tavro
