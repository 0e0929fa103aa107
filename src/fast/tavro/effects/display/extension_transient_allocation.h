#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "fast/tavro/effects/portable/extension_resource_graph.h"
#include "fast/tavro/effects/portable/extension_resource_identity.h"

// Physical images for the transient resources of a compiled extension graph: resources whose
// lifetimes follow one another and whose images agree share one slot.
namespace Fast::Renderer {

struct ExtensionTransientImageRequirement {
    ExtensionResourceIdentity identity;
    std::uint8_t residency = 0;  // only 3 (transient image) is allocated
    std::uint64_t storage_space = 0;
    std::uint64_t storage_class = 0;
    std::uint32_t storage_version = 0;
    std::uint32_t format = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mip_levels = 0;
    std::uint32_t layers = 0;
    std::uint32_t samples = 0;
    std::uint32_t usage = 0;
};

inline constexpr std::uint32_t kExtensionTransientUnassignedSlot = 0xFFFFFFFFu;

struct ExtensionTransientAllocationResource {
    ExtensionTransientImageRequirement requirement;
    std::uint64_t first_pass = 0;
    std::uint64_t last_pass = 0;
    std::uint32_t slot = kExtensionTransientUnassignedSlot;
};

struct ExtensionTransientAllocationSlot {
    std::uint64_t storage_space = 0;
    std::uint64_t storage_class = 0;
    std::uint32_t storage_version = 0;
    std::uint32_t format = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mip_levels = 0;
    std::uint32_t layers = 0;
    std::uint32_t samples = 0;
    std::uint32_t usage = 0;  // the union of the members'
    std::uint64_t first_pass = 0;
    std::uint64_t last_pass = 0;
    std::vector<ExtensionResourceIdentity> members;  // in assignment order
};

struct CompiledExtensionTransientAllocation {
    std::vector<ExtensionTransientAllocationResource> resources;  // accepted, in requirement order
    std::vector<ExtensionTransientAllocationSlot> slots;           // in creation order
    std::vector<ExtensionResourceIdentity> unscheduled;           // valid, but the graph never writes them
    std::vector<ExtensionResourceIdentity> rejected;              // invalid or repeated, identity complete
    std::uint32_t requirement_count = 0;                          // saturating
    std::uint32_t resource_count = 0;
    std::uint32_t slot_count = 0;
    std::uint32_t alias_opportunity_count = 0;
    std::uint32_t unscheduled_count = 0;
    std::uint32_t rejected_count = 0;
    std::uint32_t peak_live_resource_count = 0;
};

// Never throws on content; invalid input shows in the counters.
CompiledExtensionTransientAllocation CompileExtensionTransientAllocation(
    const CompiledExtensionResourceGraph& graph, std::span<const ExtensionTransientImageRequirement> requirements);

}  // namespace Fast::Renderer
