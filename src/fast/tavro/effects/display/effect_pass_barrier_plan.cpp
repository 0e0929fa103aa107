#include "fast/tavro/effects/display/effect_pass_barrier_plan.h"

#include <limits>

namespace Fast::Tavro {
namespace {

using R = EffectResource;
using A = ResourceAccess;

std::uint32_t Saturated(std::uint64_t value) {
    constexpr std::uint64_t max = std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(value > max ? max : value);
}

// The shadow map pair moves through a second state between writing and being sampled.
ResourceAccess IntermediateState(EffectResource resource) {
    switch (resource) {
    case R::DirectionalShadowMapOutput:
        return A::DepthStencilAttachment;
    case R::DirectionalShadowHistory:
        return A::CopySource;
    default:
        return A::Undefined;
    }
}

bool ReadLater(const CompiledEffectGraph& graph, std::size_t writer, EffectResource resource) {
    for (std::size_t p = writer + 1; p < graph.passes.size(); ++p) {
        for (const auto& use : graph.passes[p].uses) {
            if (use.resource == resource) {
                return EffectAccessReads(use.access);
            }
        }
    }
    return graph.ExportsResource(resource);
}

}  // namespace

ResourceAccess EffectResourceWriteState(EffectResource resource) {
    switch (resource) {
    case R::SceneFrame:
    case R::SceneView:
    case R::ExtensionGeometry:
    case R::ReservedPresentationResource:
    case R::ShadowCasterScene:
    case R::None:
        return A::Undefined;
    case R::NormalGuide:
    case R::MaterialGuide:
    case R::RigidMotionGuide:
    case R::AmbientGuide:
    case R::PresentationTarget:
    case R::FogGuide:
    case R::GeometryGuide:
    case R::SceneCompositionOutput:
    case R::DiffuseAlbedoGuide:
        return A::ColorAttachment;
    case R::SceneDepth:
    case R::ReservedNativeImage:
    case R::DirectionalShadowHistory:
    case R::PointShadowMapOutput:
        return A::DepthStencilAttachment;
    case R::DirectionalShadowMapOutput:
        return A::CopyDestination;
    default:
        return static_cast<std::uint8_t>(resource) < kEffectResourceCount ? A::ComputeStorage : A::Undefined;
    }
}

void EffectPassBarrierExecution::RecordGraphTransition(const ResourceTransition& transition) {
    if (transition.Needed()) {
        ++emitted_graph_transitions_;
    }
}

bool EffectPassBarrierExecution::RecordPrivateTransition(const ResourceTransition& transition) {
    ++planned_private_transitions_;
    if (!transition.Needed()) {
        return false;
    }
    ++emitted_private_transitions_;
    return true;
}

std::uint32_t EffectPassBarrierExecution::ElidedGraphTransitionCount() const {
    return emitted_graph_transitions_ < planned_graph_transitions_
               ? planned_graph_transitions_ - emitted_graph_transitions_
               : 0;
}

std::uint32_t EffectPassBarrierExecution::ElidedPrivateTransitionCount() const {
    return emitted_private_transitions_ < planned_private_transitions_
               ? planned_private_transitions_ - emitted_private_transitions_
               : 0;
}

const EffectPassOutputBarrier* EffectPassBarrierPlan::Find(EffectResource resource) const {
    for (std::uint64_t i = 0; i < output_count; ++i) {
        if (outputs[i].resource == resource) {
            return &outputs[i];
        }
    }
    return nullptr;
}

EffectPassBarrierExecution EffectPassBarrierPlan::BeginExecution(std::uint32_t executions) const {
    if (!valid) {
        return {};
    }
    return EffectPassBarrierExecution(Saturated(std::uint64_t{executions} * transitions_per_execution));
}

EffectPassBarrierExecution EffectPassBarrierPlan::BeginOutputExecution(EffectResource resource,
                                                                       std::uint32_t executions) const {
    const auto* output = valid ? Find(resource) : nullptr;
    if (output == nullptr || output->resource == R::None || output->write_state == A::Undefined) {
        return {};
    }
    const std::uint64_t per_execution = output->intermediate_state != A::Undefined ? 3 : 2;
    return EffectPassBarrierExecution(Saturated(std::uint64_t{executions} * per_execution));
}

EffectPassBarrierPlan BuildEffectPassBarrierPlan(const CompiledEffectGraph& graph, std::string_view pass_name) {
    EffectPassBarrierPlan plan;
    if (!graph.error.empty()) {
        return plan;
    }
    std::size_t index = 0;
    while (index < graph.passes.size() && graph.passes[index].name != pass_name) {
        ++index;
    }
    if (index == graph.passes.size()) {
        return plan;
    }
    for (const auto& use : graph.passes[index].uses) {
        if (plan.output_count == plan.outputs.size()) {
            break;
        }
        if (!EffectAccessWrites(use.access)) {
            continue;
        }
        EffectPassOutputBarrier& output = plan.outputs[plan.output_count++];
        output.resource = use.resource;
        output.write_state = EffectResourceWriteState(use.resource);
        output.read_later = ReadLater(graph, index, use.resource);
        if (use.resource == R::PresentationTarget) {
            output.final_state = A::Present;
        } else if (use.resource == R::SceneCompositionOutput || use.resource == R::DirectionalShadowHistory ||
                   output.read_later) {
            output.final_state = A::ShaderRead;
        } else {
            output.final_state = output.write_state;
        }
        output.intermediate_state = IntermediateState(use.resource);
        if (output.write_state == A::Undefined) {
            continue;
        }
        ++plan.managed_output_count;
        if (output.final_state == A::ShaderRead) {
            ++plan.shader_readable_output_count;
        } else if (output.final_state == output.write_state) {
            ++plan.write_only_output_count;
        }
        plan.transitions_per_execution += output.intermediate_state != A::Undefined ? 3 : 2;
    }
    plan.valid = true;
    return plan;
}

Renderer::ExtensionPassSchedulePlan BuildPicaEffectPassSchedulePlan(const CompiledEffectGraph& graph,
                                                                    std::string_view pass_name,
                                                                    Renderer::ExtensionContractKind kind) {
    const auto* pass = graph.error.empty() ? graph.FindPass(pass_name) : nullptr;
    if (pass == nullptr || pass->kind != kind) {
        return {};
    }
    return Renderer::BuildExtensionPassSchedulePlan(Renderer::StableExtensionPassId(pass->name), pass->stage,
                                                    pass->fallback_stage);
}

}  // namespace Fast::Tavro
