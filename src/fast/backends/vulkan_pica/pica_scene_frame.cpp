/*
 * Validates the draws of one frame and keeps them as resolved records. BeginFrame drops the
 * previous records and then trims the shader and vertex layout catalogs; Record checks a
 * description, resolves four shader programs and a layout, and appends one record; the accessors
 * and Stats read the result back. Records hold raw pointers into the catalogs, which outlive a
 * frame, so a catalog entry may be dropped only while no record exists. Vertex buffer bindings of
 * all draws share one array, which a record addresses by first index and count. Draws offered
 * before BeginFrame or after Reset are rejected.
 */
#include "fast/backends/vulkan_pica/pica_scene_frame.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fast/frame_last_use.h"
#include "fast/pica/decode/pica_uniform_bytes.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_source_identity.h"

namespace Fast::Tavro {

namespace {

using Renderer3ds::PicaNriPackedVertexAttribute;
using Renderer3ds::PicaNriPackedVertexBinding;
using Renderer3ds::PicaResolvedDrawRecord;
using Renderer3ds::PicaResolvedVertexLayout;
using Renderer3ds::PicaSceneShaderProgram;
using Renderer3ds::PicaSceneShaderStage;
using Renderer3ds::PicaSceneTextureBinding;
using Renderer3ds::PicaSceneVertexBufferBinding;
using Renderer3ds::PicaShaderHookLayout;
using Renderer3ds::PicaShaderSourceIdentity;
using Renderer3ds::PicaUniformRange;
using Renderer3ds::PicaVertexShaderHookLayout;
using Status = PicaSceneRecordStatus;

constexpr std::uint64_t kFnvBasis = 0x14650fb0739d0383ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

// Mixes the low `bytes` bytes of `value` into `hash`, lowest byte first, with an xor and then a
// multiply for each byte. A 16-bit 0x0102 goes in as 0x02 and then 0x01, whatever the host byte
// order. `bytes` must not exceed 8, or the shift would reach the width of the 64-bit value.
template <typename T>
void Fold(std::uint64_t& hash, T value, std::size_t bytes = sizeof(T)) {
    const auto bits = static_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < bytes; ++i) {
        hash = (hash ^ ((bits >> (8 * i)) & 0xFF)) * kFnvPrime;
    }
}

// Works from element counts, not vector capacity, so the amount added when a layout is stored
// equals the amount taken off at eviction. That balance needs stored layouts to stay unchanged.
std::uint64_t LayoutBytes(const PicaResolvedVertexLayout& layout) {
    return sizeof(PicaResolvedVertexLayout) + layout.bindings.size() * sizeof(PicaNriPackedVertexBinding) +
           layout.attributes.size() * sizeof(PicaNriPackedVertexAttribute);
}

// An identity with either hash or the length at zero is treated as absent, and callers then fall
// back to comparing the text itself.
bool Complete(const PicaShaderSourceIdentity& identity) {
    return identity.hash_a != 0 && identity.hash_b != 0 && identity.source_length != 0;
}

// Evaluated without overflow: offset <= size and length <= size - offset.
bool Inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    // The first test guards the subtraction against wrapping. With size 112, offset 100 and length
    // 12 fit exactly (12 <= 12), offset 113 fails before the subtraction, and an empty range at
    // offset 112 still counts as inside.
    return offset <= size && length <= size - offset;
}

bool Inside(const PicaUniformRange& range, std::uint64_t size) { return Inside(range.offset, range.length, size); }

// A fragment layout worth keeping: analysed outputs without overflow or duplicates, describing `text`.
bool UsableFragmentHooks(const PicaShaderHookLayout& layout, std::string_view text) { return layout.ValidFor(text); }

// Covers the same fields that LayoutKey hashes. A field added to one must be added to the other,
// or layouts that differ in it could be merged or equal ones stored twice.
bool SameBinding(const PicaNriPackedVertexBinding& a, const PicaNriPackedVertexBinding& b) {
    return a.binding == b.binding && a.packed_stride == b.packed_stride && a.per_instance == b.per_instance;
}

bool SameAttribute(const PicaNriPackedVertexAttribute& a, const PicaNriPackedVertexAttribute& b) {
    return a.location == b.location && a.binding == b.binding && a.packed_offset == b.packed_offset &&
           a.format == b.format && a.component_count == b.component_count &&
           a.source_byte_offset == b.source_byte_offset;
}

// Hashes field by field instead of over raw memory, so padding bytes cannot make equal layouts
// differ. Each list is preceded by its length, which marks where the bindings end and the
// attributes begin. The result is a bucket key, not proof of equality; ResolveLayout still
// compares the contents.
std::uint64_t LayoutKey(std::span<const PicaNriPackedVertexBinding> bindings,
                        std::span<const PicaNriPackedVertexAttribute> attributes) {
    std::uint64_t hash = kFnvBasis;
    Fold(hash, std::uint64_t{bindings.size()});
    for (const PicaNriPackedVertexBinding& binding : bindings) {
        Fold(hash, binding.binding);
        Fold(hash, binding.packed_stride);
        Fold(hash, static_cast<std::uint8_t>(binding.per_instance));
    }
    Fold(hash, std::uint64_t{attributes.size()});
    for (const PicaNriPackedVertexAttribute& attribute : attributes) {
        Fold(hash, attribute.location);
        Fold(hash, attribute.binding);
        Fold(hash, attribute.packed_offset);
        Fold(hash, attribute.format);
        Fold(hash, attribute.component_count);
        Fold(hash, attribute.source_byte_offset);
    }
    return hash;
}

