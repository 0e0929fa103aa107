/*
 * Decides whether a compiled effect graph's geometry-provider pass may run, and counts what came
 * of each attempt. BuildEffectGeometryProviderPlan reads the pass's declared resource uses, turns
 * its scene reads into capability requirements and wraps those in an authorization plan.
 * ResolveInputs and ResolveInvocation query that authorization plan and translate its answer into
 * an EffectGeometryProviderDecision. The ledger sorts those decisions into counters by their
 * numeric value, and must be Reset from the frame's plan before recording, because Reset clears
 * every counter.
 */
#include "fast/tavro/interop/passes/effect_geometry_provider_plan.h"

#include <array>

#include "fast/tavro/effects/scene/pica_scene_capability.h"

namespace Fast::Tavro {

namespace {

using Renderer::ExtensionSceneCapabilityRequirement;
using Renderer::ExtensionSceneCapabilityResolution;
using Renderer::ExtensionSceneCapabilityStatus;
using Renderer3ds::PicaGeometryProviderAuthorization;
using Renderer3ds::PicaGeometryProviderDecision;

constexpr std::uint8_t kExtensionGeometry = static_cast<std::uint8_t>(EffectResource::ExtensionGeometry);

// Reached only when the authorization plan answers CapabilitiesUnresolved, to turn the detailed
// resolution into one of the input failures. A missing resolved draw stream has its own decision,
// so callers can tell it from the lack of another capability.
EffectGeometryProviderDecision CapabilityFailure(const ExtensionSceneCapabilityResolution& resolution) {
    switch (resolution.status) {
        case ExtensionSceneCapabilityStatus::MissingCapability:
            return resolution.capability ==
                           Renderer3ds::PicaSceneCapabilityIdentity(Renderer3ds::PicaSceneCapability::ResolvedDrawStream)
                       ? EffectGeometryProviderDecision::PrimaryCapabilityMissing
                       : EffectGeometryProviderDecision::CapabilityMissing;
        case ExtensionSceneCapabilityStatus::InvalidTable:
            return EffectGeometryProviderDecision::PublicationInvalid;
        case ExtensionSceneCapabilityStatus::InvalidRequirement:
        case ExtensionSceneCapabilityStatus::VersionRejected:
        case ExtensionSceneCapabilityStatus::Resolved:  // resolved short of the requirement count
            break;
    }
    return EffectGeometryProviderDecision::CapabilityMismatch;
}

// The range follows the enumerator values, from PrimaryCapabilityMissing (4) to
// InvocationNotPermitted (8). Renumbering the enum or inserting a value would move decisions
// between the ledger's counters without a compile error.
bool IsInputFailure(EffectGeometryProviderDecision decision) {
    const auto value = static_cast<std::uint8_t>(decision);
    return value >= 4 && value <= 8;
}

// Covers NotDeclared (1) to FallbackRejected (3). Authorized is 0 and falls in neither range, so
// it never counts as a refusal.
bool IsScheduleRejection(EffectGeometryProviderDecision decision) {
    const auto value = static_cast<std::uint8_t>(decision);
    return value >= 1 && value <= 3;
}

}  // namespace

bool EffectGeometryProviderPlan::Requires(EffectResource resource) const {
    const auto bit = static_cast<std::uint32_t>(resource);
    // The bound is tested first because shifting a 64-bit value by 64 or more is undefined
    // behaviour.
    return bit < 64 && (required_resources_ & (std::uint64_t{1} << bit)) != 0;
}

EffectGeometryProviderDecision EffectGeometryProviderPlan::ResolveInputs(const EffectGeometryProviderInputs& inputs) const {
    if (!valid_) return EffectGeometryProviderDecision::NotDeclared;
    const PicaGeometryProviderAuthorization result = authorization_.ResolveInputs(inputs);
    switch (result.decision) {
        case PicaGeometryProviderDecision::Authorized:
            return EffectGeometryProviderDecision::Authorized;
        case PicaGeometryProviderDecision::StageMismatch:
            return EffectGeometryProviderDecision::StageMismatch;
        case PicaGeometryProviderDecision::PlanInvalid:
            return EffectGeometryProviderDecision::NotDeclared;
        case PicaGeometryProviderDecision::NotSceneTarget:
            return EffectGeometryProviderDecision::InvocationNotPermitted;
        case PicaGeometryProviderDecision::CapabilitiesUnresolved:
            break;
    }
    return CapabilityFailure(result.resolution);
}

EffectGeometryProviderDecision EffectGeometryProviderPlan::ResolveInvocation(
    const EffectGeometryProviderInvocation& invocation) const {
    const PicaGeometryProviderAuthorization result =
        authorization_.ResolveInvocation(invocation.table, invocation.stage, invocation.permitted);
    switch (result.decision) {
        case PicaGeometryProviderDecision::PlanInvalid:
            return EffectGeometryProviderDecision::NotDeclared;
        case PicaGeometryProviderDecision::StageMismatch:
            return EffectGeometryProviderDecision::StageMismatch;
        case PicaGeometryProviderDecision::Authorized:
        // The invocation kind is not passed to the authorization plan, so it is judged here. The
        // fallback rule comes before the permission result: an unpermitted fallback of a provider
        // declared at another stage reports FallbackRejected, a schedule rejection, and not
        // InvocationNotPermitted, an input failure.
        case PicaGeometryProviderDecision::NotSceneTarget:
            // A fallback run is only for a provider declared at the late-geometry boundary.
            if (invocation.kind == EffectGeometryProviderInvocationKind::Fallback &&
                authorization_.Stage() != Renderer::ExtensionStage::LateGeometry) {
                return EffectGeometryProviderDecision::FallbackRejected;
            }
            return result.decision == PicaGeometryProviderDecision::Authorized
                       ? EffectGeometryProviderDecision::Authorized
                       : EffectGeometryProviderDecision::InvocationNotPermitted;
        case PicaGeometryProviderDecision::CapabilitiesUnresolved:
            break;
    }
    return CapabilityFailure(result.resolution);
}

EffectGeometryProviderPlan BuildEffectGeometryProviderPlan(const CompiledEffectGraph& graph, std::string_view name) {
    EffectGeometryProviderPlan plan;
    // Each early return hands back a plan whose valid_ is still false, so a graph error, an
    // unknown name or a pass of another kind needs no separate error path.
    if (!graph.error.empty()) return plan;
    const CompiledEffectPass* pass = graph.FindPass(name);
    if (pass == nullptr || pass->kind != Renderer::ExtensionContractKind::GeometryProvider) return plan;

    bool illegal = false;
    for (const EffectResourceUse& use : pass->uses) {
        const auto resource = static_cast<std::uint8_t>(use.resource);
        // ReadWrite counts on both sides: such a use of the extension geometry sets its required
        // bit and also marks it as produced.
        const bool writes = use.access == EffectResourceAccess::Write || use.access == EffectResourceAccess::ReadWrite;
        const bool reads = use.access == EffectResourceAccess::Read || use.access == EffectResourceAccess::ReadWrite;
        // An illegal write is only remembered, so the loop still gathers the remaining reads and
        // the plan's queries describe the whole pass even when it ends up invalid.
        if (writes && resource != kExtensionGeometry) illegal = true;
        if (reads && resource < 64) plan.required_resources_ |= std::uint64_t{1} << resource;
        if (writes && resource == kExtensionGeometry) plan.produces_extension_geometry_ = true;
    }
    plan.exports_extension_geometry_ = graph.ExportsResource(EffectResource::ExtensionGeometry);

    const std::array<ExtensionSceneCapabilityRequirement, 3> scene = Renderer3ds::BuildPicaGeometryProviderSceneRequirements();
    // Requirements are packed from the front so that the first count entries can be passed on.
    // Reading only SceneFrame gives one entry, only SceneView gives two, both give three, and
    // neither gives an empty span.
    std::array<ExtensionSceneCapabilityRequirement, 3> requirements{};
    std::size_t count = 0;
    if (plan.Requires(EffectResource::SceneFrame)) requirements[count++] = scene[0];
    if (plan.Requires(EffectResource::SceneView)) {
        requirements[count++] = scene[1];
        requirements[count++] = scene[2];
    }

    // Tested after the resource bits and flags are filled in, so a rejected plan still reports
    // what the pass requires, produces and exports.
    if (illegal || !plan.produces_extension_geometry_ || !plan.exports_extension_geometry_) return plan;
    plan.authorization_ =
        Renderer3ds::BuildPicaGeometryProviderAuthorizationPlan(pass->stage, std::span(requirements).first(count));
    plan.valid_ = plan.authorization_.Valid();
    return plan;
}

void EffectGeometryProviderExecutionLedger::Reset(const EffectGeometryProviderPlan& plan) {
    summary_ = {};
    summary_.declared = plan.Valid();
    summary_.stage = plan.Stage();
}

void EffectGeometryProviderExecutionLedger::RecordSourceInspection(const EffectGeometryProviderDecision& decision,
                                                                   bool published) {
    // Counted whatever the decision. An authorized inspection that published nothing therefore
    // raises this counter alone.
    ++summary_.sourceInspections;
    if (decision == EffectGeometryProviderDecision::Authorized) {
        if (published) ++summary_.sourcesPublished;
    } else if (IsInputFailure(decision)) {
        ++summary_.inputUnavailable;
    } else if (IsScheduleRejection(decision)) {
        ++summary_.scheduleRejected;
    }
}

void EffectGeometryProviderExecutionLedger::RecordInvocation(EffectGeometryProviderInvocationKind kind,
                                                             const EffectGeometryProviderDecision& decision,
                                                             EffectGeometryProviderExecutionOutcome outcome) {
    if (kind == EffectGeometryProviderInvocationKind::Fallback) {
        ++summary_.fallbackInvocations;
    } else {
        ++summary_.declaredBoundaryInvocations;
    }
    // The outcome is ignored unless the decision is Authorized. A refusal counts under its reason
    // and also as skipped: StageMismatch (2) raises both scheduleRejected and skipped. Each
    // attempt thus lands in one of executed, reused, skipped or failed, and those four add up to
    // the two invocation counters.
    if (decision != EffectGeometryProviderDecision::Authorized) {
        if (IsInputFailure(decision)) {
            ++summary_.inputUnavailable;
        } else if (IsScheduleRejection(decision)) {
            ++summary_.scheduleRejected;
        }
        ++summary_.skipped;
        return;
    }
    switch (outcome) {
        case EffectGeometryProviderExecutionOutcome::Executed: ++summary_.executed; break;
        case EffectGeometryProviderExecutionOutcome::Reused: ++summary_.reused; break;
        case EffectGeometryProviderExecutionOutcome::Skipped: ++summary_.skipped; break;
        case EffectGeometryProviderExecutionOutcome::Failed: ++summary_.failed; break;
    }
}

}  // namespace Fast::Tavro
