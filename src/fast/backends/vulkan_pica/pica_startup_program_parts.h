#pragma once

// Start-up preparation of native PICA programs: which precompiled vertex and fragment programs are paired
// into render-interface pipelines before the first guest draw, and how one pairing is described to the
// pipeline bridge. Pure functions over the tables; the renderer runs them on its start-up threads.

#include <vulkan/vulkan_core.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "fast/backends/vulkan_pica/nri_pica_pipeline_description.h"
#include "fast/spirv/pica_fragment_artifact.h"
#include "tavro_native/pica/records/pica_vertex_artifact.h"

namespace Fast::Renderer3ds {

struct PicaStartupProgramDevice {
    std::uint32_t depth_format = VK_FORMAT_UNDEFINED;  // the renderer's depth attachment format
    std::uint32_t sample_count = 1;                    // the native PICA sample count
    bool geometry_shaders = false;                     // the device's geometryShader feature
};

struct PicaStartupProgramPart {
    std::span<const std::uint32_t> vertex_spirv;
    std::span<const std::uint32_t> fragment_spirv;
    bool alpha_to_coverage = false;
};

// Bit n set for every Location n below 64 decorating a variable of `storage_class` (1 input, 3 output).
// One location per decoration: a decorated array counts only its first location.
std::uint64_t SpirvInterfaceLocations(std::span<const std::uint32_t> words, std::uint32_t storage_class);

// Whether the module's leading capabilities include Geometry.
bool SpirvDeclaresGeometryCapability(std::span<const std::uint32_t> words);

// The canonical parts (one per vertex program), then the uber family's, then the native family's.
// Throws std::runtime_error when a family is empty or a vertex program has no canonical base.
std::vector<PicaStartupProgramPart> PicaStartupProgramParts(std::span<const PicaVertexArtifact> vertex_artifacts,
                                                            std::span<const PicaFragmentArtifact> uber_fragments,
                                                            std::span<const PicaFragmentArtifact> native_fragments,
                                                            const PicaStartupProgramDevice& device);

// Start-up threads for a reported hardware thread count: never more than half minus one, at most eight.
unsigned PicaStartupWorkerCount(unsigned hardware_threads);

// The bridge description of one part: a neutral vertex layout and state, one RGBA8 colour attachment.
// The spans of the result point into `storage` and the part's words.
struct PicaStartupPipelineStorage {
    VkVertexInputBindingDescription binding{};
    std::array<VkVertexInputAttributeDescription, 16> attributes{};
};
NriPicaGraphicsPipelineDesc PicaStartupPipelineDesc(const PicaStartupProgramPart& part,
                                                    const PicaStartupProgramDevice& device,
                                                    PicaStartupPipelineStorage& storage);

template <typename Bridge>
bool PreparePicaStartupProgramPart(Bridge& bridge, const PicaStartupProgramPart& part,
                                   const PicaStartupProgramDevice& device) {
    PicaStartupPipelineStorage storage;
    const NriPicaGraphicsPipelineDesc desc = PicaStartupPipelineDesc(part, device, storage);
    return bridge.PreparePipeline(desc, NriPicaPipelineFactory::PreferLibraries);
}

}  // namespace Fast::Renderer3ds
