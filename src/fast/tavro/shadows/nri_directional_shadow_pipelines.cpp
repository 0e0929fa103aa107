/*
 * Builds what shadow casters draw with: depth-only graphics pipelines, the contact-shadow compute
 * pipelines, samplers, room-shell vertex buffers and the descriptor set of each draw. Caster
 * pipelines and samplers are found by a hash of the state that shapes them and created on a miss;
 * a caster or contact pipeline that fails to build is remembered, so a bad draw costs one attempt.
 * UsesAlphaCasterProgram decides both which fragment program a pipeline gets and which descriptors
 * BindCaster writes, so a draw's pipeline and set must come from the same record. BindCaster and
 * BindShell take slots from one per-frame counter, where slot i means set i, arena block i and
 * view i together. DestroyPipelines empties the hashed caches and the shell buffers.
 */
#include <cstring>
#include <exception>
#include <string>

#include "fast/backends/vulkan_pica/pica_scene_frame.h"
#include "fast/directional_shadow_matrix.h"
#include "fast/spirv/spirv_stage.h"
#include "fast/spirv/spirv_stage_interface.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/shaders/variants/pica_shadow_caster_shaders.h"
#include "fast/tavro/shadows/contact_shadow_compute_shader.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass_impl.h"
#include "tavro_native/scene/shells/room_shadow_shell_scene.h"

namespace Fast::Tavro {

namespace {

using Impl = NriDirectionalShadowPass::Impl;
using Renderer3ds::PicaResolvedDrawRecord;

// Each family of keys starts from its own seed. Normal, alternate and shell pipelines share the
// casterPipelines map, so equal fields hashed from different seeds must not give the same key.
constexpr std::uint64_t kCasterBasis = 0x14650fb0739d0383ull;
constexpr std::uint64_t kAlternateBasis = 0x6a09e667f3bcc909ull;
constexpr std::uint64_t kShellBasis = 0x5348454c4c565331ull;
constexpr std::uint64_t kPointBasis = 0x504F494E54534844ull;  // "POINTSHD"
constexpr std::uint64_t kPipelineHashPrime = 0x100000001b3ull;
// The fragment stage of casters without an alpha test. It writes nothing, so the depth stored is
// the rasterized one.
constexpr const char* kEmptyFragment = "#version 450\nvoid main(){}\n";
// An enabled alpha test with this function counts as no test, and the draw takes the cheaper
// depth-only program.
constexpr std::uint8_t kAlphaAlways = 1;
// Three floats (12 bytes) and two 32-bit integers (8 bytes). ShellBuffer copies whole
// RoomShadowShellVertex structs, so this stride has to equal the size of that struct.
constexpr std::uint32_t kShellVertexBytes = 20;

// A running FNV-1a hash. The order and width of what is fed in are part of the key, so two places
// that should agree on a key must feed the same fields in the same order.
struct Fnv {
    std::uint64_t x;
    void Byte(std::uint8_t b) { x = (x ^ b) * kPipelineHashPrime; }
    template <typename T>
    void Bytes(const T& value) {
        // Hashes the value's raw bytes, so floats compare by bits: 0.0 and -0.0 give different
        // keys. Pass only types without padding, whose bytes would be indeterminate.
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (unsigned char b : bytes) Byte(b);
    }
};

bool AlphaTested(const PicaResolvedDrawRecord& record) {
    return record.material.alpha_test_enabled != 0 && record.material.alpha_test_function != kAlphaAlways;
}

// Offset ≤ size and length ≤ size − offset: a guest-derived sum never wraps into range.
bool Inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    // The first test keeps the subtraction from going below zero. With size 100, offset 60 and
    // length 40 pass, length 41 fails, and offset 100 passes only with length 0.
    return offset <= size && length <= size - offset;
}

// Throws when the text does not compile. Each call therefore sits in a try block, directly or
// through CasterFragmentWords, and the handler turns the exception into a remembered failure.
std::vector<std::uint32_t> Compile(NriInteropContext& context, std::string_view text, Renderer::SpirvStage stage,
                                   const char* name) {
    return context.shaderCompiler.Resolve(text, stage, name, {});
}

// The description only points at `words`, which must outlive the pipeline creation that reads it.
// NRI takes the size in bytes, so 256 words give 1024.
nri::ShaderDesc Shader(nri::StageBits stage, const std::vector<std::uint32_t>& words) {
    nri::ShaderDesc desc;
    desc.stage = stage;
    desc.bytecode = words.data();
    desc.size = words.size() * sizeof(std::uint32_t);
    return desc;
}

// Sets no color output. The depth format must match the images the casters render into, which
// kShadowAtlasFormat also gives as D32_SFLOAT.
void DepthOnlyOutput(nri::GraphicsPipelineDesc& desc, nri::CompareFunc compare) {
    desc.outputMerger.depth.compareFunc = compare;
    desc.outputMerger.depth.write = true;
    desc.outputMerger.depthStencilFormat = nri::Format::D32_SFLOAT;
}

// False for a topology the casters do not draw.
bool CasterTopology(const PicaResolvedDrawRecord& record, nri::Topology& topology) {
    switch (record.material.topology) {
        case Renderer3ds::PicaSceneTopology::TriangleList:
            topology = nri::Topology::TRIANGLE_LIST;
            return true;
        case Renderer3ds::PicaSceneTopology::TriangleStrip:
            topology = nri::Topology::TRIANGLE_STRIP;
            return true;
        // Callers record this as a failure of the draw's key. The topology is hashed into that
        // key, so draws of the same program with a supported topology are not affected.
        default:
            return false;
    }
}

// The record's packed vertex layout as NRI streams and attributes; false when it does not fit NRI's
// ranges. A per-instance stream (a fixed attribute) holds one element, so it must step per instance.
struct CasterVertexLayout {
    std::vector<nri::VertexStreamDesc> streams;
    std::vector<nri::VertexAttributeDesc> attributes;

