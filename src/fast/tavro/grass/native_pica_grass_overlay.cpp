/*
 * Captures what decides the opacity of a grass overlay draw and prepares a deferred step that
 * turns its texture into channel masks. Capture comes first: it fills the shared GrassOverlayAlpha
 * record from blend, alpha test and combiner state and works out which texture channels and vertex
 * alpha that state needs. The filler installation and the primary alpha step then read those
 * answers from the same capture. Throughout, `supported` is only lowered, so one unreadable input
 * settles the matter whatever later steps find. The report functions print to stderr and share
 * nothing with the rest but their sets of seen keys.
 */
#include "fast/tavro/grass/native_pica_grass_overlay.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unordered_set>
#include <vector>

#include "fast/backends/vulkan_pica/pica_fixed_function_state.h"
#include "fast/pica/pica_native_texture_rules.h"
#include "fast/records/pica_draw_view.h"
#include "fast/tavro/grass/grass_geometry_registry.h"
#include "fast/tavro/grass/grass_hash.h"
#include "fast/tavro/grass/grass_overlay_alpha.h"
#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "fast/tavro/settings/grass_mask_lookup.h"
#include "fast/tavro/settings/interactive_grass_settings.h"
#include "tavro_native/pica/decode/pica_texture_rgba8.h"

