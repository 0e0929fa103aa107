#include "fast/backends/vulkan_pica/nri_pica_pipeline_identity.h"

#include <algorithm>
#include <stdexcept>

namespace Fast::Renderer3ds {

namespace {

Tavro::PicaAotShaderSourceIdentity InternedProgram(std::uint64_t id, std::size_t wordCount) {
    return {id, 0, static_cast<std::uint64_t>(wordCount) * 4};
}

}  // namespace

bool NriPicaPipelineIdentity::Less::operator()(std::span<const std::uint32_t> left,
                                               std::span<const std::uint32_t> right) const {
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

std::uint64_t NriPicaPipelineIdentity::Intern(std::span<const std::uint32_t> words) {
    if (words.empty()) throw std::invalid_argument("NRI pipeline requires SPIR-V");
    ++intern_clock;
    const auto found = programs.find(words);
    if (found != programs.end()) {
        found->second.last_intern = intern_clock;
        return found->second.id;
    }
    while (!programs.empty() && programs.size() >= std::max<std::size_t>(program_limit, 1)) {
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
    programIdentity.vertex_source = InternedProgram(Intern(desc.vertex_spirv), desc.vertex_spirv.size());
    programIdentity.fragment_source = InternedProgram(Intern(desc.fragment_spirv), desc.fragment_spirv.size());

    // Set dynamically by the bridge, so pipelines differing only there are shared.
    NriPicaGraphicsPipelineDesc state = desc;
    state.stencil_front.reference = 0;
    state.stencil_back.reference = 0;
    return BuildPicaPipelineIdentity(programIdentity, layout, state, true);
}

}  // namespace Fast::Renderer3ds