    // The result points into this object's vectors. Call it after the last change to them, and
    // keep the object alive until the pipeline is created. The casts to 8 bits lose nothing once
    // BuildCasterVertexLayout has returned true.
    nri::VertexInputDesc Input() const {
        nri::VertexInputDesc input;
        input.attributes = attributes.data();
        input.attributeNum = static_cast<std::uint8_t>(attributes.size());
        input.streams = streams.data();
        input.streamNum = static_cast<std::uint8_t>(streams.size());
        return input;
    }
};

bool BuildCasterVertexLayout(const PicaResolvedDrawRecord& record, CasterVertexLayout& layout) {
    // A record without a layout gives no streams and no attributes and still succeeds. On false
    // the layout may be partly filled and must not be used.
    if (record.vertex_layout != nullptr) {
        for (const Renderer3ds::PicaNriPackedVertexBinding& binding : record.vertex_layout->bindings) {
            // NRI holds the slot and the stride in 16 bits. Without this test a stride of 65540
            // would be cut to 4 and the draw would read the wrong vertices.
            if (binding.binding > 65535 || binding.packed_stride > 65535) return false;
            nri::VertexStreamDesc stream;
            stream.stride = static_cast<std::uint16_t>(binding.packed_stride);
            stream.bindingSlot = static_cast<std::uint16_t>(binding.binding);
            if (binding.per_instance) stream.stepRate = nri::VertexStreamStepRate::PER_INSTANCE;
            layout.streams.push_back(stream);
        }
        for (const Renderer3ds::PicaNriPackedVertexAttribute& attribute : record.vertex_layout->attributes) {
            if (attribute.location > 65535 || attribute.binding > 65535) return false;
            nri::VertexAttributeDesc desc;
            desc.location = attribute.location;
            desc.offset = attribute.packed_offset;
            // Every attribute is read as four floats, so the packed data must hold 16 bytes for
            // each one at its packed offset.
            desc.format = nri::Format::RGBA32_SFLOAT;
            desc.streamIndex = static_cast<std::uint16_t>(attribute.binding);
            layout.attributes.push_back(desc);
        }
    }
    // The counts go into 8-bit fields in Input(), where 256 attributes would turn into 0.
    return layout.streams.size() <= 255 && layout.attributes.size() <= 255;
}

// Drops the attributes the caster's vertex program does not read (its depth-only text reads fewer
// than the draw's layout holds); the validation layer reports every unread one at pipeline creation.
void KeepReadAttributes(CasterVertexLayout& layout, const std::vector<std::uint32_t>& vertexWords) {
    const Renderer::SpirvStageInterface stage = Renderer::ReadSpirvStageInterface(vertexWords);
    // When the program's inputs cannot be read, all attributes stay; an unread attribute is only
    // reported, while a missing one would break the draw.
    if (!stage.valid) return;
    std::erase_if(layout.attributes, [&](const nri::VertexAttributeDesc& attribute) {
        // `inputs` has one bit per location: with binary 101, locations 0 and 2 stay and location
        // 1 goes. Locations from 64 up have no bit and are kept, as a shift that wide is
        // undefined. The streams are left alone, so the binding slots still match the draw's
        // vertex buffers.
        return attribute.location < 64 && ((stage.inputs >> attribute.location) & 1u) == 0;
    });
}

// The caster's fragment program: the material's alpha test when it keeps one, else depth only; false
// when the alpha program cannot be built. Compilation failures throw.
bool CasterFragmentWords(NriInteropContext& interop, const PicaResolvedDrawRecord& record, bool alpha,
                         std::vector<std::uint32_t>& words) {
    if (!alpha) {
        words = Compile(interop, kEmptyFragment, Renderer::SpirvStage::Fragment, "tavro_nri_directional_shadow.frag");
        return true;
    }
    // The program is dereferenced without a test because `alpha` comes from
    // UsesAlphaCasterProgram, which is true only for a present fragment program with source. Do
    // not pass true from another test.
    const Renderer3ds::PicaSceneShaderProgram& fragment = *record.native_fragment_program;
    const PicaShadowShaderText text =
        BuildPicaShadowCasterAlphaFragmentShader(fragment.source, fragment.shader_identity, fragment.fragment_hooks);
    // The cut can fail without an exception, so the status has to be read before the text is
    // compiled.
    if (text.status != 0) return false;
    words = Compile(interop, text.source, Renderer::SpirvStage::Fragment, "tavro_nri_shadow_caster_alpha.frag");
    return true;
}

// A depth-only caster pipeline on the caster layout; null when NRI refuses it.
nri::Pipeline* CreateCasterPipeline(const nri::CoreInterface& core, NriInteropContext& interop,
                                    nri::PipelineLayout* layout, const std::vector<std::uint32_t>& vertexWords,
                                    const std::vector<std::uint32_t>& fragmentWords, const nri::VertexInputDesc& input,
                                    nri::Topology topology, const nri::RasterizationDesc& rasterization,
                                    nri::CompareFunc compare) {
    // The description holds pointers to this array, to `input` and to the shader words. All of
    // them need to live only until CreateGraphicsPipeline returns.
    const std::array<nri::ShaderDesc, 2> shaders = {Shader(nri::Stage::VERTEX_SHADER, vertexWords),
                                                     Shader(nri::Stage::FRAGMENT_SHADER, fragmentWords)};
    nri::GraphicsPipelineDesc desc;
    desc.pipelineLayout = layout;
    desc.vertexInput = &input;
    desc.topology = topology;
    desc.rasterization = rasterization;
    DepthOnlyOutput(desc, compare);
    desc.shaders = shaders.data();
    desc.shaderNum = static_cast<std::uint32_t>(shaders.size());
    desc.pipelineCache = NriInteropAccess::PipelineCache(interop);
    nri::Pipeline* pipeline = nullptr;
    if (core.CreateGraphicsPipeline(NriInteropAccess::Device(interop), desc, pipeline) != nri::Result::SUCCESS) {
        return nullptr;
    }
    return pipeline;
}

}  // namespace