// No sample yet: every field zero but the multiplier (1) and the blend factor (1.0), so a reader that
// skips the availability check still finds a whole, unblended frame.
Renderer3ds::PicaFrameTemporalSample ResetTemporalSample() {
    Renderer3ds::PicaFrameTemporalSample sample{};
    sample.version = 0;
    sample.subframes = 1;
    sample.alpha = 1.0f;
    return sample;
}

// Looks at the description alone: an image handle, a nonzero extent and at least one mip level.
// The `bound` flag plays no part, so an unbound entry must pass as well.
bool ValidTexture(const PicaSceneTextureBinding& texture) {
    return texture.image != nullptr && texture.width != 0 && texture.height != 0 && texture.mip_levels != 0;
}

// Saturates instead of wrapping, so a count beyond 32 bits reads as the maximum and not as a small
// number.
std::uint32_t ClampToU32(std::size_t value) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

// The caster counts, catalog byte sizes and eviction totals that Stats also reports have no key in
// this table.
constexpr const char* kStatKeys[] = {
    "pica_scene_frame_draw_count",
    "pica_scene_frame_temporal_sample_count",
    "pica_scene_frame_synthetic_temporal_sample_count",
    "pica_scene_frame_temporal_sample_multiplier",
    "pica_scene_frame_temporal_sample_ordinal",
    "pica_scene_frame_scene_domain_draw_count",
    "pica_scene_frame_ui_domain_draw_count",
    "pica_scene_frame_unknown_domain_draw_count",
    "pica_scene_frame_opaque_world_layer_draw_count",
    "pica_scene_frame_transparent_world_layer_draw_count",
    "pica_scene_frame_atmosphere_layer_draw_count",
    "pica_scene_frame_ui_layer_draw_count",
    "pica_scene_frame_unknown_layer_draw_count",
    "pica_scene_frame_native_cmb_pass_provenance_draw_count",
    "pica_scene_frame_native_control_flow_provenance_draw_count",
    "pica_scene_frame_native_ui_lifecycle_provenance_draw_count",
    "pica_scene_frame_unknown_provenance_draw_count",
    "pica_scene_frame_resolved_raster_state_count",
    "pica_scene_frame_resolved_render_target_state_count",
    "pica_scene_frame_resolved_render_target_gpu_resource_count",
    "pica_scene_frame_resolved_material_state_count",
    "pica_scene_frame_native_lighting_state_count",
    "pica_scene_frame_native_fragment_lighting_state_count",
    "pica_scene_frame_native_fragment_lighting_enabled_draw_count",
    "pica_scene_frame_native_fog_state_count",
    "pica_scene_frame_native_transform_state_count",
    "pica_scene_frame_previous_native_transform_state_count",
    "pica_scene_frame_native_skeleton_state_count",
    "pica_scene_frame_previous_native_skeleton_state_count",
    "pica_scene_frame_rejected_draw_count",
    "pica_scene_frame_bound_texture_count",
    "pica_scene_frame_shader_catalog_entries",
    "pica_scene_frame_vertex_layout_catalog_entries",
    "pica_scene_frame_canonical_pipeline_entries",
    "pica_scene_frame_canonical_full_register_state_entries",
};

}  // namespace

// The table has static storage, so the span stays valid for the life of the program.
std::span<const char* const> PicaSceneFrameStatKeys() { return kStatKeys; }

// Holds the state of the current frame beside the catalogs that live across frames. ClearFrame
// touches the first group alone; Reset empties both.
struct PicaSceneFrame::Impl {
    // The stage is part of the key, so a vertex and a fragment shader may carry the same identity
    // number without clashing. Native and pipeline shaders of one stage share a namespace: the
    // same identity must mean the same text for both.
    struct ShaderKey {
        PicaSceneShaderStage stage = PicaSceneShaderStage::Vertex;
        std::uint64_t identity = 0;

        bool operator==(const ShaderKey&) const = default;
    };

    struct ShaderKeyHash {
        std::size_t operator()(const ShaderKey& key) const {
            std::uint64_t hash = kFnvBasis;
            Fold(hash, static_cast<std::uint8_t>(key.stage));
            Fold(hash, key.identity);
            return static_cast<std::size_t>(hash);
        }
    };

    // `identity` is computed from the stored text, not copied from the caller, so later draws can
    // be checked against it without comparing whole sources.
    struct CachedShader {
        PicaSceneShaderProgram program;
        PicaShaderSourceIdentity identity;
        std::uint64_t last_use_frame = 0;
    };

    // The layout sits behind a unique_ptr because its CachedLayout moves when the bucket vector
    // grows or is compacted, while records keep the layout's raw address.
    struct CachedLayout {
        std::unique_ptr<PicaResolvedVertexLayout> layout;
        std::uint64_t last_use_frame = 0;
    };

