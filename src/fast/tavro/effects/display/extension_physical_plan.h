#pragma once

#include <cstdint>
#include <span>

#include "fast/tavro/effects/display/extension_resource_binding.h"
#include "fast/tavro/effects/portable/extension_resource_graph.h"
#include "fast/tavro/effects/portable/extension_resource_identity.h"

// Where the resources of a compiled extension graph live, and which transient images can share one
// physical image because their lifetimes do not overlap. Writes into caller storage; never throws.
namespace Fast::Renderer {

struct ExtensionPhysicalResourcePolicy {
    ExtensionResourceIdentity identity;
    std::uint8_t residency = 0;  // 0 semantic, 1 external image, 2 native attachment, 3 transient, 4 history
    std::uint64_t storage_space = 0;
    std::uint64_t storage_class = 0;
    std::uint32_t storage_version = 0;

    // A complete identity, a known residency and, for a transient image, a complete storage identity.
    bool Valid() const;
};

struct ExtensionPhysicalResource {
    ExtensionResourceIdentity identity;
    std::uint8_t residency = 0;
    std::uint64_t storage_space = 0;
    std::uint64_t storage_class = 0;
    std::uint32_t storage_version = 0;
    std::uint64_t first_pass = 0;
    std::uint64_t last_pass = 0;
    std::uint32_t read_count = 0;
    std::uint32_t write_count = 0;
    ExtensionResourceBinding binding;  // a copy when bound
    std::int32_t alias_slot = -1;
    bool bound = false;  // a binding of the kind the residency needs was found
};

// Members share storage identity, extent and format; their lifetimes follow one another strictly.
struct ExtensionPhysicalAliasSlot {
    std::uint64_t storage_space = 0;
    std::uint64_t storage_class = 0;
    std::uint32_t storage_version = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t format = 0;
    std::uint64_t first_pass = 0;
    std::uint64_t last_pass = 0;
    std::uint32_t count = 0;
};

struct CompiledExtensionPhysicalPlan {
    static constexpr std::uint8_t kOk = 0;
    static constexpr std::uint8_t kGraphInvalid = 1;
    static constexpr std::uint8_t kPolicyInvalid = 2;
    static constexpr std::uint8_t kBindingTableInvalid = 3;
    static constexpr std::uint8_t kOutputTooSmall = 4;

    std::uint8_t status = kGraphInvalid;
    std::uint64_t resource_count = 0;
    std::uint64_t alias_slot_count = 0;
    std::uint32_t declared_count = 0;
    std::uint32_t resolved_count = 0;
    std::uint32_t missing_count = 0;
    std::uint32_t semantic_count = 0;
    std::uint32_t external_image_count = 0;
    std::uint32_t native_attachment_count = 0;
    std::uint32_t transient_image_count = 0;
    std::uint32_t temporal_history_count = 0;
    std::uint32_t image_count = 0;  // distinct bound images
    std::uint32_t alias_eligible_count = 0;
    std::uint32_t alias_slot_total = 0;
    std::uint32_t alias_opportunity_count = 0;
    std::uint32_t peak_live_transient_count = 0;  // bound or not
};

// One policy per graph lifetime; both outputs must hold at least one entry per lifetime.
CompiledExtensionPhysicalPlan CompileExtensionPhysicalPlan(const CompiledExtensionResourceGraph& graph,
                                                           std::span<const ExtensionPhysicalResourcePolicy> policies,
                                                           ExtensionResourceBindingTableView bindings,
                                                           std::span<ExtensionPhysicalResource> resources,
                                                           std::span<ExtensionPhysicalAliasSlot> alias_slots);

}  // namespace Fast::Renderer