// On false an alpha-tested draw is not dropped: it casts as a solid shape through the empty
// fragment program. The answer is worked out afresh on every call, so the record must not change
// between choosing its pipeline and binding it.
bool UsesAlphaCasterProgram(const PicaResolvedDrawRecord& record) {
    if (!AlphaTested(record)) return false;
    const Renderer3ds::PicaSceneShaderProgram* program = record.native_fragment_program;
    if (program == nullptr || program->stage != Renderer3ds::PicaSceneShaderStage::Fragment ||
        program->source.empty()) {
        return false;
    }
    const Renderer3ds::PicaShaderHookLayout& hooks = program->fragment_hooks;
    const Renderer3ds::PicaFragmentOutputContract& contract = hooks.output_contract;
    // The offsets below have a meaning only for this hook layout version. The location is tested
    // against 32 before the shift, which would otherwise be undefined. With output_locations of
    // binary 0001, color location 0 passes and location 1 does not.
    if (hooks.version != Renderer3ds::kPicaShaderHookLayoutVersion || contract.status != 1 ||
        contract.output_locations == 0 || contract.color_location >= 32 ||
        (contract.output_locations & (1u << contract.color_location)) == 0 || contract.depth_output == 0 ||
        contract.location_overflow != 0 || contract.conflicting_outputs != 0) {
        return false;
    }
    // The alpha test's span: the end of the combiners to the fog stage.
    const std::uint64_t start = hooks.lighting_end_offset;
    const std::uint64_t end = hooks.depth_line_offset;
    // Both offsets must exist, be in order and lie within the source; an empty span is accepted.
    // The recorded size must equal the real source length, so offsets measured on a different text
    // are not used to cut this one.
    if (start == Renderer3ds::kPicaShaderOffsetNone || end == Renderer3ds::kPicaShaderOffsetNone || start > end ||
        end > hooks.source_size || hooks.source_size != program->source.size()) {
        return false;
    }
    // BindCaster makes a constant buffer view over this range for an alpha caster, and an empty
    // range would leave it nothing to cover.
    return record.fragment_uniforms.length > 0;
}

nri::AddressMode ShadowCasterAddressMode(std::uint8_t picaWrap) {
    switch (picaWrap) {
        // 6 and 7 sample the same way as 2. Any value not listed, 0 and 1 included, ends in
        // clamp-to-edge, so every byte gives a usable mode.
        case 2:
        case 6:
        case 7:
            return nri::AddressMode::REPEAT;
        case 3:
            return nri::AddressMode::MIRRORED_REPEAT;
        default:
            return nri::AddressMode::CLAMP_TO_EDGE;
    }
}

nri::SamplerDesc ShadowCasterSamplerDesc(const Renderer3ds::PicaSceneTextureBinding& binding) {
    nri::SamplerDesc desc;
    desc.magnification = binding.mag_filter != 0 ? nri::Filter::LINEAR : nri::Filter::NEAREST;
    desc.minification = binding.min_filter != 0 ? nri::Filter::LINEAR : nri::Filter::NEAREST;
    // With a single level the mip filter has no effect, so it is forced to nearest. Bindings that
    // differ only there then share one cached sampler.
    desc.mip = binding.mip_levels > 1 && binding.mip_filter != 0 ? nri::Filter::LINEAR : nri::Filter::NEAREST;
    desc.anisotropy = 1;
    // The index of the last level, to which both ends of the range are clamped. With 4 levels, a
    // minimum of 1 and a maximum of 10 the range becomes 1 to 3; with one level it is 0 to 0.
    const float top = binding.mip_levels > 1 ? static_cast<float>(binding.mip_levels - 1) : 0.0f;
    desc.mipMin = std::min(top, static_cast<float>(binding.min_level));
    desc.mipMax = std::min(top, static_cast<float>(binding.max_level));
    desc.addressU = ShadowCasterAddressMode(binding.sampler[2]);
    desc.addressV = ShadowCasterAddressMode(binding.sampler[3]);
    desc.addressW = nri::AddressMode::REPEAT;  // the zero value
    // The same test picks R32_UINT in SampledView, so the border type follows the format of the
    // view.
    desc.integerBorder = binding.integer_format == 1;
    return desc;
}