    // Counts the fixed struct size plus the source text. Hooks filled in later leave this figure
    // unchanged, so eviction subtracts exactly what insertion added.
    static std::uint64_t ShaderBytes(const CachedShader& cached) {
        return sizeof(CachedShader) + cached.program.source.size();
    }

    explicit Impl(std::uint64_t limit) : vertex_binding_limit(limit) {
        shaders.max_load_factor(1.0f);
        layouts.max_load_factor(1.0f);
        canonical_pipelines.max_load_factor(1.0f);
        canonical_register_states.max_load_factor(1.0f);
    }

    // Leaves the catalogs, their totals and the active flag alone. Clearing the vectors keeps
    // their capacity, so the next frame can fill them without allocating from scratch.
    void ClearFrame() {
        sample = ResetTemporalSample();
        draws.clear();
        vertex_bindings.clear();
        caster_flags.clear();
        counters.fill(0);
        canonical_pipelines.clear();
        canonical_register_states.clear();
    }

    void Count(PicaSceneFrameCounter counter) { ++counters[static_cast<std::size_t>(counter)]; }

    // Every refusal in Record goes through here, which keeps the rejected count in step with the
    // statuses returned.
    Status Reject(Status status) {
        Count(PicaSceneFrameCounter::RejectedDraws);
        return status;
    }

    const PicaSceneShaderProgram* ResolveShader(PicaSceneShaderStage stage, const PicaSceneShaderSource& shader,
                                                const PicaShaderSourceIdentity& supplied,
                                                const PicaVertexShaderHookLayout* vertexHooks,
                                                const PicaShaderHookLayout* fragmentHooks);
    const PicaResolvedVertexLayout* ResolveLayout(std::span<const PicaNriPackedVertexBinding> bindings,
                                                  std::span<const PicaNriPackedVertexAttribute> attributes);
    // At frame start, once the previous records are gone.
    void EvictUnusedCatalogEntries();

    // Upper limit on the bindings of all draws in a frame together, not per draw.
    std::uint64_t vertex_binding_limit;
    bool active = false;
    std::uint32_t frame_slot = 0;
    std::uint64_t frame_id = 0;
    Renderer3ds::PicaFrameTemporalSample sample = ResetTemporalSample();
    std::vector<PicaResolvedDrawRecord> draws;
    std::vector<PicaSceneVertexBufferBinding> vertex_bindings;
    // Runs parallel to `draws`: entry i belongs to draw i, so both must grow and be cleared
    // together.
    std::vector<std::uint8_t> caster_flags;
    // References to elements of an unordered_map survive a rehash, which is why records may point
    // at the programs stored here while more shaders are added. Erasing an entry does invalidate
    // them.
    std::unordered_map<ShaderKey, CachedShader, ShaderKeyHash> shaders;
    // Maps a layout hash to all layouts that share it, so a hash collision costs an extra
    // comparison and does not mix up two layouts.
    std::unordered_map<std::uint64_t, std::vector<CachedLayout>> layouts;
    std::array<std::uint32_t, static_cast<std::size_t>(PicaSceneFrameCounter::Count)> counters{};
    // Kept apart because `layouts.size()` counts buckets, and one bucket can hold several layouts.
    std::uint64_t layout_count = 0;
    std::uint64_t shader_bytes = 0;
    std::uint64_t layout_bytes = 0;
    std::uint64_t catalog_eviction_frames = PicaSceneFrame::kDefaultCatalogEvictionFrames;
    std::uint64_t shader_evictions = 0;
    std::uint64_t layout_evictions = 0;
    std::unordered_set<std::uint64_t> canonical_pipelines;
    std::unordered_set<std::uint64_t> canonical_register_states;
};

