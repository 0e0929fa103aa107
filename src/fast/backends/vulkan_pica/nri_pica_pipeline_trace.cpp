/*
 * Formats one-line records of pipeline creations and failures, naming each shader by a hash of its
 * SPIR-V words. TracePipelineCreation checks the environment switch, formats the line and writes
 * it to standard error. The two Format functions only build strings and do not consult the switch.
 */
#include "fast/backends/vulkan_pica/nri_pica_pipeline_trace.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace Fast::Renderer3ds {

std::uint64_t NriPicaTraceProgramHash(std::span<const std::uint32_t> words) {
    std::uint64_t hash = 0x14650FB0739D0383ull;
    for (const std::uint32_t word : words) {
        // Takes the low byte first, so the hash does not depend on the host's byte order:
        // 0x07230203 is hashed as 03, 02, 23, 07.
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (word >> shift) & 0xFFu;
            hash *= 0x100000001B3ull;
        }
    }
    return hash;
}

// Only the first character counts: "1" and "10" switch it on, while "0", "true" and an empty value
// do not. The null test covers an unset variable.
bool NriPicaPipelineTraceSwitch(const char* value) { return value != nullptr && value[0] == '1'; }

bool NriPicaPipelineTraceEnabled() {
    // The static is initialized on the first call, so changing the variable later in the process
    // has no effect.
    static const bool enabled = NriPicaPipelineTraceSwitch(std::getenv("CORVANE_NRI_PIPELINE_TRACE"));
    return enabled;
}

std::string FormatNriPicaPipelineCreationTrace(const NriPicaGraphicsPipelineDesc& desc, bool libraries,
                                               std::int64_t elapsed_nanoseconds) {
    std::string line;
    auto out = std::back_inserter(line);
    // Hashes are padded to 16 hex digits so that they can be compared as text. Nanoseconds become
    // milliseconds: 1500000 prints as ms=1.500.
    fmt::format_to(out, "CORVANE_NRI_PIPELINE_CREATE vs={:016x} fs={:016x} libraries={} ms={:.3f}",
                   NriPicaTraceProgramHash(desc.vertex_spirv), NriPicaTraceProgramHash(desc.fragment_spirv),
                   libraries ? 1u : 0u, static_cast<double>(elapsed_nanoseconds) / 1e6);
    // The unsigned{} conversions make the flags print as numbers, and the braces reject a
    // narrowing conversion at compile time.
    fmt::format_to(out,
                   " topo={} cull={} front={} samples={} a2c={} depth={}/{}/{} stencil={} logic={}/{} ds={} colors={}",
                   desc.topology, desc.cull_mode, desc.front_face, desc.samples, unsigned{desc.alpha_to_coverage},
                   unsigned{desc.depth_test}, unsigned{desc.depth_write}, desc.depth_compare,
                   unsigned{desc.stencil_test}, unsigned{desc.logic_op_enable}, desc.logic_op,
                   desc.depth_stencil_format, desc.color_count);
    if (desc.stencil_test != 0) {
        // The list holds copies of both faces, which live until the loop ends. Front comes first,
        // and the masks print in hex without a prefix, so 255 shows as ff.
        for (const VkStencilOpState& face : {desc.stencil_front, desc.stencil_back}) {
            fmt::format_to(out, " st={}/{}/{}/{}/{:x}/{:x}", static_cast<std::uint32_t>(face.failOp),
                           static_cast<std::uint32_t>(face.passOp), static_cast<std::uint32_t>(face.depthFailOp),
                           static_cast<std::uint32_t>(face.compareOp), face.compareMask, face.writeMask);
        }
    }
    // Caps the array reads below at eight entries. The count printed above is not capped: 12
    // prints colors=12 but only c0 to c7.
    const std::uint32_t colors = std::min<std::uint32_t>(desc.color_count, 8);
    for (std::uint32_t i = 0; i < colors; ++i) {
        const VkPipelineColorBlendAttachmentState& blend = desc.blend[i];
        fmt::format_to(out, " c{}={}:{}:{}/{}/{}/{}/{}/{}:{:x}", i, desc.color_formats[i], blend.blendEnable,
                       static_cast<std::uint32_t>(blend.srcColorBlendFactor),
                       static_cast<std::uint32_t>(blend.dstColorBlendFactor),
                       static_cast<std::uint32_t>(blend.colorBlendOp),
                       static_cast<std::uint32_t>(blend.srcAlphaBlendFactor),
                       static_cast<std::uint32_t>(blend.dstAlphaBlendFactor),
                       static_cast<std::uint32_t>(blend.alphaBlendOp), blend.colorWriteMask);
    }
    for (const VkVertexInputBindingDescription& binding : desc.bindings) {
        fmt::format_to(out, " b{}={}/{}", binding.binding, binding.stride,
                       static_cast<std::uint32_t>(binding.inputRate));
    }
    for (const VkVertexInputAttributeDescription& attribute : desc.attributes) {
        fmt::format_to(out, " a{}={}/{}/{}", attribute.location, attribute.binding,
                       static_cast<std::uint32_t>(attribute.format), attribute.offset);
    }
    line += '\n';
    return line;
}

// Does not look at the trace switch, and the caller has to write the returned line. The fallback
// goes to the formatter as a C string, so it must not be null.
std::string FormatNriPicaPipelineCreationFailure(const NriPicaGraphicsPipelineDesc& desc, bool libraries, int result,
                                                 const char* fallback) {
    return fmt::format("CORVANE_NRI_PIPELINE_CREATE_FAILED vs={:016x} fs={:016x} libraries={} result={} fallback={}\n",
                       NriPicaTraceProgramHash(desc.vertex_spirv), NriPicaTraceProgramHash(desc.fragment_spirv),
                       libraries ? 1u : 0u, result, fallback);
}

void TracePipelineCreation(const NriPicaGraphicsPipelineDesc& desc, bool libraries, std::int64_t elapsed_nanoseconds) {
    // Tested first, so a disabled trace costs no hashing of the shader words and no formatting.
    if (!NriPicaPipelineTraceEnabled()) return;
    const std::string line = FormatNriPicaPipelineCreationTrace(desc, libraries, elapsed_nanoseconds);
    // The line already ends in a newline, and fputs adds none.
    std::fputs(line.c_str(), stderr);
}

}  // namespace Fast::Renderer3ds