// Every field that GetOrCreatePipeline builds from must be hashed here. If one is left out, a draw
// gets a cached pipeline made for another state.
std::uint64_t Impl::PipelineKey(const PicaResolvedDrawRecord& record, const DirectionalShadowFramePlan& plan,
                                bool alternate) const {
    Fnv h{alternate ? kAlternateBasis : kCasterBasis};
    const Renderer3ds::PicaSceneShaderProgram* vertex = record.native_vertex_program;
    h.Bytes(vertex != nullptr ? vertex->shader_identity : std::uint64_t{0});
    h.Byte(static_cast<std::uint8_t>(record.material.topology));
    // Hashed as 0 when the pipeline will not cull by the material. Draws with cull faces 1 and 2
    // then share a pipeline, provided the rest is equal. The condition must stay the same as the
    // one that sets `cull` in GetOrCreatePipeline.
    h.Byte(!alternate && plan.nativeCasterFaces ? record.material.cull_face : 0);
    h.Byte(record.material.front_face);
    h.Bytes(plan.depthBiasConstant);
    h.Bytes(plan.depthBiasSlope);
    h.Bytes(record.vertex_layout != nullptr ? record.vertex_layout->key : std::uint64_t{0});
    // Solid casters leave the fragment program out, so draws that differ only in their shading
    // share one depth-only pipeline.
    if (UsesAlphaCasterProgram(record)) h.Bytes(record.native_fragment_program->shader_identity);
    return h.x;
}

// Looks in the cache, then in the failures, and only then builds. The pipeline belongs to
// casterPipelines and callers must not destroy it.
nri::Pipeline* Impl::GetOrCreatePipeline(const PicaResolvedDrawRecord& record, const DirectionalShadowFramePlan& plan,
                                         bool alternate) {
    const std::uint64_t key = PipelineKey(record, plan, alternate);
    if (const auto found = casterPipelines.find(key); found != casterPipelines.end()) return found->second;
    // A missing interface says nothing about the draw, so it returns null without marking the key
    // and a later call can still build it.
    if (failedCasterPipelines.contains(key) || core == nullptr || interop == nullptr) return nullptr;
    // Failures after this point are marked, and the key then returns null until DestroyPipelines
    // clears the set.
    const auto fail = [&] {
        failedCasterPipelines.insert(key);
        return nullptr;
    };

    nri::CullMode cull = nri::CullMode::NONE;
    // The alternate pipeline draws both faces whatever the plan or the material says.
    if (!alternate && plan.nativeCasterFaces) {
        // Only 0, 1 and 2 are cast to NRI's cull mode; a larger value fails the draw instead of
        // becoming an invalid enum.
        if (record.material.cull_face >= 3) return fail();
        cull = static_cast<nri::CullMode>(record.material.cull_face);
    }
    nri::Topology topology = nri::Topology::TRIANGLE_LIST;
    CasterVertexLayout layout;
    if (!CasterTopology(record, topology) || !BuildCasterVertexLayout(record, layout)) return fail();

    const Renderer3ds::PicaSceneShaderProgram* vertex = record.native_vertex_program;
    if (vertex == nullptr || !vertex->VertexHooksAvailable()) return fail();
    const bool alpha = UsesAlphaCasterProgram(record);
    nri::Pipeline* pipeline = nullptr;
    try {
        const PicaShadowShaderText vertexText =
            BuildPicaDirectionalShadowCasterShader(vertex->source, vertex->shader_identity, vertex->vertex_hooks);
        if (vertexText.status != 0) return fail();
        const std::vector<std::uint32_t> vertexWords =
            Compile(*interop, vertexText.source, Renderer::SpirvStage::Vertex, "tavro_nri_directional_shadow.vert");
        // The attributes to keep are known only after the vertex program is compiled, and this
        // must happen before layout.Input() takes its pointers and counts.
        KeepReadAttributes(layout, vertexWords);
        std::vector<std::uint32_t> fragmentWords;
        if (!CasterFragmentWords(*interop, record, alpha, fragmentWords)) return fail();
        nri::RasterizationDesc rasterization;
        rasterization.cullMode = cull;
        rasterization.frontCounterClockwise = record.material.front_face == 1;
        // The order is constant, clamp, slope. The alternate pipeline writes unbiased depth.
        rasterization.depthBias = {alternate ? 0.0f : plan.depthBiasConstant, 0.0f,
                                   alternate ? 0.0f : plan.depthBiasSlope};
        // The alternate pipeline keeps the greatest depth and the normal one the smallest. The
        // alternate one therefore needs a depth target cleared to the low end, since after a clear
        // to 1.0 no fragment in the 0 to 1 range would pass GREATER.
        pipeline = CreateCasterPipeline(*core, *interop, casterLayout, vertexWords, fragmentWords, layout.Input(),
                                        topology, rasterization,
                                        alternate ? nri::CompareFunc::GREATER : nri::CompareFunc::LESS_EQUAL);
        if (pipeline == nullptr) return fail();
    } catch (const std::exception&) {
        return fail();
    }
    casterPipelines.emplace(key, pipeline);
    return pipeline;
}