// Finds or adds the catalog entry for one shader, and returns null when the identity is already
// taken by other text, when the supplied identity does not fit the text, or when valid hooks
// disagree with the stored ones. Hooks are passed for the native shaders only. The returned
// pointer stays good until the entry is evicted or the catalog is reset.
const PicaSceneShaderProgram* PicaSceneFrame::Impl::ResolveShader(PicaSceneShaderStage stage,
                                                                  const PicaSceneShaderSource& shader,
                                                                  const PicaShaderSourceIdentity& supplied,
                                                                  const PicaVertexShaderHookLayout* vertexHooks,
                                                                  const PicaShaderHookLayout* fragmentHooks) {
    const ShaderKey key{stage, shader.shader_identity};
    if (const auto found = shaders.find(key); found != shaders.end()) {
        CachedShader& cached = found->second;
        PicaSceneShaderProgram& program = cached.program;
        // With a complete identity the hashes and length decide and the text is not compared,
        // which spares a full string comparison on repeated draws. The extra length test ties the
        // identity to the text actually passed in. Without one, the whole source is compared.
        const bool sameText = Complete(supplied)
                                  ? supplied.source_length == shader.source.size() && supplied == cached.identity
                                  : shader.source == program.source;
        // The first text stored under a key wins; the entry stays as it is and the new draw is
        // turned away.
        if (!sameText) return nullptr;
        cached.last_use_frame = frame_id;
        // The entry may have been created by a pipeline shader or by a draw without valid hooks,
        // so the first valid layout is filled in here. Later ones must equal it. The program is
        // shared, so records already pointing at it see the added hooks too.
        if (vertexHooks != nullptr && stage == PicaSceneShaderStage::Vertex && vertexHooks->ValidFor(shader.source)) {
            if (program.vertex_hooks.ValidFor(program.source)) {
                if (!(program.vertex_hooks == *vertexHooks)) return nullptr;
            } else {
                program.vertex_hooks = *vertexHooks;
            }
        }
        if (fragmentHooks != nullptr && stage == PicaSceneShaderStage::Fragment &&
            UsableFragmentHooks(*fragmentHooks, shader.source)) {
            if (UsableFragmentHooks(program.fragment_hooks, program.source)) {
                if (!(program.fragment_hooks == *fragmentHooks)) return nullptr;
            } else {
                program.fragment_hooks = *fragmentHooks;
            }
        }
        return &program;
    }

    // The text is hashed once, when it enters the catalog. A supplied identity that disagrees with
    // it is refused before anything is stored.
    const PicaShaderSourceIdentity identity = IdentifyPicaAotShaderSource(shader.source);
    if (Complete(supplied) && supplied != identity) return nullptr;
    CachedShader cached;
    cached.program.stage = stage;
    cached.program.shader_identity = shader.shader_identity;
    cached.program.source = std::string(shader.source);
    if (vertexHooks != nullptr && stage == PicaSceneShaderStage::Vertex && vertexHooks->ValidFor(shader.source)) {
        cached.program.vertex_hooks = *vertexHooks;
    }
    if (fragmentHooks != nullptr && stage == PicaSceneShaderStage::Fragment &&
        UsableFragmentHooks(*fragmentHooks, shader.source)) {
        cached.program.fragment_hooks = *fragmentHooks;
    }
    cached.identity = identity;
    cached.last_use_frame = frame_id;
    // Must run before the move below, which takes the source string out of `cached` and would make
    // it count as empty.
    shader_bytes += ShaderBytes(cached);
    return &shaders.emplace(key, std::move(cached)).first->second.program;
}

// Returns the stored layout equal to the given lists, adding one if there is none. Unlike
// ResolveShader it has no failure result, so Record can call it after its last check.
const PicaResolvedVertexLayout* PicaSceneFrame::Impl::ResolveLayout(
    std::span<const PicaNriPackedVertexBinding> bindings, std::span<const PicaNriPackedVertexAttribute> attributes) {
    const std::uint64_t key = LayoutKey(bindings, attributes);
    // Creates an empty bucket for an unknown key; the code below then puts a layout in it, so no
    // empty bucket is left behind.
    auto& candidates = layouts[key];
    for (CachedLayout& cached : candidates) {
        const PicaResolvedVertexLayout& layout = *cached.layout;
        if (std::equal(bindings.begin(), bindings.end(), layout.bindings.begin(), layout.bindings.end(),
                       SameBinding) &&
            std::equal(attributes.begin(), attributes.end(), layout.attributes.begin(), layout.attributes.end(),
                       SameAttribute)) {
            cached.last_use_frame = frame_id;
            return cached.layout.get();
        }
    }
    auto layout = std::make_unique<PicaResolvedVertexLayout>();
    // Two different layouts can carry the same key after a hash collision, so the key alone does
    // not identify a layout; the pointer does.
    layout->key = key;
    layout->bindings.assign(bindings.begin(), bindings.end());
    layout->attributes.assign(attributes.begin(), attributes.end());
    layout_bytes += LayoutBytes(*layout);
    ++layout_count;
    candidates.push_back({std::move(layout), frame_id});
    return candidates.back().layout.get();
}

// Drops shaders and layouts that have gone unused for longer than the set number of frames, and
// keeps the byte and entry totals in step. Ages are measured against `frame_id`, so the new
// frame's id must be set first.
void PicaSceneFrame::Impl::EvictUnusedCatalogEntries() {
    shader_evictions += EvictUnusedForMoreThan(
        shaders, frame_id, catalog_eviction_frames, [](const auto& entry) { return entry.second.last_use_frame; },
        [this](const auto& entry) { shader_bytes -= ShaderBytes(entry.second); });
    for (auto bucket = layouts.begin(); bucket != layouts.end();) {
        std::vector<CachedLayout>& candidates = bucket->second;
        // remove_if calls the predicate once per element, so each evicted layout is subtracted
        // once. The size has to be read here, because the elements left behind the new end may
        // already have been moved from.
        const auto unused = std::remove_if(candidates.begin(), candidates.end(), [this](const CachedLayout& cached) {
            if (!UnusedForMoreThan(cached.last_use_frame, frame_id, catalog_eviction_frames)) return false;
            layout_bytes -= LayoutBytes(*cached.layout);
            return true;
        });
        const auto evicted = static_cast<std::uint64_t>(candidates.end() - unused);
        candidates.erase(unused, candidates.end());
        layout_evictions += evicted;
        layout_count -= evicted;
        // Erasing an emptied bucket keeps the map from collecting keys without layouts. erase
        // returns the following iterator, so the loop must not step again in that case.
        bucket = candidates.empty() ? layouts.erase(bucket) : std::next(bucket);
    }
}

