/*
 * Turns recognised draws of the frame into grass scene meshes and hands them to the scene bridge.
 * Publishing first asks the draw memo: a remembered draw has its transforms refreshed and is
 * published again, otherwise the full resolution runs and its answer, mesh or rejection, may be
 * stored. Resolution works from cheap state checks through texture hashing, vertex layout and
 * transforms to geometry extraction, leaving at the first failure. The same path serves two modes,
 * source draws that match a configured rule and overlay draws. Occurrence counters passed in by
 * the caller tell repeated surfaces apart, so the order of draws affects the keys.
 */
#include "fast/tavro/grass/native_pica_grass_hooks.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "fast/backends/vulkan_pica/pica_fixed_function_state.h"
#include "fast/directional_shadow_matrix.h"
#include "fast/pica/pica_native_texture_rules.h"
#include "fast/pica/pica_texture_base_level_hash.h"
#include "fast/records/pica_draw_view.h"
#include "fast/tavro/grass/grass_draw_memo.h"
#include "fast/tavro/grass/grass_geometry_registry.h"
#include "fast/tavro/grass/grass_hash.h"
#include "fast/tavro/grass/grass_overlay_alpha.h"
#include "fast/tavro/grass/grass_scene_bridge.h"
#include "fast/tavro/grass/grass_scene_mesh.h"
#include "fast/tavro/grass/grass_stage_profile.h"
#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "fast/tavro/grass/grass_twin_rules.h"
#include "fast/tavro/grass/native_pica_grass_overlay.h"
#include "fast/tavro/settings/interactive_grass_settings.h"
#include "tavro_native/pica/decode/pica_texture_rgba8.h"