// Follows the steps of GetOrCreatePipeline with the point-shadow vertex program, and keeps its own
// cache and failure set.
nri::Pipeline* Impl::GetOrCreatePointPipeline(const PicaResolvedDrawRecord& record) {
    const Renderer3ds::PicaSceneShaderProgram* vertex = record.native_vertex_program;
    const bool alpha = UsesAlphaCasterProgram(record);
    // Cull face, front face and bias are not hashed because they are constant or have no effect
    // here. If one starts to depend on the record or a plan, it must join the key.
    Fnv h{kPointBasis};
    h.Bytes(vertex != nullptr ? vertex->shader_identity : std::uint64_t{0});
    h.Byte(static_cast<std::uint8_t>(record.material.topology));
    h.Bytes(record.vertex_layout != nullptr ? record.vertex_layout->key : std::uint64_t{0});
    if (alpha) h.Bytes(record.native_fragment_program->shader_identity);
    const std::uint64_t key = h.x;
    if (const auto found = pointPipelines.find(key); found != pointPipelines.end()) return found->second;
    if (failedPointPipelines.contains(key) || core == nullptr || interop == nullptr) return nullptr;
    const auto fail = [&] {
        failedPointPipelines.insert(key);
        return nullptr;
    };

    if (vertex == nullptr || !vertex->VertexHooksAvailable()) return fail();
    nri::Topology topology = nri::Topology::TRIANGLE_LIST;
    CasterVertexLayout layout;
    if (!CasterTopology(record, topology) || !BuildCasterVertexLayout(record, layout)) return fail();

    nri::Pipeline* pipeline = nullptr;
    try {
        const PicaShadowShaderText vertexText =
            BuildPicaPointShadowCasterShader(vertex->source, vertex->shader_identity, vertex->vertex_hooks);
        if (vertexText.status != 0) return fail();
        const std::vector<std::uint32_t> vertexWords =
            Compile(*interop, vertexText.source, Renderer::SpirvStage::Vertex, "tavro_nri_point_shadow.vert");
        // As for the directional casters, this has to come before layout.Input().
        KeepReadAttributes(layout, vertexWords);
        std::vector<std::uint32_t> fragmentWords;
        if (!CasterFragmentWords(*interop, record, alpha, fragmentWords)) return fail();
        nri::RasterizationDesc rasterization;
        rasterization.cullMode = nri::CullMode::NONE;
        rasterization.depthBias = {0.0f, 0.0f, 2.0f};
        pipeline = CreateCasterPipeline(*core, *interop, casterLayout, vertexWords, fragmentWords, layout.Input(),
                                        topology, rasterization, nri::CompareFunc::LESS_EQUAL);
        if (pipeline == nullptr) return fail();
    } catch (const std::exception&) {
        return fail();
    }
    pointPipelines.emplace(key, pipeline);
    return pipeline;
}

nri::Pipeline* Impl::ContactPipeline(std::uint32_t variant) {
    // The range test comes first because `variant` indexes both three-element arrays.
    if (variant > 2 || contactPipelineFailed[variant]) return nullptr;
    if (contactPipelines[variant] != nullptr) return contactPipelines[variant];
    // Not counted as a failure: the variant can still be built by a call made after the contact
    // layout exists.
    if (core == nullptr || interop == nullptr || contactLayout == nullptr) return nullptr;
    nri::Pipeline* pipeline = nullptr;
    try {
        const std::string name = "tavro_contact_shadows_" + std::to_string(variant) + ".comp";
        const std::vector<std::uint32_t> words =
            Compile(*interop, ContactShadowComputeShader(variant), Renderer::SpirvStage::Compute, name.c_str());
        nri::ComputePipelineDesc desc;
        desc.pipelineLayout = contactLayout;
        desc.shader = Shader(nri::Stage::COMPUTE_SHADER, words);
        desc.pipelineCache = NriInteropAccess::PipelineCache(*interop);
        if (core->CreateComputePipeline(NriInteropAccess::Device(*interop), desc, pipeline) != nri::Result::SUCCESS ||
            pipeline == nullptr) {
            contactPipelineFailed[variant] = true;
            return nullptr;
        }
    } catch (const std::exception&) {
        contactPipelineFailed[variant] = true;
        return nullptr;
    }
    contactPipelines[variant] = pipeline;
    return pipeline;
}

// Every shell uses the same program and vertex format, so only the plan's two bias values tell
// these pipelines apart. They live in casterPipelines beside the pipelines of the draws.
nri::Pipeline* Impl::ShellPipeline(const DirectionalShadowFramePlan& plan) {
    Fnv h{kShellBasis};
    h.Bytes(plan.depthBiasConstant);
    h.Bytes(plan.depthBiasSlope);
    const std::uint64_t key = h.x;
    if (const auto found = casterPipelines.find(key); found != casterPipelines.end()) return found->second;
    if (failedCasterPipelines.contains(key) || core == nullptr || interop == nullptr) return nullptr;
    nri::Pipeline* pipeline = nullptr;
    try {
        const std::vector<std::uint32_t> vertexWords = Compile(
            *interop, Renderer3ds::RoomShadowShellVertexShader(), Renderer::SpirvStage::Vertex, "room_shadow_shell.vert");
        const std::vector<std::uint32_t> fragmentWords =
            Compile(*interop, kEmptyFragment, Renderer::SpirvStage::Fragment, "room_shadow_shell.frag");
        // Location 0 reads three floats at byte 0 and location 1 two unsigned integers at byte 12.
        // Offsets and formats must follow the fields of RoomShadowShellVertex and the inputs of
        // the shell's vertex program.
        const std::array<nri::VertexAttributeDesc, 2> attributes = {{
            {0, 0, nri::Format::RGB32_SFLOAT, 0},
            {1, 12, nri::Format::RG32_UINT, 0},
        }};
        nri::VertexStreamDesc stream;
        stream.stride = kShellVertexBytes;
        nri::VertexInputDesc input;
        input.attributes = attributes.data();
        input.attributeNum = static_cast<std::uint8_t>(attributes.size());
        input.streams = &stream;
        input.streamNum = 1;
        nri::RasterizationDesc rasterization;
        rasterization.depthBias = {plan.depthBiasConstant, 0.0f, plan.depthBiasSlope};
        // Uses the caster layout although the shell reads few of its ranges, so BindShell has to
        // fill the complete set.
        pipeline = CreateCasterPipeline(*core, *interop, casterLayout, vertexWords, fragmentWords, input,
                                        nri::Topology::TRIANGLE_LIST, rasterization, nri::CompareFunc::LESS_EQUAL);
        if (pipeline == nullptr) {
            failedCasterPipelines.insert(key);
            return nullptr;
        }
    } catch (const std::exception&) {
        failedCasterPipelines.insert(key);
        return nullptr;
    }
    casterPipelines.emplace(key, pipeline);
    return pipeline;
}

