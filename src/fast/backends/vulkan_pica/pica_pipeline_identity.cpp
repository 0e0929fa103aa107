/*
 * Serialises the programs, vertex layout and fixed-function state of a pipeline into one byte
 * string used as its key. BuildPicaPipelineIdentity checks its input, then sends every field
 * through IdentityWriter in a fixed order, with one WriteVertexLayout overload for each kind of
 * layout. The bytes carry no field tags, so meaning depends on position alone: each optional group
 * follows the flag that announces it, and each list follows its count. State that starts to shape
 * the pipeline has to be written here too, or different pipelines would get equal keys.
 */
#include "fast/backends/vulkan_pica/pica_pipeline_identity.h"

#include <cstddef>
#include <stdexcept>

#include "fast/backends/vulkan_pica/nri_pica_pipeline_identity.h"
#include "fast/records/pica_draw_view.h"

namespace Fast::Renderer3ds {

namespace {

// A capacity hint that avoids regrowth for usual keys; a longer key still grows the vector.
constexpr std::size_t kReservedBytes = 512;
constexpr std::uint32_t kMaxColorTargets = 8;

// Appends to a vector it holds by reference, so that vector must outlive the writer.
class IdentityWriter {
public:
    explicit IdentityWriter(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

    void U32(std::uint32_t value) {
        const std::size_t at = bytes_.size();
        bytes_.resize(at + 4);
        // Shifting instead of copying memory fixes the byte order whatever the host: 0x00000102
        // becomes 02 01 00 00.
        for (std::size_t i = 0; i < 4; ++i) bytes_[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    void U64(std::uint64_t value) {
        const std::size_t at = bytes_.size();
        bytes_.resize(at + 8);
        for (std::size_t i = 0; i < 8; ++i) bytes_[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    void Flag(bool value) { U32(value ? 1u : 0u); }
    void Source(const Tavro::PicaAotShaderSourceIdentity& identity) {
        U64(identity.hash_a);
        U64(identity.hash_b);
        U64(identity.source_length);
    }
    // Seven fields of 4 bytes, so enabled stencil testing adds 56 bytes for the two faces. Compare
    // mask, write mask and reference are part of the key, so draws that differ only there do not
    // share a pipeline.
    void Stencil(const VkStencilOpState& state) {
        U32(static_cast<std::uint32_t>(state.failOp));
        U32(static_cast<std::uint32_t>(state.passOp));
        U32(static_cast<std::uint32_t>(state.depthFailOp));
        U32(static_cast<std::uint32_t>(state.compareOp));
        U32(state.compareMask);
        U32(state.writeMask);
        U32(state.reference);
    }

private:
    std::vector<std::uint8_t>& bytes_;
};

// Elements are written in the order given, so the same bindings in another order make another key.
// One binding and two attributes take 4 + 12 + 4 + 40 = 60 bytes.
void WriteVertexLayout(IdentityWriter& out, const PicaDrawView& view) {
    out.U32(static_cast<std::uint32_t>(view.vertex_bindings.size()));
    for (const PicaVertexBindingView& binding : view.vertex_bindings) {
        out.U32(binding.binding);
        out.U32(binding.stride);
        out.Flag(binding.per_instance);
    }
    out.U32(static_cast<std::uint32_t>(view.vertex_attributes.size()));
    for (const PicaVertexAttributeView& attribute : view.vertex_attributes) {
        out.U32(attribute.location);
        out.U32(attribute.binding);
        out.U32(attribute.format);
        out.U32(attribute.component_count);
        out.U32(attribute.byte_offset);
    }
}

void WriteVertexLayout(IdentityWriter& out, const NriPicaPipelineIdentity::Layout& layout) {
    out.U32(static_cast<std::uint32_t>(layout.bindings.size()));
    for (const NriPicaPipelineIdentity::LayoutBinding& binding : layout.bindings) {
        out.U32(binding.binding);
        out.U32(binding.stride);
        // Stands where the other overload writes its per-instance flag; the two agree on the same
        // layout only when this holds 0 for per-vertex and 1 for per-instance data.
        out.U32(binding.input_rate);
    }
    out.U32(static_cast<std::uint32_t>(layout.attributes.size()));
    for (const NriPicaPipelineIdentity::LayoutAttribute& attribute : layout.attributes) {
        out.U32(attribute.location);
        out.U32(attribute.binding);
        out.U32(attribute.format);
        out.U32(attribute.component_count);
        out.U32(attribute.offset);
    }
}

}  // namespace

// Looks at the lengths alone, so a hash of zero is accepted. The third source is ignored unless it
// is announced.
bool PicaPipelineProgramIdentity::Valid() const {
    return vertex_source.source_length != 0 && fragment_source.source_length != 0 &&
           (!nri_fragment_available || nri_fragment_source.source_length != 0);
}

template <typename VertexLayout>
std::vector<std::uint8_t> BuildPicaPipelineIdentity(const PicaPipelineProgramIdentity& programs,
                                                    const VertexLayout& layout, const NriPicaGraphicsPipelineDesc& state,
                                                    bool dynamicRendering) {
    if (!programs.Valid()) throw std::invalid_argument("PICA pipeline requires effective program identities");
    // Checked before anything is written, since the count later bounds the indexing of the blend
    // and format arrays.
    if (state.color_count > kMaxColorTargets) {
        throw std::invalid_argument("PICA pipeline attachment count exceeds its contract");
    }

    std::vector<std::uint8_t> bytes;
    bytes.reserve(kReservedBytes);
    IdentityWriter out(bytes);
    out.Source(programs.vertex_source);
    out.Source(programs.fragment_source);
    out.Flag(programs.nri_fragment_available);
    // The flag before it keeps the two forms apart: the program part takes 52 bytes without this
    // source and 76 with it.
    if (programs.nri_fragment_available) out.Source(programs.nri_fragment_source);
    out.Flag(dynamicRendering);
    WriteVertexLayout(out, layout);

    out.U32(state.topology);
    out.U32(state.cull_mode);
    out.U32(state.front_face);
    out.U32(state.samples);
    // Comparing with zero folds every nonzero value to 1, so 1 and 2 give the same key.
    out.Flag(state.alpha_to_coverage != 0);
    out.Flag(state.depth_test != 0);
    out.Flag(state.depth_write != 0);
    // The compare operation is keyed only with the depth test on, whereas the depth write flag
    // above is keyed either way.
    if (state.depth_test != 0) out.U32(state.depth_compare);
    out.Flag(state.stencil_test != 0);
    if (state.stencil_test != 0) {
        out.Stencil(state.stencil_front);
        out.Stencil(state.stencil_back);
    }
    out.Flag(state.logic_op_enable != 0);
    if (state.logic_op_enable != 0) out.U32(state.logic_op);
    out.U32(state.depth_stencil_format);
    out.U32(state.color_count);
    for (std::uint32_t target = 0; target < state.color_count; ++target) {
        const VkPipelineColorBlendAttachmentState& blend = state.blend[target];
        out.U32(state.color_formats[target]);
        // Written as it is, because Vulkan allows only 0 and 1 in a VkBool32.
        out.U32(blend.blendEnable);
        if (blend.blendEnable != 0) {
            out.U32(static_cast<std::uint32_t>(blend.srcColorBlendFactor));
            out.U32(static_cast<std::uint32_t>(blend.dstColorBlendFactor));
            out.U32(static_cast<std::uint32_t>(blend.colorBlendOp));
            out.U32(static_cast<std::uint32_t>(blend.srcAlphaBlendFactor));
            out.U32(static_cast<std::uint32_t>(blend.dstAlphaBlendFactor));
            out.U32(static_cast<std::uint32_t>(blend.alphaBlendOp));
        }
        // Outside the blend condition because Vulkan applies the write mask with blending off too.
        // A target takes 12 bytes without blending and 36 with it.
        out.U32(blend.colorWriteMask);
    }
    return bytes;
}

// The template body is visible only in this translation unit, so another layout type needs its own
// WriteVertexLayout overload and an instantiation here, or callers fail to link.
template std::vector<std::uint8_t> BuildPicaPipelineIdentity<PicaDrawView>(const PicaPipelineProgramIdentity&,
                                                                          const PicaDrawView&,
                                                                          const NriPicaGraphicsPipelineDesc&, bool);
template std::vector<std::uint8_t> BuildPicaPipelineIdentity<NriPicaPipelineIdentity::Layout>(
    const PicaPipelineProgramIdentity&, const NriPicaPipelineIdentity::Layout&, const NriPicaGraphicsPipelineDesc&,
    bool);

}  // namespace Fast::Renderer3ds
