/*
 * Turns a pipeline description into a byte identity. Build interns both SPIR-V programs, digests
 * each by content, copies the vertex layout into plain structs and passes everything to
 * BuildPicaPipelineIdentity. The ids that Intern returns do not enter the identity, so dropping
 * and re-interning a program leaves its bytes unchanged.
 */
#include "fast/backends/vulkan_pica/nri_pica_pipeline_identity.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace Fast::Renderer3ds {

bool NriPicaPipelineIdentity::Less::operator()(std::span<const std::uint32_t> left,
                                               std::span<const std::uint32_t> right) const {
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

std::uint64_t NriPicaPipelineIdentity::Intern(std::span<const std::uint32_t> words) {
    if (words.empty()) throw std::invalid_argument("NRI pipeline requires SPIR-V");
    // Advances on every non-empty call, hits included, so no two entries share a stamp and the
    // oldest one is unambiguous.
    ++intern_clock;
    const auto found = programs.find(words);
    if (found != programs.end()) {
        found->second.last_intern = intern_clock;
        return found->second.id;
    }
    // A limit of 0 acts as 1: the single entry is erased, the map is empty and the loop ends. If
    // the limit was lowered, several entries go in one call.
    while (!programs.empty() && programs.size() >= std::max<std::size_t>(program_limit, 1)) {
        // A linear scan over the map, reached only when a new sequence arrives at the limit.
        const auto oldest = std::min_element(programs.begin(), programs.end(), [](const auto& a, const auto& b) {
            return a.second.last_intern < b.second.last_intern;
        });
        programs.erase(oldest);
        ++evictions;
    }
    const std::uint64_t id = next_id++;
    programs.emplace(std::vector<std::uint32_t>(words.begin(), words.end()), Program{id, intern_clock});
    return id;
}

Tavro::PicaAotShaderSourceIdentity NriPicaPipelineIdentity::ContentIdentity(std::span<const std::uint32_t> words) {
    std::uint64_t fnv = 0xCBF29CE484222325ull;
    // Mixing in the word count gives sequences of different lengths different starting values.
    std::uint64_t mix = 0x9E3779B97F4A7C15ull ^ words.size();
    for (const std::uint32_t word : words) {
        // Low byte first whatever the host's byte order: 0x07230203 feeds 03, 02, 23, 07.
        for (int i = 0; i < 4; ++i) {
            fnv ^= (word >> (8 * i)) & 0xFFu;
            fnv *= 0x100000001B3ull;
        }
        mix = std::rotl(mix ^ word, 27) * 0xC2B2AE3D27D4EB4Full;
    }
    // Final avalanche, so that high bits also affect the low ones.
    mix ^= mix >> 33;
    mix *= 0xFF51AFD7ED558CCDull;
    mix ^= mix >> 33;
    return {fnv, mix, static_cast<std::uint64_t>(words.size()) * 4};
}

std::vector<std::uint8_t> NriPicaPipelineIdentity::Build(const NriPicaGraphicsPipelineDesc& desc) {
    Layout layout;
    layout.bindings.reserve(desc.bindings.size());
    for (const VkVertexInputBindingDescription& binding : desc.bindings) {
        layout.bindings.push_back({binding.binding, binding.stride, static_cast<std::uint32_t>(binding.inputRate)});
    }
    layout.attributes.reserve(desc.attributes.size());
    for (const VkVertexInputAttributeDescription& attribute : desc.attributes) {
        layout.attributes.push_back(
            {attribute.location, attribute.binding, static_cast<std::uint32_t>(attribute.format), 0, attribute.offset});
    }

    PicaPipelineProgramIdentity programIdentity;
    // Called for the empty check and the usage stamp; the returned id is dropped.
    Intern(desc.vertex_spirv);
    Intern(desc.fragment_spirv);
    programIdentity.vertex_source = ContentIdentity(desc.vertex_spirv);
    programIdentity.fragment_source = ContentIdentity(desc.fragment_spirv);

    // Set dynamically by the bridge, so pipelines differing only there are shared.
    NriPicaGraphicsPipelineDesc state = desc;
    state.stencil_front.reference = 0;
    state.stencil_back.reference = 0;
    return BuildPicaPipelineIdentity(programIdentity, layout, state, true);
}

}  // namespace Fast::Renderer3ds
