#pragma once

// The bridge's pipeline identity: its programs are named by interned SPIR-V instead of source identities,
// its vertex layout is rebuilt from the description, and the stencil reference (dynamic there) is left out.

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "fast/backends/vulkan_pica/nri_pica_pipeline_description.h"
#include "fast/backends/vulkan_pica/pica_pipeline_identity.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_source_identity.h"

namespace Fast::Renderer3ds {

// No lock: used only on the thread that runs the bridge's pipeline operations. Programs are named by
// their content (two 64-bit digests of the SPIR-V words and its size), so a program seen again always
// names the same pipeline. The interner only keeps count of the distinct sequences seen lately: at most
// `program_limit` stay interned; past it the one interned least recently goes.
struct NriPicaPipelineIdentity {
    // 4,096 sequences: far above the programs one title keeps in use, small beside their pipelines.
    static constexpr std::size_t kDefaultProgramLimit = 4096;
    struct Program {
        std::uint64_t id = 0;
        std::uint64_t last_intern = 0;  // the intern clock's value at its last Intern
    };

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
    // 1, 2, 3, ... in order of first appearance (a sequence seen again after it was dropped takes the next).
    std::uint64_t Intern(std::span<const std::uint32_t> words);
    // The name a pipeline identity gives the program: FNV-1a 64 over the little-endian bytes, a
    // word-wise multiply-rotate digest, and the size in bytes.
    static Tavro::PicaAotShaderSourceIdentity ContentIdentity(std::span<const std::uint32_t> words);

    std::map<std::vector<std::uint32_t>, Program, Less> programs;
    std::size_t program_limit = kDefaultProgramLimit;  // below 1 counts as 1
    std::uint64_t next_id = 1;
    std::uint64_t intern_clock = 0;
    std::uint64_t evictions = 0;  // sequences dropped past the limit
};

}  // namespace Fast::Renderer3ds