// Returns a pointer into `shells`. A std::map does not move its entries, so adding shells leaves
// the pointer valid; it ends when the entry is erased by a later call or by DestroyPipelines.
Impl::ShellGpu* Impl::ShellBuffer(const Renderer3ds::RoomShadowShell& shell, std::uint64_t frameId) {
    if (core == nullptr || interop == nullptr) return nullptr;
    for (auto it = shells.begin(); it != shells.end();) {
        // A buffer last used in frame 10 is destroyed by the first call from frame 13 on, past the
        // two frames that can be in flight. The first comparison guards the unsigned subtraction:
        // if frameId were lower than lastUse, the difference would wrap to a huge number and free
        // a buffer still in use.
        if (it->second.lastUse <= frameId && frameId - it->second.lastUse >= 3) {
            if (it->second.gpu.buffer != nullptr) core->DestroyBuffer(it->second.gpu.buffer);
            it = shells.erase(it);
        } else {
            ++it;
        }
    }
    // Found by key alone: the vertices are not compared, so a shell whose geometry changes needs a
    // new key to be uploaded again.
    if (const auto found = shells.find(shell.key); found != shells.end()) {
        found->second.lastUse = frameId;
        return &found->second.gpu;
    }
    const std::vector<Renderer3ds::RoomShadowShellVertex> vertices = Renderer3ds::RoomShadowShellVertices(shell);
    // Nothing is stored for an empty shell, and the next call computes its vertices again.
    if (vertices.empty()) return nullptr;
    const std::uint64_t bytes = vertices.size() * sizeof(Renderer3ds::RoomShadowShellVertex);
    nri::BufferDesc desc;
    desc.size = bytes;
    desc.usage = nri::BufferUsage::VERTEX_BUFFER;
    nri::Buffer* buffer = nullptr;
    if (core->CreateCommittedBuffer(NriInteropAccess::Device(*interop), nri::MemoryLocation::HOST_UPLOAD, 0.0f, desc,
                                    buffer) != nri::Result::SUCCESS ||
        buffer == nullptr) {
        return nullptr;
    }
    void* mapped = core->MapBuffer(*buffer, 0, bytes);
    // The buffer is not in the map yet, so it has to be destroyed here or nothing would own it.
    if (mapped == nullptr) {
        core->DestroyBuffer(buffer);
        return nullptr;
    }
    std::memcpy(mapped, vertices.data(), bytes);
    core->UnmapBuffer(*buffer);
    // The entry is made only after the copy has succeeded, so the map does not hold a shell
    // without its data.
    ShellEntry& entry = shells[shell.key];
    entry.gpu = {buffer, static_cast<std::uint32_t>(vertices.size())};
    entry.lastUse = frameId;
    return &entry.gpu;
}

nri::Descriptor* Impl::SampledView(const Renderer3ds::PicaSceneTextureBinding& binding) {
    if (interop == nullptr || binding.image == nullptr || binding.width == 0 || binding.height == 0 ||
        binding.mip_levels == 0) {
        return nullptr;
    }
    constexpr std::uint32_t kImageType2D = 1;
    constexpr std::uint32_t kSampledUsage = 0x4;
    // These numbers are Vulkan formats, and the one chosen must be the format the image was
    // created with.
    const std::uint32_t format = binding.integer_format == 1 ? 98u : 37u;  // R32_UINT, R8G8B8A8_UNORM
    if (!interop->WrapTexture(binding.image, format, kImageType2D, kSampledUsage, binding.width, binding.height,
                              binding.mip_levels, 1, 1)) {
        return nullptr;
    }
    // The view comes from the interop context. It is not added to a frame's transient list, and
    // this pass does not destroy it.
    return NriInteropAccess::TextureView(*interop, binding.image, false);
}

