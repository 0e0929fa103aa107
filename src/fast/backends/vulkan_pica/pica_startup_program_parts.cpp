/*
 * Chooses which vertex and fragment programs to pair for start-up preparation and describes the
 * pipeline for a pair. Pairing rests on SPIR-V scans: the locations a vertex program writes and a
 * fragment program reads become 64-bit masks, and a pair is allowed when the outputs cover the
 * inputs. The resulting list starts with base parts that cover vertex programs, followed by the
 * uber family and then the native one. The worker count and the pipeline description are separate
 * steps that share no state with the pairing.
 */
#include "fast/backends/vulkan_pica/pica_startup_program_parts.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <utility>

namespace Fast::Renderer3ds {
namespace {

constexpr std::size_t kSpirvHeaderWords = 5;
constexpr std::uint32_t kOpCapability = 17;
constexpr std::uint32_t kOpVariable = 59;
constexpr std::uint32_t kOpDecorate = 71;
constexpr std::uint32_t kDecorationLocation = 30;
constexpr std::uint32_t kCapabilityGeometry = 2;
constexpr std::uint32_t kStorageInput = 1;
constexpr std::uint32_t kStorageOutput = 3;

std::span<const std::uint32_t> Words(const PicaVertexArtifact& artifact) {
    if (artifact.spirv_words == nullptr) {
        return {};
    }
    return {artifact.spirv_words, static_cast<std::size_t>(artifact.spirv_word_count)};
}

bool Eligible(const PicaFragmentArtifact& fragment, const PicaStartupProgramDevice& device) {
    return fragment.renderInterfaceForm && (device.geometry_shaders || !SpirvDeclaresGeometryCapability(fragment.spirv));
}

// Interface locations of each vertex program, computed once: the tables are walked many times.
struct VertexOutputs {
    std::span<const std::uint32_t> words;
    std::uint64_t outputs = 0;
};

// Each input location needs a matching output: inputs 0b101 fit outputs 0b111, but against 0b011
// bit 2 is left over and the pair is refused. A fragment program without inputs fits any vertex
// program.
bool Suits(const VertexOutputs& vertex, std::uint64_t fragment_inputs) {
    return (fragment_inputs & ~vertex.outputs) == 0;
}

}  // namespace

std::uint64_t SpirvInterfaceLocations(std::span<const std::uint32_t> words, std::uint32_t storage_class) {
    if (words.size() < 6) {
        return 0;
    }
    // SPIR-V places decorations before the variables they target, so both are gathered first and
    // matched after the walk.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> locations;  // (target, location)
    std::set<std::uint32_t> variables;
    std::size_t at = kSpirvHeaderWords;
    while (at < words.size()) {
        // The first word of an instruction holds its length in words above its opcode: 0x00040047
        // is four words of opcode 71, OpDecorate.
        const std::uint32_t count = words[at] >> 16;
        const std::uint32_t opcode = words[at] & 0xFFFFu;
        // A zero length would loop forever and an overlong one would read past the end, so the
        // walk stops and keeps what it has found.
        if (count == 0 || count > words.size() - at) {
            break;
        }
        if (opcode == kOpDecorate && count >= 4 && words[at + 2] == kDecorationLocation) {
            locations.emplace_back(words[at + 1], words[at + 3]);
        } else if (opcode == kOpVariable && count >= 4 && words[at + 3] == storage_class) {
            variables.insert(words[at + 2]);
        }
        at += count;
    }
    std::uint64_t mask = 0;
    for (const auto& [target, location] : locations) {
        // Locations from 64 up do not fit the mask, and shifting by them would be undefined.
        // Variables at locations 0 and 2 give 0b101.
        if (location < 64 && variables.contains(target)) {
            mask |= std::uint64_t{1} << location;
        }
    }
    return mask;
}

bool SpirvDeclaresGeometryCapability(std::span<const std::uint32_t> words) {
    // Five header words plus a two-word OpCapability need at least seven words.
    if (words.size() <= 6) {
        return false;
    }
    std::size_t at = kSpirvHeaderWords;
    while (at < words.size()) {
        const std::uint32_t count = words[at] >> 16;
        // Capabilities open a SPIR-V module, so the first other instruction ends the search.
        if ((words[at] & 0xFFFFu) != kOpCapability || count < 2 || count > words.size() - at) {
            return false;
        }
        if (words[at + 1] == kCapabilityGeometry) {
            return true;
        }
        at += count;
    }
    return false;
}

std::vector<PicaStartupProgramPart> PicaStartupProgramParts(std::span<const PicaVertexArtifact> vertex_artifacts,
                                                            std::span<const PicaFragmentArtifact> uber_fragments,
                                                            std::span<const PicaFragmentArtifact> native_fragments,
                                                            const PicaStartupProgramDevice& device) {
    if (vertex_artifacts.empty()) {
        throw std::runtime_error("native program preparation has no vertex family");
    }
    if (native_fragments.empty()) {
        throw std::runtime_error("native program preparation has no fragment family");
    }
    std::vector<VertexOutputs> vertices;
    vertices.reserve(vertex_artifacts.size());
    for (const PicaVertexArtifact& artifact : vertex_artifacts) {
        vertices.push_back({Words(artifact), SpirvInterfaceLocations(Words(artifact), kStorageOutput)});
    }

    bool first_vertex_covered = false;
    const auto family_parts = [&](std::span<const PicaFragmentArtifact> family) {
        std::vector<PicaStartupProgramPart> parts;
        for (const PicaFragmentArtifact& fragment : family) {
            if (!Eligible(fragment, device)) {
                continue;
            }
            const std::uint64_t inputs = SpirvInterfaceLocations(fragment.spirv, kStorageInput);
            // The first match wins, so a fragment program is paired with one vertex program even
            // if several suit; one without a match is left out.
            const auto vertex = std::find_if(vertices.begin(), vertices.end(),
                                             [&](const VertexOutputs& v) { return Suits(v, inputs); });
            if (vertex == vertices.end()) {
                continue;
            }
            parts.push_back({vertex->words, fragment.spirv, false});
            // With multisampling each pair also gets an alpha-to-coverage pipeline: two parts at 4
            // samples, one at 1 sample.
            if (device.sample_count != 1) {
                parts.push_back({vertex->words, fragment.spirv, true});
            }
            // Either family can set this, so both must be built before the loop that reads it.
            if (vertex == vertices.begin()) {
                first_vertex_covered = true;
            }
        }
        return parts;
    };
    std::vector<PicaStartupProgramPart> uber_parts = family_parts(uber_fragments);
    std::vector<PicaStartupProgramPart> native_parts = family_parts(native_fragments);
    if (native_parts.empty()) {
        throw std::runtime_error("native program preparation has no fragment family");
    }

    std::vector<std::uint64_t> native_inputs;
    native_inputs.reserve(native_fragments.size());
    for (const PicaFragmentArtifact& fragment : native_fragments) {
        native_inputs.push_back(Eligible(fragment, device) ? SpirvInterfaceLocations(fragment.spirv, kStorageInput)
                                                           : ~std::uint64_t{0});
    }
    std::vector<PicaStartupProgramPart> result;
    result.reserve(vertices.size() + uber_parts.size() + native_parts.size());
    // Gives each vertex program a base part with the first eligible native fragment program that
    // suits it. The first vertex program is spared when a family part already uses it.
    for (std::size_t v = first_vertex_covered ? 1 : 0; v < vertices.size(); ++v) {
        std::size_t f = 0;
        while (f < native_fragments.size() &&
               !(Eligible(native_fragments[f], device) && Suits(vertices[v], native_inputs[f]))) {
            ++f;
        }
        if (f == native_fragments.size()) {
            throw std::runtime_error("native program preparation has no canonical base for a vertex program");
        }
        result.push_back({vertices[v].words, native_fragments[f].spirv, false});
    }
    result.insert(result.end(), uber_parts.begin(), uber_parts.end());
    result.insert(result.end(), native_parts.begin(), native_parts.end());
    return result;
}

unsigned PicaStartupWorkerCount(unsigned hardware_threads) {
    // Below four threads the formula would give 0, or wrap around for 0 threads. From four up it
    // is half the threads less one, at most 8: 8 threads give 3, 16 give 7 and 64 give 8.
    if (hardware_threads < 4) {
        return 1;
    }
    return std::min(hardware_threads / 2, 9u) - 1;
}

// The description views the binding held in storage, so storage must outlive the description and
// stay in place while it is used.
NriPicaGraphicsPipelineDesc PicaStartupPipelineDesc(const PicaStartupProgramPart& part,
                                                    const PicaStartupProgramDevice& device,
                                                    PicaStartupPipelineStorage& storage) {
    constexpr std::uint32_t kVertexStride = 256;
    storage.binding = {0, kVertexStride, VK_VERTEX_INPUT_RATE_VERTEX};
    for (std::uint32_t i = 0; i < storage.attributes.size(); ++i) {
        // An attribute is four floats, 16 bytes: attribute 3 starts at byte 48, and sixteen of
        // them would fill the stride.
        storage.attributes[i] = {i, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 16 * i};
    }
    NriPicaGraphicsPipelineDesc desc;
    desc.vertex_spirv = part.vertex_spirv;
    desc.fragment_spirv = part.fragment_spirv;
    desc.bindings = std::span(&storage.binding, 1);
    desc.attributes = storage.attributes;
    desc.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    desc.cull_mode = VK_CULL_MODE_NONE;
    desc.front_face = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    desc.samples = device.sample_count;
    desc.alpha_to_coverage = part.alpha_to_coverage ? 1 : 0;
    desc.depth_test = 0;
    desc.depth_write = 0;
    desc.depth_compare = VK_COMPARE_OP_ALWAYS;
    desc.stencil_test = 0;
    desc.blend = {};
    desc.blend[0].blendEnable = VK_FALSE;
    desc.blend[0].colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                                   VK_COLOR_COMPONENT_A_BIT;
    desc.logic_op_enable = 0;
    desc.logic_op = VK_LOGIC_OP_COPY;
    desc.color_formats = {};
    desc.color_formats[0] = VK_FORMAT_R8G8B8A8_UNORM;
    desc.color_count = 1;
    desc.depth_stencil_format = device.depth_format;
    return desc;
}

}  // namespace Fast::Renderer3ds
