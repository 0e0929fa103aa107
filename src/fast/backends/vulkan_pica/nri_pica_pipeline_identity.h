#pragma once

// The bridge's pipeline identity: its programs are named by interned SPIR-V instead of source identities,
// its vertex layout is rebuilt from the description, and the stencil reference (dynamic there) is left out.

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "fast/backends/vulkan_pica/nri_pica_pipeline_description.h"
#include "fast/backends/vulkan_pica/pica_pipeline_identity.h"

namespace Fast::Renderer3ds {

// No lock: used only on the thread that runs the bridge's pipeline operations. Every distinct SPIR-V
// sequence stays interned until the bridge is reset, so ids are never reused.
struct NriPicaPipelineIdentity {
    struct LayoutBinding {
        std::uint32_t binding = 0;
        std::uint32_t stride = 0;
        std::uint32_t input_rate = 0;  // 0 per vertex, 1 per instance
    };
    struct LayoutAttribute {
        std::uint32_t location = 0;
        std::uint32_t binding = 0;
        std::uint32_t format = 0;  // a Vulkan format
        std::uint32_t component_count = 0;  // always 0 here
        std::uint32_t offset = 0;
    };
    struct Layout {
        std::vector<LayoutBinding> bindings;
        std::vector<LayoutAttribute> attributes;
    };

    // Word by word as unsigned values, a proper prefix first; looks spans up without copying them.
    struct Less {
        using is_transparent = void;
        bool operator()(std::span<const std::uint32_t> left, std::span<const std::uint32_t> right) const;
    };

    // The identity of a complete description, built for dynamic rendering. Interns both programs, so it
    // throws std::invalid_argument "NRI pipeline requires SPIR-V" when either is empty.
    std::vector<std::uint8_t> Build(const NriPicaGraphicsPipelineDesc& desc);
    // 1, 2, 3, ... in order of first appearance.
    std::uint64_t Intern(std::span<const std::uint32_t> words);

    std::map<std::vector<std::uint32_t>, std::uint64_t, Less> programs;
};

}  // namespace Fast::Renderer3ds