nri::Descriptor* Impl::Sampler(const Renderer3ds::PicaSceneTextureBinding& binding) {
    if (core == nullptr || interop == nullptr) return nullptr;
    const nri::SamplerDesc desc = ShadowCasterSamplerDesc(binding);
    // Anisotropy and addressW are left out because ShadowCasterSamplerDesc gives them constant
    // values; a field that starts to vary has to be hashed. The seed is also used for pipelines,
    // but samplers have a map of their own, so the keys cannot meet.
    Fnv h{kCasterBasis};
    h.Byte(static_cast<std::uint8_t>(desc.magnification));
    h.Byte(static_cast<std::uint8_t>(desc.minification));
    h.Byte(static_cast<std::uint8_t>(desc.mip));
    h.Bytes(desc.mipMin);
    h.Bytes(desc.mipMax);
    h.Byte(static_cast<std::uint8_t>(desc.addressU));
    h.Byte(static_cast<std::uint8_t>(desc.addressV));
    h.Byte(desc.integerBorder ? 1 : 0);
    if (const auto found = samplers.find(h.x); found != samplers.end()) return found->second;
    nri::Descriptor* sampler = nullptr;
    if (core->CreateSampler(NriInteropAccess::Device(*interop), desc, sampler) != nri::Result::SUCCESS ||
        sampler == nullptr) {
        return nullptr;  // tried again next time
    }
    samplers.emplace(h.x, sampler);
    return sampler;
}

// Works in two parts: everything that can fail is done first, then a slot is taken and written. On
// false no slot is used up, but `prepared` may already hold the vertex buffer, so callers must
// ignore it.
bool Impl::BindCaster(FrameDescriptors& frame, const PicaSceneFrame& sceneFrame, const PicaResolvedDrawRecord& record,
                      const std::array<float, 16>& lightViewProjection, PreparedCaster& prepared) {
    // The set and the view are both indexed by nextSet, so both lists are tested. A full frame
    // refuses further casters until its counter starts again.
    if (core == nullptr || interop == nullptr || frame.nextSet >= frame.sets.size() ||
        frame.nextSet >= frame.views.size() || frame.mapped == nullptr) {
        return false;
    }
    if (record.uniform_buffer == nullptr || record.vertex_buffer == nullptr ||
        !interop->WrapBuffer(record.uniform_buffer, record.uniform_buffer_size, nullptr) ||
        !interop->WrapBuffer(record.vertex_buffer, record.vertex_buffer_size, nullptr)) {
        return false;
    }
    nri::Buffer* uniforms = NriInteropAccess::Buffer(*interop, record.uniform_buffer);
    nri::Buffer* vertices = NriInteropAccess::Buffer(*interop, record.vertex_buffer);
    if (uniforms == nullptr || vertices == nullptr) return false;
    prepared.vertexBuffer = vertices;

    // Offsets and lengths come from the draw record, so each range is tested against its buffer
    // before the GPU is pointed at it.
    if (!Inside(record.vertex_uniforms.offset, record.vertex_uniforms.length, record.uniform_buffer_size)) return false;
    for (const Renderer3ds::PicaSceneVertexBufferBinding& binding : sceneFrame.VertexBindings(record)) {
        if (binding.size == 0 || binding.stride == 0 ||
            !Inside(binding.offset, binding.size, record.vertex_buffer_size)) {
            return false;
        }
    }
    // Indices take 2 bytes each, so 36 of them need 72 bytes from index_offset on. The count is
    // widened to 64 bits before the multiplication so that a large one cannot wrap.
    if (record.indexed != 0 &&
        !Inside(record.index_offset, 2 * std::uint64_t{record.draw_count}, record.vertex_buffer_size)) {
        return false;
    }
    ShadowMatrix viewToWorld{};
    // The caster needs the way back from view to world space, so a draw without a view matrix, or
    // with one that cannot be inverted, casts nothing.
    if (record.world_to_view_present == 0 || !InvertDirectionalShadowMatrix(record.world_to_view, viewToWorld)) {
        return false;
    }

    // Each view goes on the frame's transient list as soon as it exists. If a later step returns
    // false it is still released with the frame's other views.
    const auto view = [&](std::uint64_t offset, std::uint64_t size) -> nri::Descriptor* {
        nri::BufferViewDesc desc;
        desc.buffer = uniforms;
        desc.viewType = nri::BufferViewType::CONSTANT;
        desc.offset = offset;
        desc.size = size;
        nri::Descriptor* descriptor = nullptr;
        if (core->CreateBufferView(desc, descriptor) != nri::Result::SUCCESS || descriptor == nullptr) return nullptr;
        frame.transient.push_back(descriptor);
        return descriptor;
    };
    nri::Descriptor* vertexUniforms = view(record.vertex_uniforms.offset, record.vertex_uniforms.length);
    if (vertexUniforms == nullptr) return false;

    // Everything an alpha caster reads is checked before the slot is taken.
    const bool alpha = UsesAlphaCasterProgram(record);
    // Ranges by index: 0 vertex uniforms, 1 the arena slot, 2 to 4 textures, 5 fragment uniforms,
    // 6 to 8 their samplers, 9 the lookup table and 10 its sampler. The order must match the
    // caster layout.
    std::array<nri::Descriptor*, 11> descriptors{};
    descriptors[0] = vertexUniforms;
    if (alpha) {
        if (!Inside(record.fragment_uniforms.offset, record.fragment_uniforms.length, record.uniform_buffer_size)) {
            return false;
        }
        descriptors[5] = view(record.fragment_uniforms.offset, record.fragment_uniforms.length);
        if (descriptors[5] == nullptr) return false;
        // The three units are needed whether or not the material samples them: one without a
        // usable image refuses the caster.
        for (std::size_t unit = 0; unit < 3; ++unit) {
            descriptors[2 + unit] = SampledView(record.textures[unit]);
            descriptors[6 + unit] = Sampler(record.textures[unit]);
            if (descriptors[2 + unit] == nullptr || descriptors[6 + unit] == nullptr) return false;
        }
        // An unbound lookup table is allowed; ranges 9 and 10 then get placeholders in the loop
        // below.
        if (record.lookup_table.bound == 1) {
            descriptors[9] = SampledView(record.lookup_table);
            descriptors[10] = Sampler(record.lookup_table);
            if (descriptors[9] == nullptr || descriptors[10] == nullptr) return false;
        }
    }

    // Unused ranges hold placeholders; the draw reads none of them.
    for (std::size_t range = 2; range < descriptors.size(); ++range) {
        if (descriptors[range] != nullptr) continue;
        const bool sampler = range == 6 || range == 7 || range == 8 || range == 10;
        descriptors[range] = range == 5 ? vertexUniforms : sampler ? placeholderSampler : placeholderView;
        if (descriptors[range] == nullptr) return false;
    }
    const std::uint32_t rangeCount = static_cast<std::uint32_t>(descriptors.size());
    // Nothing after this line can fail, so a slot that is taken always ends up fully written.
    const std::uint32_t slot = frame.nextSet++;
    // With a stride of 256, slot 3 starts at byte 768. The stride can be larger than the 128 bytes
    // written, so addresses must use it and not the slot size.
    std::uint8_t* arena = frame.mapped + slot * frame.stride;
    // Two 4x4 float matrices of 64 bytes fill the slot: view-to-world first, then the light
    // matrix. BindShell keeps the same order.
    std::memcpy(arena, viewToWorld.data(), 64);
    std::memcpy(arena + 64, lightViewProjection.data(), 64);
    descriptors[1] = frame.views[slot];
    std::array<nri::DescriptorRangeUpdateDesc, 11> updates{};
    for (std::uint32_t i = 0; i < rangeCount; ++i) updates[i] = {&descriptors[i], 1, 0};
    // Overwrites the set in place, so the GPU must have finished the earlier frame that used these
    // descriptors.
    core->UpdateDescriptorRanges(*frame.sets[slot], 0, rangeCount, updates.data());
    prepared.set = frame.sets[slot];
    return true;
}