namespace Fast {

namespace {

using ull = unsigned long long;
using Tavro::GrassStage;
using Tavro::GrassStageTimer;
using Tavro::GrassTextureWrap;

// Mixed into the geometry id of overlay meshes, so an overlay and a source mesh sharing one
// geometry start from different key material.
constexpr std::uint64_t kOverlayKeySalt = 0x67726173736D6173ull;
// The three limits cap diagnostic output over the life of the process, not per frame: the counters
// behind them are function statics that are not reset.
constexpr std::uint32_t kSourceLineLimit = 128;
constexpr std::uint32_t kRejectLineLimit = 64;
constexpr std::uint32_t kUvLineLimit = 48;

// Read once and kept, so changing the variable later has no effect here. GrassDiagnosticsNow reads
// it afresh on each call and governs just the UV lines. Either way the variable's presence counts,
// not its value.
bool GrassDiagnosticsOnce() {
    static const bool on = std::getenv("TAVRO_GRASS_DIAGNOSTICS") != nullptr;
    return on;
}
bool GrassDiagnosticsNow() { return std::getenv("TAVRO_GRASS_DIAGNOSTICS") != nullptr; }
// Only the exact value "0" turns reuse off. Lookups, repeat counts and stores still run in that
// case; the publish path merely declines to use what it finds.
bool MemoReuseOff() {
    static const bool off = [] {
        const char* value = std::getenv("CORVANE_GRASS_DRAW_MEMO");
        return value != nullptr && std::strcmp(value, "0") == 0;
    }();
    return off;
}

Tavro::GrassStageFrame* ProfileFrame() {
    return Tavro::GrassStageProfileEnabled() ? &Tavro::CurrentGrassStageFrame() : nullptr;
}
// The argument is a bare field name of the stage frame. With profiling off ProfileFrame gives null
// and nothing is counted. The do/while wrapper makes it one statement, so it can stand in an
// unbraced if.
#define GRASS_COUNT(counter)                                                    \
    do {                                                                        \
        if (Tavro::GrassStageFrame* frame_ = ProfileFrame()) ++frame_->counter; \
    } while (0)

// Values 1, 4, 5 and those above 7 give no result, which the resolver turns into a rejection
// rather than an approximate wrap.
std::optional<GrassTextureWrap> WrapOf(std::uint8_t pica) {
    switch (pica) {
    case 0: return GrassTextureWrap::Clamp;
    case 2:
    case 6:
    case 7: return GrassTextureWrap::Repeat;
    case 3: return GrassTextureWrap::Mirror;
    default: return std::nullopt;
    }
}

Renderer3ds::NativeBlendState BlendOf(const Renderer3ds::PicaDrawView& view) {
    Renderer3ds::NativeBlendState blend;
    blend.enabled = view.blend_enabled ? 1 : 0;
    blend.color_equation = view.blend_color_equation;
    blend.alpha_equation = view.blend_alpha_equation;
    blend.source_color_factor = view.blend_source_color;
    blend.destination_color_factor = view.blend_destination_color;
    blend.source_alpha_factor = view.blend_source_alpha;
    blend.destination_alpha_factor = view.blend_destination_alpha;
    return blend;
}

// Returns the first match as a pointer into the view's own list, so it must not be kept beyond the
// view. Null means the shader location is not fed by an attribute.
const Renderer3ds::PicaVertexAttributeView* AttributeAt(const Renderer3ds::PicaDrawView& view, std::uint8_t location) {
    for (const Renderer3ds::PicaVertexAttributeView& attribute : view.vertex_attributes) {
        if (attribute.location == location) return &attribute;
    }
    return nullptr;
}

const Renderer3ds::PicaVertexBindingView* BindingOf(const Renderer3ds::PicaDrawView& view, std::uint8_t binding) {
    for (const Renderer3ds::PicaVertexBindingView& candidate : view.vertex_bindings) {
        if (candidate.binding == binding) return &candidate;
    }
    return nullptr;
}

// The stream carries the bytes of the whole binding, and the attribute's place inside each vertex
// is given by the layout offset. Position and texcoord may therefore share a binding and differ in
// offset, format and component count.
Tavro::GrassVertexStream StreamOf(const Renderer3ds::PicaVertexBindingView& binding,
                                  const Renderer3ds::PicaVertexAttributeView& attribute) {
    Tavro::GrassVertexStream stream;
    stream.bytes = binding.bytes;
    stream.layout.stride = binding.stride;
    stream.layout.format = attribute.format;
    stream.layout.components = attribute.component_count;
    stream.layout.offset = attribute.byte_offset;
    return stream;
}

// The state facts of one draw, gathered before any decision so that the diagnostic line can print
// each of them, even for a draw that fails.
struct Eligibility {
    bool tex0 = false;
    bool op = false;
    bool world = false;
    bool sample0 = false;
    bool pos = false;
    bool uv = false;
    bool depthTest = false;
    bool depthWrite = false;
    bool cmpAlways = false;
    bool perspective = false;
    bool rgb = false;
    bool translucent = false;
    std::uint8_t topology = 0;

    bool Source() const {
        // A source has to be an opaque, depth-tested and depth-writing perspective world draw with
        // a texture. Overlay candidates are judged separately by a looser test in the resolver.
        return tex0 && op && world && sample0 && pos && uv && depthTest && depthWrite && perspective && rgb &&
               !cmpAlways && !translucent && topology < 4;
    }
};

// The combined key of a recognised surface's occurrence in this frame.
void AssignMeshKeys(Tavro::GrassSceneMesh& mesh, bool overlay,
                    std::unordered_map<std::uint64_t, std::uint32_t>& occurrenceCounters) {
    using Tavro::GrassHashCombine;
    // Source keys depend on the texture content, while overlay keys leave it out, so an overlay
    // keeps its key when its texture changes.
    const std::uint64_t s1 =
        overlay ? (mesh.geometryId ^ kOverlayKeySalt) : GrassHashCombine(mesh.geometryId, mesh.textureContentHash);
    const std::uint64_t signature =
        GrassHashCombine(GrassHashCombine(s1, mesh.targetKey), std::uint64_t{mesh.targetSubKey});
    // A new signature starts at 0, so three identical draws into one target get 0, 1 and 2. The
    // numbers restart only when the caller empties the map, and they follow submission order.
    const std::uint32_t occurrence = occurrenceCounters[signature]++;
    std::uint64_t meshKey = GrassHashCombine(s1, std::uint64_t{occurrence});
    // Zero is replaced by 1 here and again for the final hash, so instanceKey is never 0.
    if (meshKey == 0) meshKey = 1;
    std::uint64_t meshHash =
        GrassHashCombine(GrassHashCombine(meshKey, mesh.targetKey), std::uint64_t{mesh.targetSubKey});
    if (meshHash == 0) meshHash = 1;
    mesh.instanceKey = meshHash;
}

// Reports why a draw was turned down. It holds a reference to the view and so must stay local to
// the call that made it. Members are filled by position at the point of use, so their order
// matters.
struct Rejecter {
    const Renderer3ds::PicaDrawView& view;
    bool overlay;
    std::uint64_t order;
    std::uint64_t textureHash = 0;
    std::uint64_t nativeTexture = 0;
    std::uint64_t observedHash = 0;