// A requested limit above kMaximumVertexBindings is lowered to it without notice; a limit of 0
// makes every draw with bindings overflow.
PicaSceneFrame::PicaSceneFrame(std::uint64_t vertexBindingLimit)
    : impl_(std::make_unique<Impl>(std::min(vertexBindingLimit, kMaximumVertexBindings))) {}

// The destructor and moves are defined here, where Impl is a complete type, as unique_ptr needs to
// delete it. A moved-from frame has no Impl and may only be destroyed or assigned to.
PicaSceneFrame::~PicaSceneFrame() = default;
PicaSceneFrame::PicaSceneFrame(PicaSceneFrame&&) noexcept = default;
PicaSceneFrame& PicaSceneFrame::operator=(PicaSceneFrame&&) noexcept = default;

void PicaSceneFrame::BeginFrame(std::uint32_t frameSlot, std::uint64_t frameId) {
    impl_->active = true;
    impl_->frame_slot = frameSlot;
    impl_->frame_id = frameId;
    // The order matters: records point into the catalogs, so they have to be gone before eviction
    // frees entries, otherwise they would dangle.
    impl_->ClearFrame();
    impl_->EvictUnusedCatalogEntries();
}

// Takes effect at the next BeginFrame, and survives Reset.
void PicaSceneFrame::SetCatalogEvictionFrames(std::uint64_t frames) { impl_->catalog_eviction_frames = frames; }

// Call it after BeginFrame, which resets the sample. A refused sample leaves the current one in
// place, and a later accepted one replaces it.
bool PicaSceneFrame::SetTemporalSample(const Renderer3ds::PicaFrameTemporalSample& sample) {
    if (!impl_->active || !sample.Available()) return false;
    impl_->sample = sample;
    return true;
}

void PicaSceneFrame::Reset() {
    Impl& impl = *impl_;
    impl.active = false;
    impl.frame_slot = 0;
    impl.frame_id = 0;
    // Drops the records before the catalogs they point into. With the catalogs emptied no old
    // last-use frame remains, so frame ids may start again from any value. Eviction totals are not
    // cleared.
    impl.ClearFrame();
    impl.shaders.clear();
    impl.layouts.clear();
    impl.layout_count = 0;
    impl.shader_bytes = 0;
    impl.layout_bytes = 0;
}