namespace Fast::Tavro {

namespace {

using ull = unsigned long long;

// Fragment uniforms: six constant colours, the combiner buffer colour, then
// from byte 2112 the six stages' register words and the control words.
constexpr std::size_t kBufferColorOffset = 96;
// Six stages of 16 bytes end at 2112 + 96 = 2208, exactly where the control words start.
constexpr std::size_t kStageWordsOffset = 2112;
constexpr std::size_t kControlWordsOffset = 2208;
// The smallest uniform snapshot the capture accepts. It leaves 16 bytes, room for four control
// words, after offset 2208.
constexpr std::size_t kCombinerStateBytes = 2224;
// Bounds the memory of a long session: once a set holds this many keys, its report falls silent
// instead of repeating itself.
constexpr std::size_t kDiagnosticSetCapacity = 4096;

// Sets of keys already reported; they stop growing at capacity.
std::unordered_set<std::uint64_t>& ExclusionKeys() {
    static std::unordered_set<std::uint64_t> keys;
    return keys;
}
std::unordered_set<std::uint64_t>& ProgramKeys() {
    static std::unordered_set<std::uint64_t> keys;
    return keys;
}
// True only for a key seen for the first time while there is room. A full set answers false for
// new keys as well, so callers need no separate capacity test.
bool AddKey(std::unordered_set<std::uint64_t>& keys, std::uint64_t key) {
    if (keys.size() >= kDiagnosticSetCapacity) return false;
    return keys.insert(key).second;
}

// Copies the bytes because a byte span promises no alignment for a 32-bit read. There is no bounds
// check: the caller must know that offset + 4 lies within the span.
std::uint32_t Word(std::span<const std::uint8_t> bytes, std::size_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Repacks the draw's blend fields into the form UsesTranslucentBlend takes, so that the
// translucency decision is made by the shared rule and not a second time here.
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

// Size of one vertex component, used to step over the three components before alpha. Every code
// other than 2 and 3 counts as one byte.
std::uint32_t ComponentBytes(std::uint8_t format) {
    switch (format) {
    case 3: return 4;
    case 2: return 2;
    default: return 1;
    }
}

// Everything the filler needs once the draw's view can no longer be relied on. The bytes sit
// behind a shared pointer, so copying the std::function that holds this state does not copy the
// texture.
struct FillerState {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::uint64_t textureHash = 0;
    std::uint8_t format = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    // Bits 0 to 2 ask for the sampler of the same number. Alpha has no bit that is looked at,
    // since the filler fetches it regardless.
    std::uint8_t channels = 0;
};

// Decodes the texture only when the cache does not know its hash, then takes the masks from the
// cache. A failed decode is not reported by itself; it is the null checks on the acquired masks
// that lower `supported`.
void RunFiller(const FillerState& state, GrassOverlayAlpha& overlay) {
    GrassTextureSourceCache& cache = GrassTextureSourceCache::Instance();
    if (!cache.Contains(state.textureHash)) {
        std::vector<std::uint8_t> texels;
        if (::Tavro::Renderer::DecodePicaTextureRgba8(state.format, state.width, state.height, *state.bytes, texels,
                                                      nullptr)) {
            cache.ObserveDecoded(state.textureHash, state.width, state.height, texels);
        }
    }
    // With channels = 5 (binary 101) samplers 0 and 2 are acquired and sampler 1 is left as it
    // was, without counting as a failure.
    for (std::uint8_t channel = 0; channel < 3; ++channel) {
        if ((state.channels & (1u << channel)) == 0) continue;
        overlay.samplers[channel] =
            cache.AcquireMaskShared(state.textureHash, static_cast<GrassSampleChannel>(channel));
        if (!overlay.samplers[channel]) overlay.supported = false;
    }
    overlay.samplers[3] = cache.AcquireMaskShared(state.textureHash, GrassSampleChannel::Alpha);
    if (!overlay.samplers[3]) overlay.supported = false;
    // Only a custom rule names a channel of its own to serve as the mask; in other modes `mask` is
    // not touched.
    if (overlay.maskRule.Mode == GrassMaskMode::Custom) {
        overlay.mask = cache.AcquireMaskShared(state.textureHash, overlay.maskRule.Rule.Channel);
    }
}

}  // namespace

// Presence alone counts, so a variable set to 0 or to nothing also switches the diagnostics on.
// The environment is read again at each call.
bool NativePicaGrassMaskDiagnostics() { return std::getenv("CORVANE_GRASS_MASK_DIAGNOSTICS") != nullptr; }

// Works from the cheap fixed state to the combiner state and returns as soon as the rest cannot
// matter. `capture.overlay` is set on every path, which the later steps depend on because they
// dereference it unchecked.
NativePicaGrassOverlayCapture CaptureNativePicaGrassOverlay(const Renderer3ds::PicaDrawView& view,
                                                            const Renderer3ds::PicaTextureView* texture,
                                                            std::uint64_t observedHash,
                                                            const InteractiveGrassSettings& settings) {
    NativePicaGrassOverlayCapture capture;
    capture.overlay = std::make_shared<GrassOverlayAlpha>();
    GrassOverlayAlpha& overlay = *capture.overlay;
    if (texture != nullptr) {
        // The rule is copied into the overlay, so rewriting its target below leaves the settings
        // unchanged. Without a match the record keeps its default rule, which still receives this
        // texture as its target.
        if (const GrassMaskRule* rule =
                FindGrassMaskRule(settings.Masks, observedHash, texture->width, texture->height)) {
            overlay.maskRule = *rule;
        }
        // Whatever rule applies, it is about this very texture.
        GrassTextureSelector& target = overlay.maskRule.Rule.Target;
        target.AssetName.clear();
        target.Rgba8Hash = observedHash;
        target.Width = texture->width;
        target.Height = texture->height;
        target.MapperSlotMask = 7;
    }
    overlay.translucent = UsesTranslucentBlend(BlendOf(view));
    // A translucent draw is supported only with colour equation 0, source factor 6 and destination
    // factor 7. Any other translucent mix stays marked translucent but becomes unsupported; the
    // alpha equation and factors are not compared here.
    if (overlay.translucent &&
        (view.blend_color_equation != 0 || view.blend_source_color != 6 || view.blend_destination_color != 7)) {
        overlay.supported = false;
    }
    overlay.alphaTestEnabled = view.alpha_test_enabled;
    overlay.alphaTestFunction = view.alpha_test_function;
    overlay.alphaTestReference = view.alpha_test_reference;
    // With neither blending nor an alpha test the combiner's alpha has no effect on the result.
    // Returning before the size check also means that a short uniform snapshot does not make such
    // a draw unsupported.
    if (!overlay.translucent && !overlay.alphaTestEnabled) return capture;

    const std::span<const std::uint8_t> uniforms = view.fragment_uniform_bytes;
    // This one test covers every fixed offset read below, and an empty span ends here too.
    if (uniforms.size() < kCombinerStateBytes) {
        overlay.supported = false;
        return capture;
    }
    // Stage 2, for example, takes its four words from bytes 2144 to 2159 and its constant colour
    // from bytes 32 to 47.
    for (std::size_t stage = 0; stage < overlay.stages.size(); ++stage) {
        const std::size_t at = kStageWordsOffset + 16 * stage;
        overlay.stages[stage] = {Word(uniforms, at), Word(uniforms, at + 4), Word(uniforms, at + 8),
                                 Word(uniforms, at + 12)};
        std::memcpy(overlay.constantColors[stage].data(), uniforms.data() + 16 * stage, 16);
    }
    for (std::size_t word = 0; word < overlay.combinerControl.size(); ++word) {
        overlay.combinerControl[word] = Word(uniforms, kControlWordsOffset + 4 * word);
    }
    std::memcpy(overlay.bufferColor.data(), uniforms.data() + kBufferColorOffset, 16);
    // Must follow all the copies above, because the required inputs are derived from the filled
    // record and not from the view.
    const GrassOverlayAlphaInputs inputs = GrassOverlayRequiredAlphaInputs(overlay);
    overlay.supported = overlay.supported && inputs.supported;
    capture.primaryAlpha = inputs.primaryAlpha;
    capture.channels = inputs.channels;
    return capture;
}

// Needs a finished capture, since `capture.channels` is copied into the filler here and later
// changes to it would not be seen. The wraps and filtering stay stored even when the result is
// false.
bool InstallNativePicaGrassOverlayFiller(NativePicaGrassOverlayCapture& capture,
                                         const Renderer3ds::PicaTextureView& texture, std::uint64_t textureHash,
                                         GrassTextureWrap wrapS, GrassTextureWrap wrapT) {
    GrassOverlayAlpha& overlay = *capture.overlay;
    overlay.wrapS = wrapS;
    overlay.wrapT = wrapT;
    // One linear filter is enough: nearest for minifying with linear for magnifying still gives
    // true.
    overlay.linear = texture.min_linear ? true : texture.mag_linear;
    const std::optional<std::uint64_t> size = NativePicaEncodedMipSize(texture.format, texture.width, texture.height);
    if (!size || *size > texture.bytes.size()) return false;
    FillerState state;
    // Only the first `size` bytes are kept, which leaves out any smaller mip levels behind the
    // base level. The filler owns this copy because it runs later than the recording of the draw.
    state.bytes = std::make_shared<const std::vector<std::uint8_t>>(
        texture.bytes.begin(), texture.bytes.begin() + static_cast<std::ptrdiff_t>(*size));
    state.textureHash = textureHash;
    state.format = texture.format;
    state.width = texture.width;
    state.height = texture.height;
    state.channels = capture.channels;
    // The overlay arrives as an argument when the filler runs. Capturing its shared pointer
    // instead would make the overlay own itself through its own filler, and it would never be
    // freed.
    overlay.filler = [state = std::move(state)](GrassOverlayAlpha& target) { RunFiller(state, target); };
    return true;
}

// Leaves the request untouched when the captured state does not need vertex alpha or when the
// decode fails; the failure also lowers `supported`.
void FillNativePicaGrassOverlayPrimaryAlpha(NativePicaGrassOverlayCapture& capture,
                                            const Renderer3ds::PicaDrawView& view, GrassGeometryRequest& request) {
    if (!capture.primaryAlpha) return;
    GrassOverlayAlpha& overlay = *capture.overlay;
    const GrassOverlayPrimaryAlpha decoded =
        DecodeGrassOverlayPrimaryAlpha(view.temporal_vertex_program.hook_layout, view.vertex_uniform_bytes);
    overlay.supported = overlay.supported && decoded.ok;
    if (!decoded.ok) return;
    // Location 0xFF means there is no attribute to look up, so only the scale is passed on. For
    // any other location the attribute leads to its binding, and the first match wins in both
    // searches.
    if (decoded.location != 0xFF) {
        const Renderer3ds::PicaVertexAttributeView* attribute = nullptr;
        for (const Renderer3ds::PicaVertexAttributeView& candidate : view.vertex_attributes) {
            if (candidate.location == decoded.location) {
                attribute = &candidate;
                break;
            }
        }
        const Renderer3ds::PicaVertexBindingView* binding = nullptr;
        if (attribute != nullptr) {
            for (const Renderer3ds::PicaVertexBindingView& candidate : view.vertex_bindings) {
                if (candidate.binding == attribute->binding) {
                    binding = &candidate;
                    break;
                }
            }
        }
        // Alpha is the fourth component, so a shorter attribute has none to read. A per-instance
        // binding does not advance with the vertices and cannot serve as a per-vertex stream.
        if (attribute != nullptr && binding != nullptr && attribute->component_count >= 4 && !binding->per_instance) {
            request.alpha.bytes = binding->bytes;
            request.alpha.layout.stride = binding->stride;
            request.alpha.layout.format = attribute->format;
            request.alpha.layout.components = 1;
            // An attribute at byte 12 with four-byte components has its alpha at 12 + 3 * 4 = 24;
            // with one-byte components it is at 15.
            request.alpha.layout.offset =
                static_cast<std::uint16_t>(attribute->byte_offset + 3 * ComponentBytes(attribute->format));
        } else {
            overlay.supported = false;
        }
    }
    request.alphaScale = decoded.scale;
}

// The switch is tested before the key is stored, so nothing is used up while diagnostics are off.
// The key mixes geometry and reason, which lets one geometry report again for a different reason,
// while a new order or texture alone prints nothing.
void ReportNativePicaGrassOverlayExclusion(const Renderer3ds::PicaDrawView& view, std::string_view reason,
                                           std::uint64_t order, std::uint64_t nativeTexture,
                                           std::uint64_t observedHash) {
    if (!NativePicaGrassMaskDiagnostics()) return;
    const std::uint64_t reasonHash = GrassFnv1a64(
        kGrassFnvStandardBasis, std::span(reinterpret_cast<const std::uint8_t*>(reason.data()), reason.size()));
    if (!AddKey(ExclusionKeys(), view.geometry_identity ^ reasonHash)) return;
    // The precision argument limits the read to the view's length, because a string_view need not
    // end in a null character.
    std::fprintf(stderr,
                 "CORVANE_GRASS_MASK excluded=%.*s order=%llu native=%016llx "
                 "rule_hash=%016llx\n",
                 static_cast<int>(reason.size()), reason.data(), ull(order), ull(nativeTexture), ull(observedHash));
}

// Does not look at the environment switch itself: it prints whenever it is called with a new pair
// of geometry and overlay version.
void ReportNativePicaGrassOverlayProgram(const Renderer3ds::PicaDrawView& view, const GrassOverlayAlpha& overlay,
                                         const GrassPreparedGeometry& geometry, const GrassGeometryRequest& request,
                                         std::uint64_t order, std::uint64_t nativeTexture, std::uint64_t observedHash) {
    if (!AddKey(ProgramKeys(), geometry.contentVersion ^ overlay.version)) return;
    // Without a vertex alpha stream the printed range stays [1,1].
    float low = 1.0f;
    float high = 1.0f;
    if (geometry.alpha && !geometry.alpha->empty()) {
        const auto [minimum, maximum] = std::minmax_element(geometry.alpha->begin(), geometry.alpha->end());
        low = *minimum;
        high = *maximum;
    }
    // Nine significant digits are enough to recover each float exactly from the log.
    std::fprintf(stderr,
                 "CORVANE_GRASS_MASK program native=%016llx rgba8=%016llx "
                 "order=%llu supported=%d translucent=%d "
                 "alpha_test=%d compare=%u reference=%u primary=[%.9g,%.9g] "
                 "buffer=[%.9g,%.9g,%.9g,%.9g] "
                 "control=%08x\n",
                 ull(nativeTexture), ull(observedHash), ull(order), overlay.supported ? 1 : 0,
                 overlay.translucent ? 1 : 0, overlay.alphaTestEnabled ? 1 : 0, unsigned{overlay.alphaTestFunction},
                 unsigned{overlay.alphaTestReference}, double(low), double(high), double(overlay.bufferColor[0]),
                 double(overlay.bufferColor[1]), double(overlay.bufferColor[2]), double(overlay.bufferColor[3]),
                 overlay.combinerControl[0]);
    const std::array<float, 6>& m = request.transform.m;
    std::fprintf(stderr,
                 "CORVANE_GRASS_MASK geometry draw_content=%016llx "
                 "geometry=%016llx alpha_scale=%.9g "
                 "uv=[%.9g,%.9g,%.9g,%.9g,%.9g,%.9g]\n",
                 ull(view.geometry_content_version), ull(geometry.contentVersion), double(request.alphaScale),
                 double(m[0]), double(m[1]), double(m[2]), double(m[3]), double(m[4]), double(m[5]));
    // An overlay whose capture returned early never had these words copied, so its lines show the
    // record's initial values.
    for (std::size_t stage = 0; stage < overlay.stages.size(); ++stage) {
        const GrassCombinerStage& words = overlay.stages[stage];
        const std::array<float, 4>& constant = overlay.constantColors[stage];
        std::fprintf(stderr,
                     "CORVANE_GRASS_MASK tev stage=%zu words=[%08x,%08x,%08x,%08x] "
                     "constant=[%.9g,%.9g,%.9g,%.9g]\n",
                     stage, words.source, words.operand, words.combiner, words.scale, double(constant[0]),
                     double(constant[1]), double(constant[2]), double(constant[3]));
    }
}

}  // namespace Fast::Tavro