    // Returns false in every case, letting callers write "return reject(...)". The line counter is
    // shared by all instances, while overlay exclusions are reported without that limit.
    bool operator()(std::string_view reason) const {
        static std::uint32_t lines = 0;
        if (GrassDiagnosticsOnce() && lines < kRejectLineLimit) {
            ++lines;
            std::fprintf(stderr, "TAVRO grass configured source rejected: hash=%016llx reason=%.*s\n", ull(textureHash),
                         static_cast<int>(reason.size()), reason.data());
        }
        if (overlay) Tavro::ReportNativePicaGrassOverlayExclusion(view, reason, order, nativeTexture, observedHash);
        return false;
    }
};

// Decodes a texture the cache does not know yet and registers it under its content hash. An
// unsupported format, too few bytes or a failed decode leaves the cache without an entry from this
// call.
void ObserveSourceTexture(const Renderer3ds::PicaTextureView& texture, std::uint64_t hash) {
    Tavro::GrassTextureSourceCache& cache = Tavro::GrassTextureSourceCache::Instance();
    if (cache.Find(hash, false)) return;
    const std::optional<std::uint64_t> size = NativePicaEncodedMipSize(texture.format, texture.width, texture.height);
    if (!size || *size > texture.bytes.size()) return;
    std::vector<std::uint8_t> texels;
    // Just the base level is decoded: the bytes may hold further mip levels, and the size check
    // above guarantees that first() stays within the span.
    if (!::Tavro::Renderer::DecodePicaTextureRgba8(texture.format, texture.width, texture.height,
                                                   texture.bytes.first(static_cast<std::size_t>(*size)), texels,
                                                   nullptr)) {
        return;
    }
    cache.ObserveDecoded(hash, texture.width, texture.height, texels);
    (void)cache.Find(hash, true);  // stores the signature of a newly seen texture
}

}  // namespace

// On success fills out and returns true; on failure out is left untouched. The memoizable flag
// tells the caller whether the answer, including a rejection, may be stored for later draws with
// the same key.
bool ResolveNativePicaGrassSurface(const Renderer3ds::PicaDrawView& view, std::uint64_t frameIndex,
                                   std::unordered_map<std::uint64_t, std::uint32_t>& occurrenceCounters,
                                   const Tavro::InteractiveGrassSettings& settings, bool world, bool sample0,
                                   bool perspective, Tavro::GrassGeometryRegistry& registry, std::uint64_t sequenceId,
                                   std::uint64_t order, bool overlay, Tavro::GrassSceneMesh& out, bool& memoizable) {
    memoizable = true;
    // Held in an optional so that reset() can end the stage halfway through the function; an early
    // return ends it through the destructor.
    std::optional<GrassStageTimer> eligibilityTimer(std::in_place, GrassStage::Eligibility);

    if (settings.Sources.empty()) return false;
    // These overlay exits, like the others before the Rejecter is built, leave no exclusion
    // report.
    if (overlay && (view.native_actor_geometry || view.native_projected_shadow || !view.geometry_identity_available ||
                    view.stencil_enabled)) {
        return false;
    }

    const Renderer3ds::PicaTextureView* texture = nullptr;
    for (const Renderer3ds::PicaTextureView& candidate : view.textures) {
        if (candidate.slot == 0) {
            texture = &candidate;
            break;
        }
    }
    // Two locations are packed into one value, position in the low byte and texcoord in the next.
    // For example 0x0300 means position 0 and texcoord 3, and a byte of 0xFF means the draw has no
    // such attribute.
    const std::uint8_t positionLocation = static_cast<std::uint8_t>(view.cmb_vertex_semantic_locations & 0xFF);
    const std::uint8_t texcoordLocation = static_cast<std::uint8_t>(view.cmb_vertex_semantic_locations >> 8);
    Eligibility flags;
    flags.tex0 = texture != nullptr;
    flags.op = view.fragment_operation_mode == 0;
    flags.world = world;
    flags.sample0 = sample0;
    flags.pos = positionLocation != 0xFF;
    flags.uv = texcoordLocation != 0xFF;
    flags.depthTest = view.depth_test_enabled;
    flags.depthWrite = view.depth_write_enabled;
    flags.cmpAlways = view.depth_compare == 1;
    flags.perspective = perspective;
    // Any one of the three low mask bits is enough. A mask of 8 writes none of them and fails the
    // test.
    flags.rgb = (view.color_write_mask & 7u) != 0;
    flags.translucent = Tavro::UsesTranslucentBlend(BlendOf(view));
    flags.topology = view.topology;
    const bool eligible = flags.Source();
    // Unlike a source, an overlay may lack a texture and texcoords, skip depth writes and blend
    // translucently. Depth compare modes 0 and 1 are both ruled out.
    const bool overlayCandidate = overlay && flags.op && flags.pos && flags.world && flags.depthTest &&
                                  flags.perspective && view.depth_compare != 1 && view.depth_compare != 0 &&
                                  flags.rgb && flags.topology < 4;
    // With diagnostics on, an unsuitable draw goes on far enough to be hashed and logged; the mode
    // check after the log still turns it down.
    if (!eligible && !overlayCandidate && !GrassDiagnosticsOnce()) return false;
    eligibilityTimer.reset();

    std::uint64_t textureHash = 0;
    {
        GrassStageTimer timer(GrassStage::TextureHash);
        if (texture != nullptr) {
            // A draw without a texture keeps hash 0 and may continue as an overlay, but a texture
            // whose base level cannot be hashed ends the attempt.
            const std::optional<std::uint64_t> hash = ResolveNativeTextureBaseLevelContentHash(*texture);
            if (!hash) return false;
            textureHash = *hash;
        }
    }

    std::uint64_t observedHash = 0;
    bool configured = false;
    {
        GrassStageTimer timer(GrassStage::Eligibility);
        // Must come before ResolveObservedHash below, which asks the same cache. Textures under 16
        // texels on either side, non-2D ones and those with copy references are not observed.
        if (eligible && texture != nullptr && texture->type == 0 && texture->copy_references.empty() &&
            texture->width >= 16 && texture->height >= 16) {
            ObserveSourceTexture(*texture, textureHash);
        }
        if (texture != nullptr) {
            observedHash = Tavro::GrassTextureSourceCache::Instance().ResolveObservedHash(textureHash, texture->width,
                                                                                          texture->height);
            configured = Tavro::GrassTwinRules::Instance().Configured(settings.Sources, observedHash, texture->width,
                                                                      texture->height, 0);
        }
        if (GrassDiagnosticsOnce() && texture != nullptr) {
            static std::uint32_t lines = 0;
            if (lines < kSourceLineLimit) {
                ++lines;
                std::fprintf(stderr,
                             "TAVRO grass source draw: hash=%016llx observed=%016llx slot=%u "
                             "size=%ux%u "
                             "configured=%d eligible=%d op=%d world=%d tex0=%d sample0=%d "
                             "pos=%d uv=%d depth=%d/%d "
                             "cmpalways=%d perspective=%d rgb=%d translucent=%d topology=%d\n",
                             ull(textureHash), ull(observedHash), 0u, unsigned{texture->width},
                             unsigned{texture->height}, configured, eligible, flags.op, flags.world, flags.tex0,
                             flags.sample0, flags.pos, flags.uv, flags.depthTest, flags.depthWrite, flags.cmpAlways,
                             flags.perspective, flags.rgb, flags.translucent, int{flags.topology});
            }
        }
    }
    // Keeps the two modes apart: source mode takes eligible draws with a configured rule, and
    // overlay mode refuses exactly those, so one draw with the same inputs cannot be published
    // both ways.
    if (!overlay) {
        if (!eligible || !configured) return false;
    } else if ((eligible && configured) || !overlayCandidate) {
        return false;
    }

    const std::uint64_t nativeTexture = texture != nullptr ? texture->content_identity : 0;
    const Rejecter reject{view, overlay, order, textureHash, nativeTexture, observedHash};

    std::optional<GrassStageTimer> tevTimer(std::in_place, GrassStage::Tev);
    Tavro::NativePicaGrassOverlayCapture capture;
    if (overlay) capture = Tavro::CaptureNativePicaGrassOverlay(view, texture, observedHash, settings);
    // Only overlays get this far without a texture, since source eligibility demands one. From
    // here on, a draw that is not textureless still has its pointer checked before use.
    const bool textureless = overlay && texture == nullptr;

    GrassTextureWrap wrapS = GrassTextureWrap::Repeat;
    GrassTextureWrap wrapT = GrassTextureWrap::Repeat;
    if (!textureless) {
        if (texture == nullptr || texture->type != 0 || !texture->copy_references.empty()) {
            return reject("mask requires an immutable 2D texture");
        }
        const std::optional<GrassTextureWrap> s = WrapOf(texture->wrap_s);
        const std::optional<GrassTextureWrap> t = WrapOf(texture->wrap_t);
        if (!s || !t) return reject("unsupported texture wrap");
        wrapS = *s;
        wrapT = *t;
    }

    const Renderer3ds::PicaVertexAttributeView* position =
        view.vertex_attributes.empty() ? nullptr : AttributeAt(view, positionLocation);
    // Without a texture the position attribute stands in for the texcoord, so the checks and the
    // stream set up below have something valid to work on. It is paired with an all-zero
    // coordinate transform.
    const Renderer3ds::PicaVertexAttributeView* texcoord =
        textureless ? position : (view.vertex_attributes.empty() ? nullptr : AttributeAt(view, texcoordLocation));
    if (position == nullptr || texcoord == nullptr || position->component_count < 3 || texcoord->component_count < 2) {
        return reject("invalid vertex attributes");
    }
    const Renderer3ds::PicaVertexBindingView* positionBinding = BindingOf(view, position->binding);
    const Renderer3ds::PicaVertexBindingView* texcoordBinding = BindingOf(view, texcoord->binding);
    // A per-instance binding does not advance with the vertex, so it cannot supply one value per
    // vertex to the geometry extraction.
    if (view.vertex_bindings.empty() || positionBinding == nullptr || texcoordBinding == nullptr ||
        positionBinding->per_instance || texcoordBinding->per_instance) {
        return reject("invalid vertex bindings");
    }

    Tavro::PicaGrassTextureCoordinateTransform transform;
    if (textureless) {
        transform.m = {0, 0, 0, 0, 0, 0};
        transform.eligibility = 0;
        capture.overlay->wrapS = GrassTextureWrap::Repeat;
        capture.overlay->wrapT = GrassTextureWrap::Repeat;
        capture.overlay->linear = false;
    } else {
        transform = Tavro::DecodePicaGrassTextureCoordinateTransform(
            view.vertex_source, view.fragment_source, view.vertex_uniform_bytes, texcoordLocation,
            &view.temporal_vertex_program.hook_layout, &view.fragment_hook_layout);
        // Zero means the shader's coordinate transform was decoded; any other value is a reason
        // code, whose name becomes the rejection text.
        if (transform.eligibility != 0)
            return reject(Tavro::PicaGrassTextureCoordinateEligibilityName(transform.eligibility));
    }
    // Has to follow the wrap decoding, whose results it takes. The texture pointer is known to be
    // set here because the null case was rejected above.
    if (overlay && !textureless &&
        !Tavro::InstallNativePicaGrassOverlayFiller(capture, *texture, textureHash, wrapS, wrapT)) {
        return reject("missing native texture base level");
    }
    tevTimer.reset();

    Tavro::GrassDrawTransforms transforms;
    std::array<float, 16> inverse{};
    {
        GrassStageTimer timer(GrassStage::World);
        // While this is false, a rejection is not stored, so the same draw is tried again with
        // later uniforms. It turns true again after the determinant test, making later outcomes
        // storable.
        memoizable = false;  // the following depend on this frame's uniforms and camera
        const std::uint8_t status = Tavro::ComputeGrassDrawTransforms(view, nullptr, true, transforms);
        switch (status) {
        case 0: break;
        case 1: return reject("vertex uniforms unavailable");
        case 2: return reject("skinned geometry unsupported");
        case 3: return reject("non-finite transform");
        default: return reject("captured camera unavailable");
        }
        Tavro::InvertDirectionalShadowMatrix(*view.light_binding.worldToView, inverse);
        const auto& w = transforms.world;
        // Determinant of the upper 3x3 part of the world matrix, worked out in double because the
        // products of small float scales lose precision quickly.
        const double determinant = double(w[0]) * (double(w[5]) * w[10] - double(w[6]) * w[9]) -
                                   double(w[1]) * (double(w[4]) * w[10] - double(w[6]) * w[8]) +
                                   double(w[2]) * (double(w[4]) * w[9] - double(w[5]) * w[8]);
        // Written as a negated comparison so that NaN is rejected too. A uniform scale of 0.001
        // gives about 1e-9 and passes, while 0.00001 gives about 1e-15 and is refused as flat.
        if (!(std::fabs(determinant) >= 1e-12)) return reject("degenerate model transform");
        memoizable = true;
    }

    // Lives until the function returns, so filling in the mesh and matching rules also count
    // towards the geometry stage.
    GrassStageTimer geometryTimer(GrassStage::Geometry);
    Tavro::GrassGeometryRequest request;
    request.geometryId = view.geometry_identity;
    request.contentHash = view.geometry_content_version;
    // Without a geometry identity the id above does not identify the vertex data, so the registry
    // is told not to treat the request as cacheable.
    request.cacheable = view.geometry_identity_available ? 1 : 0;
    request.frame = frameIndex;
    request.position = StreamOf(*positionBinding, *position);
    request.texcoord = StreamOf(*texcoordBinding, *texcoord);
    request.indices = view.index_bytes;
    request.indexed = view.indexed ? 1 : 0;
    request.indexType = view.indices_are_16_bit ? 1 : 0;
    request.indexBase = view.base_vertex;
    request.vertexCount = view.vertex_count;
    request.topology = view.topology;
    request.transform = transform;
    request.eligibility = transform.eligibility;
    if (overlay) {
        Tavro::FillNativePicaGrassOverlayPrimaryAlpha(capture, view, request);
        // Taken after the filler, wraps and primary alpha are in place, because the version is
        // computed from the overlay as it stands at this moment.
        capture.overlay->version = Tavro::GrassOverlayAlphaVersion(*capture.overlay, textureHash);
    }
    const Tavro::GrassGeometryResolution resolved = registry.Resolve(request);
    if (resolved.geometry == nullptr) return reject("geometry extraction failed");
    const Tavro::GrassPreparedGeometry& geometry = *resolved.geometry;
    if (overlay && Tavro::NativePicaGrassMaskDiagnostics()) {
        Tavro::ReportNativePicaGrassOverlayProgram(view, *capture.overlay, geometry, request, order, nativeTexture,
                                                   observedHash);
    }

    // Built in a local and moved to out at the very end.
    Tavro::GrassSceneMesh mesh;
    mesh.submission = view.submission_id;
    mesh.geometryId = geometry.geometryId;
    mesh.positionHash = geometry.positionHash;
    mesh.geometryVersion = geometry.contentVersion;
    mesh.targetKey = view.target_namespace;
    mesh.targetSubKey = view.color_physical_address;
    mesh.frameIndex = frameIndex;
    // Two hashes travel with the mesh: this one, of the native content, feeds the instance key of
    // a source, while the observed one below is what placement rules are matched against.
    mesh.textureContentHash = textureHash;
    mesh.rgba8Hash = observedHash;
    mesh.textureWidth = texture != nullptr ? texture->width : 0;
    mesh.textureHeight = texture != nullptr ? texture->height : 0;
    mesh.textureSlot = 0;
    mesh.wrapU = wrapS;
    mesh.wrapV = wrapT;
    mesh.worldFromLocal = transforms.world;
    mesh.positionToClip = transforms.clip;
    mesh.positionToClipValid = true;
    mesh.worldSpaceVertices = false;
    mesh.shading = Tavro::DecodeGrassShadingEnvironment(view.vertex_uniform_bytes, view.fragment_uniform_bytes,
                                                        view.fragment_features, inverse);
    mesh.vertices = geometry.vertices;
    mesh.indices = geometry.indices;
    mesh.vertexAlpha = geometry.alpha;
    mesh.drawOrder = order;
    mesh.sequenceId = sequenceId;
    mesh.nativeTextureId = nativeTexture;
    // Ownership leaves the capture here, so anything that reads capture.overlay, such as the
    // program report above, has to run earlier.
    if (overlay) mesh.overlayAlpha = std::move(capture.overlay);
    mesh.uvTransformVersion = Tavro::PicaGrassTextureCoordinateTransformVersion(transform);
    mesh.rgba8HashResolved = true;

    if (!overlay) {
        const std::optional<Tavro::GrassPlacementRule> inherited = Tavro::GrassTwinRules::Instance().Inherited(
            settings.Sources, observedHash, mesh.textureWidth, mesh.textureHeight);
        for (const Tavro::GrassPlacementRule& rule : settings.Sources) {
            // A twin names the configured rule it inherits from; its own derived id
            // is never listed.
            const bool match =
                inherited ? rule.RuleId == inherited->InheritedRuleId : rule.Target.Rgba8Hash == observedHash;
            // The first matching rule in settings order wins. When none matches, the rule id and
            // hash keep their default values.
            if (match) {
                mesh.configuredRuleId = rule.RuleId;
                mesh.configuredRuleHash = rule.Target.Rgba8Hash;
                break;
            }
        }
    }

    if (GrassDiagnosticsNow()) {
        static std::uint32_t lines = 0;
        if (lines < kUvLineLimit) {
            ++lines;
            const std::array<float, 6>& m = transform.m;
            std::fprintf(stderr,
                         "TAVRO grass UV: frame=%llu geometry=%016llx "
                         "texture=%016llx version=%016llx "
                         "transform=[%.9g %.9g %.9g %.9g %.9g %.9g]\n",
                         ull(frameIndex), ull(mesh.geometryId), ull(textureHash), ull(mesh.geometryVersion),
                         double(m[0]), double(m[1]), double(m[2]), double(m[3]), double(m[4]), double(m[5]));
        }
    }

    // Done last so that a rejected draw does not use up an occurrence number and shift the keys of
    // the identical draws after it.
    AssignMeshKeys(mesh, overlay, occurrenceCounters);
    out = std::move(mesh);
    return true;
}

// Returns true if a mesh was published, from the memo or from a full resolution. Both routes
// advance the occurrence counters through AssignMeshKeys, so a draw gets the same number whichever
// one it takes.
bool PublishNativePicaGrassSurface(const Renderer3ds::PicaDrawView& view, std::uint64_t frameIndex,
                                   std::unordered_map<std::uint64_t, std::uint32_t>& occurrenceCounters,
                                   const Tavro::InteractiveGrassSettings& settings, bool world, bool sample0,
                                   bool perspective, Tavro::GrassGeometryRegistry& registry, Tavro::GrassDrawMemo& memo,
                                   std::uint64_t sequenceId, std::uint64_t order, bool overlay) {
    GrassStageTimer modeTimer(overlay ? GrassStage::Overlay : GrassStage::Source);
    std::optional<GrassStageTimer> memoTimer(std::in_place, GrassStage::Memo);
    // The rules version is worked out once per frame index rather than per draw; 0 stands for not
    // yet computed.
    if (memo.rulesFrame != frameIndex || memo.rulesVersion == 0) {
        memo.rulesFrame = frameIndex;
        memo.rulesVersion = Tavro::GrassDrawRulesVersion(settings);
    }
    // Rules version, texture cache generation and the mode flags all go into the key along with
    // the view. When no key can be built, the draw is resolved in full and not stored.
    const std::optional<Tavro::GrassDrawMemoKey> key =
        Tavro::BuildGrassDrawMemoKey(view, memo.rulesVersion, Tavro::GrassTextureSourceCache::Instance().Generation(),
                                     world, sample0, perspective, overlay);
    if (key) {
        // Three outcomes: a null pointer means nothing is remembered, an empty optional is a
        // remembered rejection, and a filled one holds the mesh.
        if (std::optional<Tavro::GrassSceneMesh>* found = memo.Find(*key, frameIndex)) {
            GRASS_COUNT(signature_repeat);
            if (!MemoReuseOff()) {
                if (!found->has_value()) {
                    GRASS_COUNT(memo_hit);
                    GRASS_COUNT(neither_hit);
                    return false;
                }
                // Works on a copy, so a failed refresh leaves the remembered mesh as it was.
                // Control then falls through to a full resolution, whose result is stored under
                // the same key if it is memoizable.
                Tavro::GrassSceneMesh copy = **found;
                if (Tavro::RefreshGrassMemoDraw(copy, view, memo.CameraInverse(view))) {
                    memoTimer.reset();
                    GRASS_COUNT(memo_hit);
                    // Only the clip transform is written back: the world transform stays the
                    // resolved one, so slow drift still adds up to an invalidation.
                    Tavro::GrassSceneMesh& remembered = **found;
                    if (copy.positionToClip == remembered.positionToClip) {
                        GRASS_COUNT(clip_same);
                    } else {
                        GRASS_COUNT(clip_changed);
                    }
                    // Must follow the comparison above, which would otherwise find the two
                    // transforms equal every time.
                    remembered.positionToClip = copy.positionToClip;
                    // The remembered key belongs to an earlier occurrence, so it is recomputed
                    // from this frame's counters. Frame, submission, sequence and order are
                    // likewise replaced before publishing.
                    AssignMeshKeys(copy, overlay, occurrenceCounters);
                    copy.frameIndex = frameIndex;
                    copy.submission = view.submission_id;
                    copy.sequenceId = sequenceId;
                    copy.drawOrder = order;
                    GrassStageTimer publishTimer(GrassStage::Publish);
                    Tavro::GrassSceneBridge::Instance().Publish(std::move(copy));
                    return true;
                }
                GRASS_COUNT(world_invalidations);
            }
        }
    }
    memoTimer.reset();
    // Also reached when there was no key, when reuse is switched off, or when the refresh failed,
    // so this counts full resolutions rather than just absent entries.
    GRASS_COUNT(memo_miss);
    Tavro::GrassSceneMesh mesh;
    bool memoizable = false;
    const bool found =
        ResolveNativePicaGrassSurface(view, frameIndex, occurrenceCounters, settings, world, sample0, perspective,
                                      registry, sequenceId, order, overlay, mesh, memoizable);
    if (key && memoizable) {
        // Stores a copy, and does so before the mesh is moved to the bridge below. A rejection is
        // stored as an empty optional, which spares the next matching draw the whole resolution.
        memo.Store(*key, found ? std::optional<Tavro::GrassSceneMesh>(mesh) : std::nullopt, frameIndex);
    }
    if (found) {
        GrassStageTimer publishTimer(GrassStage::Publish);
        Tavro::GrassSceneBridge::Instance().Publish(std::move(mesh));
    }
    return found;
}

}  // namespace Fast