// Creates no buffer views, as a shell has no uniforms of its own; the arena slot is its only input
// besides the vertices. The placeholders are tested up front so that no slot is lost on failure.
bool Impl::BindShell(FrameDescriptors& frame, const std::array<float, 16>& lightViewProjection, const ShellGpu& shell,
                     PreparedCaster& prepared) {
    if (core == nullptr || shell.buffer == nullptr || frame.nextSet >= frame.sets.size() ||
        frame.nextSet >= frame.views.size() || frame.mapped == nullptr || placeholderView == nullptr ||
        placeholderSampler == nullptr) {
        return false;
    }
    const std::uint32_t slot = frame.nextSet++;
    std::uint8_t* arena = frame.mapped + slot * frame.stride;
    // Clears the matrix left by an earlier user of this slot, as the arena is reused from frame to
    // frame.
    std::memset(arena, 0, 64);
    std::memcpy(arena + 64, lightViewProjection.data(), 64);
    // The shell program reads its transform at binding 30; binding 0 carries the same slot.
    std::array<nri::Descriptor*, 11> descriptors{};
    for (std::size_t range = 0; range < descriptors.size(); ++range) {
        const bool sampler = range == 6 || range == 7 || range == 8 || range == 10;
        // The three constant buffer ranges all view this shell's slot, which gives range 5 a valid
        // buffer without a placeholder.
        const bool buffer = range == 0 || range == 1 || range == 5;
        descriptors[range] = buffer ? frame.views[slot] : sampler ? placeholderSampler : placeholderView;
    }
    std::array<nri::DescriptorRangeUpdateDesc, 11> updates{};
    for (std::uint32_t i = 0; i < updates.size(); ++i) updates[i] = {&descriptors[i], 1, 0};
    core->UpdateDescriptorRanges(*frame.sets[slot], 0, static_cast<std::uint32_t>(updates.size()), updates.data());
    prepared.set = frame.sets[slot];
    prepared.vertexBuffer = shell.buffer;
    return true;
}

// Does not wait for the GPU, so the device must already be idle. Without a core interface it
// returns at once and leaves the maps as they are.
void Impl::DestroyPipelines() {
    if (core == nullptr) return;
    for (auto& [key, entry] : shells) {
        if (entry.gpu.buffer != nullptr) core->DestroyBuffer(entry.gpu.buffer);
    }
    for (auto& [key, pipeline] : casterPipelines) core->DestroyPipeline(pipeline);
    for (auto& [key, pipeline] : pointPipelines) core->DestroyPipeline(pipeline);
    for (auto& [key, sampler] : samplers) core->DestroyDescriptor(sampler);
    // The maps still hold destroyed handles, so they are emptied at once; this also makes a second
    // call harmless.
    shells.clear();
    casterPipelines.clear();
    pointPipelines.clear();
    // Forgetting the failures lets a pass that is initialized again try every pipeline anew,
    // perhaps on another device.
    failedPointPipelines.clear();
    failedCasterPipelines.clear();
    samplers.clear();
}

}  // namespace Fast::Tavro