// Runs in two parts: checks that can refuse the draw, then building and appending the record,
// which has no refusal. Refused draws add nothing to the draw list or the binding array. The
// description and the memory its spans view need to last only for the call as far as the checks
// and hashes here are concerned.
PicaSceneRecordStatus PicaSceneFrame::Record(const PicaSceneDrawRecordDesc& desc) {
    Impl& impl = *impl_;
    if (!impl.active) return impl.Reject(Status::FrameInactive);
    if (desc.native_vertex.source.empty() || desc.native_fragment.source.empty() ||
        desc.pipeline_vertex.source.empty() || desc.pipeline_fragment.source.empty()) {
        return impl.Reject(Status::MissingShaderSource);
    }
    if (desc.packed_bindings.empty() || desc.packed_attributes.empty()) {
        return impl.Reject(Status::MissingVertexLayout);
    }
    // The three flags must be exactly 1; any other nonzero value is refused as well.
    if (desc.raster.resolved != 1) return impl.Reject(Status::UnresolvedRasterState);
    if (desc.target.resolved != 1) return impl.Reject(Status::UnresolvedTargetState);
    if (desc.material.resolved != 1) return impl.Reject(Status::UnresolvedMaterialState);

    const std::uint64_t uniformSize = desc.uniform_buffer_size;
    if (desc.uniform_buffer == nullptr || desc.vertex_uniforms.length == 0 ||
        !Inside(desc.vertex_uniforms, uniformSize)) {
        return impl.Reject(Status::InvalidUniformRange);
    }
    const bool previous = desc.previous_vertex_uniforms_present != 0;
    // The previous range is checked only when flagged as present, and its byte view must then
    // match the range length, since those bytes are hashed and decoded as the contents of that
    // range.
    if (previous && (desc.previous_vertex_uniforms.length == 0 || !Inside(desc.previous_vertex_uniforms, uniformSize) ||
                     desc.previous_vertex_uniforms.length != desc.previous_vertex_uniform_bytes.size())) {
        return impl.Reject(Status::InvalidUniformRange);
    }
    // These three blocks are optional: length 0 means absent, and the offset is then not looked
    // at.
    for (const PicaUniformRange& range :
         {desc.fragment_uniforms, desc.effect_uniforms, desc.fragment_lighting_uniforms}) {
        if (range.length != 0 && !Inside(range, uniformSize)) return impl.Reject(Status::InvalidUniformRange);
    }

    const std::uint64_t vertexSize = desc.vertex_buffer_size;
    if (desc.vertex_buffer == nullptr || desc.vertex_bindings.empty() || desc.draw_count == 0) {
        return impl.Reject(Status::InvalidGeometryRange);
    }
    for (const PicaSceneVertexBufferBinding& binding : desc.vertex_bindings) {
        if (binding.size == 0 || binding.stride == 0 || !Inside(binding.offset, binding.size, vertexSize)) {
            return impl.Reject(Status::InvalidGeometryRange);
        }
    }
    // Indices are 2 bytes each and lie in the vertex buffer. Six indices at offset 100 need 12
    // bytes, so a buffer of 112 is just enough. The count is widened to 64 bits first, so doubling
    // a large 32-bit count cannot wrap.
    if (desc.indexed != 0 && !Inside(desc.index_offset, 2 * std::uint64_t{desc.draw_count}, vertexSize)) {
        return impl.Reject(Status::InvalidGeometryRange);
    }
    const std::uint64_t bindingCount = desc.vertex_bindings.size();
    // The stored total stays within the limit, so the subtraction cannot wrap. With a limit of 100
    // and 98 stored, a draw with 2 bindings fits and one with 3 is refused.
    if (bindingCount > impl.vertex_binding_limit ||
        bindingCount > impl.vertex_binding_limit - impl.vertex_bindings.size()) {
        return impl.Reject(Status::VertexBindingOverflow);
    }

    std::uint8_t seenUnits = 0;
    std::uint8_t boundUnits = 0;
    for (const PicaSceneTextureBinding& texture : desc.textures) {
        // The unit is tested first, which keeps the shift small and later keeps the index into
        // `record.textures` within 0 to 2. A unit listed twice is refused, even if one of the two
        // is unbound.
        if (texture.unit > 2 || (seenUnits & (1u << texture.unit)) != 0 || !ValidTexture(texture)) {
            return impl.Reject(Status::InvalidTextureBinding);
        }
        seenUnits |= static_cast<std::uint8_t>(1u << texture.unit);
        // Bit n stands for unit n, so textures bound on units 0 and 2 give 1 | 4 = 5.
        if (texture.bound != 0) boundUnits |= static_cast<std::uint8_t>(1u << texture.unit);
    }
    // The lookup table is checked when `bound` is exactly 1; otherwise it is ignored and the
    // record keeps its default.
    if (desc.lookup_table.bound == 1 && (!ValidTexture(desc.lookup_table) || desc.lookup_table.integer_format != 1)) {
        return impl.Reject(Status::InvalidTextureBinding);
    }

    // All four are resolved before any is judged, so a later conflict keeps the earlier programs.
    const PicaSceneShaderProgram* nativeVertex =
        impl.ResolveShader(PicaSceneShaderStage::Vertex, desc.native_vertex, desc.native_vertex_identity,
                           &desc.vertex_hooks, nullptr);
    const PicaSceneShaderProgram* nativeFragment =
        impl.ResolveShader(PicaSceneShaderStage::Fragment, desc.native_fragment, desc.native_fragment_identity,
                           nullptr, &desc.fragment_hooks);
    const PicaSceneShaderProgram* pipelineVertex = impl.ResolveShader(
        PicaSceneShaderStage::Vertex, desc.pipeline_vertex, desc.pipeline_vertex_identity, nullptr, nullptr);
    const PicaSceneShaderProgram* pipelineFragment = impl.ResolveShader(
        PicaSceneShaderStage::Fragment, desc.pipeline_fragment, desc.pipeline_fragment_identity, nullptr, nullptr);
    // This is the last refusal, so the counters raised further down cover recorded draws only.
    if (nativeVertex == nullptr || nativeFragment == nullptr || pipelineVertex == nullptr ||
        pipelineFragment == nullptr) {
        return impl.Reject(Status::ShaderIdentityConflict);
    }

    PicaResolvedDrawRecord record;
    // Copies just the header part shared by both types, including the raster, target and
    // composition fields that Stats reads. The other members have to be assigned one by one below.
    static_cast<Renderer3ds::PicaSceneDrawHeader&>(record) = desc;
    record.geometry_identity = desc.geometry_identity;
    record.geometry_persistent = desc.geometry_persistent;
    record.native_vertex_program = nativeVertex;
    record.native_fragment_program = nativeFragment;
    record.pipeline_vertex_program = pipelineVertex;
    record.pipeline_fragment_program = pipelineFragment;
    record.vertex_layout = impl.ResolveLayout(desc.packed_bindings, desc.packed_attributes);
    record.material = desc.material;
    record.uniform_buffer = desc.uniform_buffer;
    record.uniform_buffer_size = desc.uniform_buffer_size;
    record.vertex_uniforms = desc.vertex_uniforms;
    // The record keeps a hash and a buffer range, not the bytes, so whatever is needed from the
    // byte view must be taken during this call.
    record.vertex_uniform_hash = HashPicaUniformBytes(desc.vertex_uniform_bytes);
    if (previous) {
        record.previous_vertex_uniforms = desc.previous_vertex_uniforms;
        record.previous_vertex_uniform_hash = HashPicaUniformBytes(desc.previous_vertex_uniform_bytes);
        record.previous_vertex_uniforms_present = 1;
    }
    record.fragment_uniforms = desc.fragment_uniforms;
    record.fragment_uniform_hash = HashPicaUniformBytes(desc.fragment_uniform_bytes);
    record.effect_uniforms = desc.effect_uniforms;
    record.fragment_lighting_uniforms = desc.fragment_lighting_uniforms;
    record.translation_status = {1, static_cast<std::uint8_t>(Status::Recorded)};
    record.vertex_buffer = desc.vertex_buffer;
    record.vertex_buffer_size = desc.vertex_buffer_size;
    // Has to be read before this draw's bindings are appended. With 5 already stored and 2 new
    // ones, the record gets first 5 and count 2, and the array ends at 7. An index also survives a
    // reallocation of the array, which a pointer would not.
    record.vertex_binding_first = static_cast<std::uint32_t>(impl.vertex_bindings.size());
    record.vertex_binding_count = static_cast<std::uint32_t>(bindingCount);
    record.indexed = desc.indexed;
    record.index_offset = desc.index_offset;
    record.draw_count = desc.draw_count;
    record.base_vertex = desc.base_vertex;
    for (const PicaSceneTextureBinding& texture : desc.textures) {
        record.textures[texture.unit] = texture;
        if (texture.bound != 0) impl.Count(PicaSceneFrameCounter::BoundTextures);
    }
    record.bound_unit_mask = boundUnits;
    if (desc.lookup_table.bound == 1) record.lookup_table = desc.lookup_table;
    record.perspective = desc.perspective;

    record.environment = DecodePicaNativeDrawEnvironment(desc.vertex_uniform_bytes, desc.fragment_uniform_bytes,
                                                         desc.material.fragment_features);
    // The hooks tell the decoder how to read the uniforms, so they must describe this very source.
    // Without valid hooks the vertex state stays at its default.
    if (desc.vertex_hooks.ValidFor(desc.native_vertex.source)) {
        record.vertex_state = DecodePicaNativeVertexState(desc.vertex_uniform_bytes,
                                                          desc.previous_vertex_uniform_bytes, previous,
                                                          desc.vertex_hooks);
    }

    const Renderer3ds::PicaNativeDrawEnvironment& environment = record.environment;
    const Renderer3ds::PicaNativeVertexState& vertexState = record.vertex_state;
    if (environment.lighting.known != 0) impl.Count(PicaSceneFrameCounter::NativeLightingStates);
    if (environment.fragment_lights_known != 0) {
        impl.Count(PicaSceneFrameCounter::NativeFragmentLightingStates);
        if (environment.fragment_lighting != 0) impl.Count(PicaSceneFrameCounter::FragmentLightingEnabledDraws);
    }
    if (environment.fog.valid != 0) impl.Count(PicaSceneFrameCounter::NativeFogStates);
    // Slot 0 holds the state of the current uniforms and slot 1 that of the previous ones.
    if (vertexState.decoded[0] != 0) impl.Count(PicaSceneFrameCounter::NativeTransformStates);
    if (vertexState.decoded[1] != 0) impl.Count(PicaSceneFrameCounter::PreviousNativeTransformStates);
    if (vertexState.skinned[0] != 0) impl.Count(PicaSceneFrameCounter::NativeSkeletonStates);
    if (vertexState.skinned[1] != 0) impl.Count(PicaSceneFrameCounter::PreviousNativeSkeletonStates);

    // A caster needs the view-space hooks and a current transform the shadow passes can replay.
    const bool caster = desc.directional_caster_eligible == 1 && desc.perspective == 1 &&
                        nativeVertex->VertexHooksAvailable() &&
                        (nativeVertex->vertex_hooks.flags & Renderer3ds::PicaVertexHookFlag::kViewVector) != 0 &&
                        vertexState.decoded[0] != 0;
    if (caster) {
        impl.Count(PicaSceneFrameCounter::CasterDraws);
        if (environment.lighting.known != 0 && environment.lighting.enabled != 0 &&
            environment.fragment_lights_known != 0) {
            impl.Count(PicaSceneFrameCounter::CasterDrawsWithCompleteLighting);
        }
    }

    // The light selection weighs a caster's guest lights by its corner count.
    record.shadowEligible = caster ? 1 : 0;
    // For an indexed draw this is the index count, so 12 triangles weigh 36. Draws that cast no
    // shadow weigh 0.
    record.geometryWeight = caster ? record.draw_count : 0;

    // The binding, record and caster lists are extended together here, after all checks, so they
    // stay in step.
    impl.vertex_bindings.insert(impl.vertex_bindings.end(), desc.vertex_bindings.begin(), desc.vertex_bindings.end());
    impl.draws.push_back(std::move(record));
    impl.caster_flags.push_back(caster ? 1 : 0);
    // A zero id means none was given and is left out, so the sets count distinct real ids.
    if (desc.canonical.pipeline != 0) impl.canonical_pipelines.insert(desc.canonical.pipeline);
    if (desc.canonical.full_register_state != 0) {
        impl.canonical_register_states.insert(desc.canonical.full_register_state);
    }
    return Status::Recorded;
}

