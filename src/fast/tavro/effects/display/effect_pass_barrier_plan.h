#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "fast/tavro/effects/graph/compiled_effect_graph.h"
#include "fast/tavro/effects/graph/effect_resource.h"
#include "fast/tavro/effects/portable/extension_pass_schedule.h"
#include "fast/tavro/interop/resource_state.h"

// What one pass of a compiled effect graph writes, in which state, and the state it leaves each image
// in; and the count of transitions an execution planned and really emitted. Fixed-size, no allocation.
namespace Fast::Tavro {

struct EffectPassOutputBarrier {
    EffectResource resource = EffectResource::None;
    ResourceAccess write_state = ResourceAccess::Undefined;  // Undefined: not managed by the pass
    ResourceAccess final_state = ResourceAccess::Undefined;
    bool read_later = false;  // a later pass reads it first, or the graph exports it
    ResourceAccess intermediate_state = ResourceAccess::Undefined;  // Undefined: none

    bool operator==(const EffectPassOutputBarrier&) const = default;
};

// The state a pass writes the resource in; Undefined for the resources no pass transitions.
ResourceAccess EffectResourceWriteState(EffectResource resource);

class EffectPassBarrierExecution {
public:
    EffectPassBarrierExecution() = default;
    explicit EffectPassBarrierExecution(std::uint32_t planned_graph_transitions)
        : planned_graph_transitions_(planned_graph_transitions) {}

    // Count only transitions that change the state.
    void RecordGraphTransition(const ResourceTransition& transition);
    bool RecordPrivateTransition(const ResourceTransition& transition);

    std::uint32_t PlannedGraphTransitionCount() const { return planned_graph_transitions_; }
    std::uint32_t EmittedGraphTransitionCount() const { return emitted_graph_transitions_; }
    std::uint32_t PlannedPrivateTransitionCount() const { return planned_private_transitions_; }
    std::uint32_t EmittedPrivateTransitionCount() const { return emitted_private_transitions_; }
    // 0 when more were emitted than planned.
    std::uint32_t ElidedGraphTransitionCount() const;
    std::uint32_t ElidedPrivateTransitionCount() const;

private:
    std::uint32_t planned_graph_transitions_ = 0;
    std::uint32_t emitted_graph_transitions_ = 0;
    std::uint32_t planned_private_transitions_ = 0;
    std::uint32_t emitted_private_transitions_ = 0;
};

struct EffectPassBarrierPlan {
    std::array<EffectPassOutputBarrier, kEffectResourceCount> outputs{};
    std::uint64_t output_count = 0;
    std::uint32_t managed_output_count = 0;
    std::uint32_t shader_readable_output_count = 0;
    std::uint32_t write_only_output_count = 0;
    std::uint32_t transitions_per_execution = 0;
    bool valid = false;

    // The first output of the resource, or null.
    const EffectPassOutputBarrier* Find(EffectResource resource) const;
    // i must be below OutputCount().
    const EffectPassOutputBarrier& OutputAt(std::uint64_t i) const { return outputs[i]; }
    std::uint64_t OutputCount() const { return output_count; }
    std::uint32_t ManagedOutputCount() const { return managed_output_count; }
    std::uint32_t ShaderReadableOutputCount() const { return shader_readable_output_count; }
    std::uint32_t WriteOnlyOutputCount() const { return write_only_output_count; }
    bool Valid() const { return valid; }

    EffectPassBarrierExecution BeginExecution(std::uint32_t executions) const;
    // Plans the transitions of one managed output only; none for a resource the pass does not write.
    EffectPassBarrierExecution BeginOutputExecution(EffectResource resource, std::uint32_t executions) const;
};

// An invalid plan for a graph with an error or without a pass of that name.
EffectPassBarrierPlan BuildEffectPassBarrierPlan(const CompiledEffectGraph& graph, std::string_view pass_name);

// The schedule plan of a compiled pass of that name and kind; an invalid plan otherwise.
Renderer::ExtensionPassSchedulePlan BuildPicaEffectPassSchedulePlan(const CompiledEffectGraph& graph,
                                                                    std::string_view pass_name,
                                                                    Renderer::ExtensionContractKind kind);

}  // namespace Fast::Tavro
