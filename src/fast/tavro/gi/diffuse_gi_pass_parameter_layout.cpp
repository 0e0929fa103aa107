/*
 * Packs the uniform blocks of a frame's kernels into one buffer by rounding a running end up to
 * the alignment before each block. All blocks get a place whatever the settings, so the result
 * depends on the alignment alone.
 */
#include "fast/tavro/gi/diffuse_gi_pass_parameter_layout.h"

#include "fast/tavro/gi/diffuse_gi_shader_params.h"

namespace Fast::Renderer::DiffuseGi {

PassParameterLayout MakePassParameterLayout(std::uint32_t alignment) {
    PassParameterLayout l;
    // 64 bits: a device alignment near 2^32 must not wrap the placement.
    const std::uint64_t a = alignment < 17 ? 16 : alignment;
    l.alignment = static_cast<std::uint32_t>(a);
    std::uint64_t end = 0;
    const auto place = [&](std::uint64_t bytes) {
        // With an alignment of 256 and an end of 300, (300 + 255) / 256 * 256 gives 512.
        const std::uint64_t at = (end + a - 1) / a * a;
        end = at + bytes;
        return static_cast<std::uint32_t>(at);
    };
    l.gatherOffset = place(sizeof(GatherShaderParams));
    for (std::uint32_t& o : l.m4Offsets) o = place(sizeof(M4ShaderParams));
    l.temporalOffset = place(sizeof(TemporalShaderParams));
    for (std::uint32_t& o : l.filterOffsets) o = place(sizeof(FilterShaderParams));
    l.outputOffset = place(sizeof(OutputShaderParams));
    l.clearOffset = place(sizeof(OutputShaderParams));
    l.upsampleOffset = place(sizeof(UpsampleShaderParams));
    const std::uint64_t total = (end + a - 1) / a * a;
    // Saturates instead of wrapping to a small size.
    l.totalBytes = total > 0xffffffffu ? 0xffffffffu : static_cast<std::uint32_t>(total);
    return l;
}

}  // namespace Fast::Renderer::DiffuseGi