bool PicaSceneFrame::Active() const { return impl_->active; }
std::uint32_t PicaSceneFrame::FrameSlot() const { return impl_->frame_slot; }
std::uint64_t PicaSceneFrame::FrameId() const { return impl_->frame_id; }
const Renderer3ds::PicaFrameTemporalSample& PicaSceneFrame::TemporalSample() const { return impl_->sample; }

// The span is valid until the next Record, BeginFrame or Reset, since appending can move the
// storage.
std::span<const PicaResolvedDrawRecord> PicaSceneFrame::Draws() const { return impl_->draws; }

// Bundles the frame id with views of both arrays, so a reader can resolve the binding index and
// count of each record. The views do not own anything and end with the next Record, BeginFrame or
// Reset.
Renderer3ds::PicaResolvedDrawStreamView PicaSceneFrame::ResolvedDrawStream() const {
    Renderer3ds::PicaResolvedDrawStreamView view;
    view.frame_id = impl_->frame_id;
    view.draws = impl_->draws;
    view.vertex_bindings = impl_->vertex_bindings;
    return view;
}

std::span<const PicaSceneVertexBufferBinding> PicaSceneFrame::VertexBindings(
    const PicaResolvedDrawRecord& record) const {
    const std::vector<PicaSceneVertexBufferBinding>& bindings = impl_->vertex_bindings;
    // The record must belong to the current frame: the test catches a range past the end and
    // returns an empty span, but it cannot tell which frame a record came from.
    if (!Inside(record.vertex_binding_first, record.vertex_binding_count, bindings.size())) return {};
    return std::span(bindings).subspan(record.vertex_binding_first, record.vertex_binding_count);
}

// `index` is the position in Draws(). An index past the end gives false.
bool PicaSceneFrame::DirectionalShadowCaster(std::uint64_t index) const {
    return index < impl_->caster_flags.size() && impl_->caster_flags[index] != 0;
}

// Searches the recorded draws one after another, so the answer covers only what has been recorded
// so far. Address 0 means no target and matches nothing. Domain 1 is the one Stats counts as
// scene.
bool PicaSceneFrame::HasSceneDrawOnColorTarget(std::uint32_t colorAddress) const {
    if (colorAddress == 0) return false;
    return std::any_of(impl_->draws.begin(), impl_->draws.end(), [&](const PicaResolvedDrawRecord& record) {
        return record.composition_domain == 1 && record.target.color_address == colorAddress;
    });
}

PicaSceneFrameStats PicaSceneFrame::Stats() const {
    const Impl& impl = *impl_;
    PicaSceneFrameStats stats;
    stats.draws = ClampToU32(impl.draws.size());
    // Without an available sample these fields keep their defaults, so the reset multiplier of 1
    // is not reported as a real one.
    if (impl.sample.Available()) {
        stats.temporal_samples = 1;
        stats.synthetic_temporal_samples = impl.sample.interpolated ? 1 : 0;
        stats.sample_multiplier = impl.sample.subframes;
        stats.sample_ordinal = impl.sample.subframeIndex;
    }
    for (const PicaResolvedDrawRecord& record : impl.draws) {
        // Values above 2 are counted in no domain, so the three counts can add up to less than the
        // number of draws.
        switch (record.composition_domain) {
            case 0: ++stats.unknown_domain_draws; break;
            case 1: ++stats.scene_domain_draws; break;
            case 2: ++stats.ui_domain_draws; break;
            default: break;
        }
        // Layers 1 to 4 go to slots 0 to 3 and layer 0, the unknown one, goes to the last slot, so
        // layer 3 raises slot 2. Higher values are left out. Provenance below works the same way
        // with three known values and slot 3 for unknown.
        if (record.composition_layer >= 1 && record.composition_layer <= 4) {
            ++stats.layer_draws[record.composition_layer - 1];
        } else if (record.composition_layer == 0) {
            ++stats.layer_draws[4];
        }
        if (record.composition_provenance >= 1 && record.composition_provenance <= 3) {
            ++stats.provenance_draws[record.composition_provenance - 1];
        } else if (record.composition_provenance == 0) {
            ++stats.provenance_draws[3];
        }
        // Record refuses unresolved raster, material and target states, so these counts match the
        // number of draws.
        if (record.raster.resolved == 1) ++stats.resolved_raster_states;
        if (record.material.resolved == 1) ++stats.resolved_material_states;
        const Renderer3ds::PicaSceneTargetState& target = record.target;
        if (target.resolved == 1) {
            ++stats.resolved_target_states;
            // Stricter than `resolved`: both the color and the depth side need an image, a
            // surface, an extent and a format. A draw with color alone is therefore not counted
            // here.
            if (target.color_image != nullptr && target.color_surface != 0 && target.color_width != 0 &&
                target.color_height != 0 && target.color_vk_format != 0 && target.depth_image != nullptr &&
                target.depth_surface != 0 && target.depth_width != 0 && target.depth_height != 0 &&
                target.depth_vk_format != 0) {
                ++stats.resolved_target_gpu_resources;
            }
        }
    }
    stats.counters = impl.counters;
    stats.shader_catalog_entries = impl.shaders.size();
    stats.vertex_layout_catalog_entries = impl.layout_count;
    stats.canonical_pipeline_entries = impl.canonical_pipelines.size();
    stats.canonical_full_register_state_entries = impl.canonical_register_states.size();
    stats.shader_catalog_bytes = impl.shader_bytes;
    stats.vertex_layout_catalog_bytes = impl.layout_bytes;
    // Eviction totals run over the life of the object, unlike the counters above, which start at
    // zero each frame.
    stats.shader_catalog_evictions = impl.shader_evictions;
    stats.vertex_layout_catalog_evictions = impl.layout_evictions;
    return stats;
}

}  // namespace Fast::Tavro
