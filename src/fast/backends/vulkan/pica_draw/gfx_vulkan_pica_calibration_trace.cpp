/*
 * Turns the draws of a captured frame into a text report on standard error. Each draw is reduced
 * to one set of facts, from which a short class line is built; that text is the key under which
 * equal draws are counted, and the largest scene draws also keep a long line in a bounded ranking.
 * The trace object holds this state between calls: StartFrame opens a capture and clears it, draws
 * add to it, and FinishFrame formats it and closes the capture. Outside a capture the draw and
 * finish calls return at once.
 */
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_calibration_trace.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_state.h"
#include "fast/pica/pica_texture_base_level_hash.h"
#include "fast/tavro/shaders/variants/pica_native_surface_lighting.h"
#include "fast/tavro/shaders/variants/pica_shader_instrumentation_feature.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_steps.h"
#include "fast/pica/pica_composition_schedule.h"

namespace Fast::Renderer3ds {

namespace {

// Both bits are tested in the pipeline result's applied_features, so they describe the shader that
// was applied, not the one asked for.
constexpr std::uint32_t kSurfaceLightingFeature = 0x800;
constexpr std::uint32_t kPbrFeature = 0x1000;
constexpr std::size_t kVertexFloatUniformsOffset = 80;
constexpr std::size_t kFragmentGlobalAmbientOffset = 2080;
// Six stages of 16 bytes from 2112 end at 2208, where the buffer word starts.
// PicaCombinerSourceMask reads nothing unless the image reaches kCombinerKnownBytes, which covers
// both.
constexpr std::size_t kCombinerStagesOffset = 2112;
constexpr std::size_t kCombinerBufferWordOffset = 2208;
constexpr std::size_t kCombinerKnownBytes = 2224;

// The classic locale keeps a point as decimal separator and leaves digits ungrouped whatever the
// process locale is, so reports stay parseable. Precision 6 means six significant digits, not six
// decimals.
std::ostringstream ClassicStream() {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(6);
    return out;
}

// Writes a leading space before the name, so calls chain onto a line already begun: two values 1
// and 2 give " name=[1,2]".
template <typename T, std::size_t N>
void Vector(std::ostream& out, std::string_view name, const std::array<T, N>& values) {
    out << ' ' << name << "=[";
    for (std::size_t i = 0; i < N; ++i) out << (i == 0 ? "" : ",") << values[i];
    out << ']';
}

// Copies instead of casting because the offset need not suit the alignment of a 32-bit word. There
// is no bounds check: the caller must have made sure that offset + 4 bytes exist.
std::uint32_t ReadWord(std::span<const std::uint8_t> bytes, std::size_t offset) {
    std::uint32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, sizeof(word));
    return word;
}

const char* DomainName(std::uint8_t domain) {
    switch (domain) {
        case 1: return "scene";
        case 2: return "ui";
        case 3: return "screen";
        default: return "unknown";
    }
}

const char* PassName(std::uint8_t pass) {
    switch (pass) {
        case 1: return "opaque-world";
        case 2: return "transparent-world";
        case 3: return "atmosphere";
        case 4: return "ui";
        default: return "unknown";
    }
}

const char* KeyDirectionName(KeyLightDirectionMode mode) {
    switch (static_cast<std::uint8_t>(mode)) {
        case 0: return "authored";
        case 1: return "scene-main";
        case 2: return "scene-ambient";
        default: return "unknown";
    }
}

const char* SurfaceModeName(Tavro::SurfaceLightingMode mode) {
    switch (static_cast<std::uint8_t>(mode)) {
        case 0: return "Native";
        case 1: return "PerPixel";
        case 2: return "PerPixelPBR";
        case 3: return "NativePBR";
        default: return "unknown";
    }
}

// A std::uint8_t goes to a stream as a character; widened, 65 prints as "65" and not as "A".
unsigned Number(std::uint8_t value) { return value; }

// Everything derived about one draw, worked out once so that the class line, the reason and the
// detail line cannot disagree. The floats span borrows the draw's vertex uniform bytes, so the
// facts must not outlive the view.
struct DrawFacts {
    const PicaVertexSurfaceLayout* surface = nullptr;
    bool booleans_known = false;
    std::uint32_t booleans = 0;
    std::span<const std::uint8_t> floats;
    std::optional<PicaNativeSurfaceLighting> native;
    bool native_memory = false;
    // Starts true so that a missing light set and an empty one both count as having no
    // directionals without a branch of their own.
    bool no_directionals = true;
    // Bit i is set when scene light i is a sky light. Only the first two lights are looked at, so
    // the range is 0 to 3.
    std::uint32_t sky_mask = 0;
    std::uint32_t source_count = 0;
    bool calibration = false;
    bool whole_water = false;
    bool per_fragment_water = false;
    bool path = false;
    bool admitted = false;
    const char* reason = "";
};

// The first matching test wins, so the order decides what is reported: a draw failing several
// tests appears under the earliest one only. Moving a test changes the counts of the classes after
// it. It is called only for draws that were not admitted, once the other facts are filled in.
const char* RejectionReason(const PicaSurfaceCalibrationRenderer& renderer, const PicaDrawView& view,
                            const std::optional<PicaSurfaceLightingUniforms>& uniforms,
                            const PicaSurfaceCalibrationDrawFlags& flags, const DrawFacts& d) {
    const auto mode = static_cast<std::uint8_t>(renderer.effects.SurfaceLighting);
    const std::uint8_t pass = view.composition_layer;
    const bool world_pass = pass == 1 || pass == 2;
    if (d.native_memory) return "native-memory";
    if (renderer.faithful_rendering) return "native-fidelity";
    // Modes 1 and 2 are the ones SurfaceModeName prints as PerPixel and PerPixelPBR; Native and
    // NativePBR stop here.
    if (mode != 1 && mode != 2) return "native-mode";
    if (view.composition_domain != 1) return "domain-not-scene";
    // Perspective is asked only of the two world passes, so a ui draw without perspective is
    // reported as pass-not-world.
    if (world_pass && !flags.perspective) return "no-perspective";
    if (!world_pass) return "pass-not-world";
    if (view.fragment_operation_mode == 3) return "fragment-operation";
    if (flags.debug_exempt) return "debug-exempt";
    if (flags.authored_appearance) return "authored-appearance";
    if (d.surface == nullptr) return "no-surface-hooks";
    if (!d.native) return "invalid-native-uniforms";
    if (view.temporal_vertex_program.hook_layout.TransformProgram() == nullptr) return "no-transform-hooks";
    // With a known view transform only the builder can have refused. Without one the two causes
    // cannot be told apart, and the text says so.
    if (!uniforms) return view.light_binding.worldToView ? "uniform-builder-rejected" : "no-view-or-builder-rejected";
    if (flags.isolated) return "isolated-lighting";
    if (view.fragment_features.fragment_lighting) return "native-fragment-lighting";
    if (d.native->contribution_mask != 0) return "direct-native-response";
    if (d.no_directionals) return "no-scene-directionals";
    // Uniforms exist by now, and an admissible draw never gets here. With a sky light and an
    // applied lighting path, what remains is either whole water or a draw whose calibration value
    // is zero, which is the uniform-not-admitted case. Without the path, the applied shader has
    // neither lighting feature.
    if (d.sky_mask != 0 && d.path && d.whole_water) return "water-native-appearance";
    if (d.sky_mask != 0 && d.path) return "uniform-not-admitted";
    if (d.sky_mask != 0) return "shader-fallback";
    return "no-sky-light";
}

// Fills the facts in dependency order and picks the reason last, because RejectionReason reads the
// others from the same struct.
DrawFacts Classify(const PicaSurfaceCalibrationRenderer& renderer, const PicaDrawView& view,
                   const Tavro::PicaShaderPipelineResult& result,
                   const std::optional<PicaSurfaceLightingUniforms>& uniforms,
                   const PicaSurfaceCalibrationDrawFlags& flags) {
    DrawFacts d;
    const PicaVertexShaderHookLayout& hooks = view.temporal_vertex_program.hook_layout;
    d.surface = hooks.SurfaceProgram();
    const auto vertex = view.vertex_uniform_bytes;
    // The booleans need 4 bytes and the floats start at byte 80. An image of 4 to 79 bytes
    // therefore gives known booleans and an empty float span; a shorter one leaves native unset,
    // which the report shows as unknown.
    if (vertex.size() >= 4) {
        d.booleans_known = true;
        d.booleans = ReadWord(vertex, 0);
        if (vertex.size() >= kVertexFloatUniformsOffset) d.floats = vertex.subspan(kVertexFloatUniformsOffset);
        d.native = ReadPicaNativeSurfaceLighting(hooks, d.booleans, d.floats);
    }
    d.native_memory = renderer.replay_purpose == 1;
    const PicaSceneDirectionalLights* directional = view.light_binding.directionalLights.get();
    if (directional != nullptr && directional->count >= 1) {
        d.no_directionals = false;
        d.sky_mask = directional->lights[0].sky ? 1u : 0u;
        // Adds the second light's bit: sky flags of false and true give 2, both true give 3. A set
        // of five lights still yields a source_count of 2, which bounds the later loop over the
        // lights.
        if (directional->count >= 2 && directional->lights[1].sky) d.sky_mask += 2;
        d.source_count = std::min<std::uint32_t>(directional->count, 2);
    }
    const bool pbr = (result.applied_features & kPbrFeature) != 0;
    if (uniforms) {
        // A nonzero fourth component marks the uniforms as carrying calibration, and NaN counts as
        // set.
        d.calibration = uniforms->baked_reference_up[3] != 0.0f || std::isnan(uniforms->baked_reference_up[3]);
        // The value selects a water treatment: 8 or more takes the whole draw, anything strictly
        // between 0 and 8 works per fragment, and 0 or less is neither. So 3 is per-fragment and 8
        // is whole. With the PBR feature applied both stay false.
        const float m = uniforms->water_view_translation[3];
        d.whole_water = !pbr && m >= 8.0f;
        d.per_fragment_water = !pbr && m > 0.0f && m < 8.0f;
    }
    d.path = (result.applied_features & (kSurfaceLightingFeature | kPbrFeature)) != 0;
    // Whole water is held back even with calibration and path present; per-fragment water is
    // admitted, but under a reason of its own so the two kinds are counted apart.
    if (uniforms && d.calibration && d.path && !d.whole_water) {
        d.admitted = true;
        d.reason = d.per_fragment_water ? "admitted-nonwater-fragments" : "admitted";
    } else {
        d.reason = RejectionReason(renderer, view, uniforms, flags, d);
    }
    return d;
}

// Continues the class line, which is why each field begins with a space. Values that differ from
// draw to draw belong here: in the class line they would split the counts into classes of one.
void AppendDetail(std::ostream& out, const PicaSurfaceCalibrationRenderer& renderer, const PicaDrawView& view,
                  const std::optional<PicaSurfaceLightingUniforms>& uniforms,
                  const PicaSurfaceCalibrationDrawFlags& flags, const DrawFacts& d) {
    out << " program=" << (flags.uber ? "uber" : "specialized") << " submission=" << view.submission_id
        << " elements=" << view.vertex_count << " indexed=" << view.indexed
        << " indexBytes=" << static_cast<std::uint64_t>(view.index_bytes.size());
    // std::hex stays in force until changed, so the closing std::dec is needed to keep the sizes
    // and counts after it decimal.
    out << std::hex << " geometry=" << view.geometry_identity << " vertexProgram=" << view.vertex_shader_key
        << " fragmentProgram=" << view.fragment_shader_key << " sourcePc=" << view.composition_source_pc
        << " nativeValue=" << view.composition_native_value << " target=" << view.color_physical_address
        << " targetNamespace=" << view.target_namespace << std::dec;
    out << " targetSize=" << view.width << 'x' << view.height << " provenance=" << Number(view.composition_provenance)
        << " actor=" << view.native_actor_geometry << " actorIdentity=" << view.native_actor_identity
        << " isolated=" << flags.isolated << " perspective=" << flags.perspective << " blend=" << view.blend_enabled
        << " alphaTest=" << view.alpha_test_enabled << " depthWrite=" << view.depth_write_enabled
        << " fog=" << view.fragment_features.fog << " viewKnown=" << view.light_binding.worldToView.has_value();

    const PicaSceneDirectionalLights* directional = view.light_binding.directionalLights.get();
    out << " waterBypass=" << (d.whole_water ? "whole" : (d.per_fragment_water ? "per-fragment" : "none"))
        << " fragmentLightCount=" << Number(view.fragment_features.fragment_lighting_layout.active_light_count)
        << " booleans=" << std::hex << (d.booleans_known ? d.booleans : 0u) << std::dec
        << " booleansKnown=" << d.booleans_known << " sceneCount=" << (directional ? directional->count : 0u)
        << " skyMask=" << d.sky_mask;

    // A mask of 0 can also mean that the image was too short, so tevKnown is printed beside it to
    // separate the two.
    const bool tev_known = view.fragment_uniform_bytes.size() >= kCombinerKnownBytes;
    out << " tevKnown=" << tev_known << " tevColorSources=" << std::hex
        << (tev_known ? PicaCombinerSourceMask(view.fragment_uniform_bytes) : 0u) << std::dec;
    for (const PicaTextureView& texture : view.textures) {
        out << " texture" << Number(texture.slot) << '=';
        if (const auto hash = ResolveNativeTextureBaseLevelContentHash(texture)) {
            out << std::hex << *hash << std::dec;
        } else {
            out << "unknown";
        }
        out << ':' << texture.width << 'x' << texture.height;
    }

    out << " nativePrimarySource="
        << (!d.native                              ? "unknown"
            : d.native->enabled == 0               ? "vertex-unlit-output"
            : d.native->contribution_mask == 0     ? "native-ambient-times-tint"
                                                   : "native-diffuse-plus-ambient-times-tint");
    if (d.surface != nullptr) {
        const auto& s = d.surface->bytes;
        out << " diffuseUniform=" << Number(s[2]) << " ambientUniform=" << Number(s[3]) << " tintInput=" << Number(s[5])
            << " tintEnabled=" << (d.booleans_known ? static_cast<int>((d.booleans >> s[4]) & 1u) : -1);
        // Bytes 6 and 7 give a register and a component in the float uniforms, at 16 bytes a
        // register and 4 a component: 3 and 2 lead to byte 56. When the four bytes would run past
        // the span, tintScale is left out of the line.
        const std::size_t at = std::size_t{16} * s[6] + std::size_t{4} * s[7];
        if (at + 4 <= d.floats.size()) {
            float scale = 0.0f;
            std::memcpy(&scale, d.floats.data() + at, sizeof(scale));
            out << " tintScale=" << scale;
        }
    }
    if (d.native) {
        out << " nativeDirectSlotMask=" << d.native->contribution_mask;
        Vector(out, "nativeMaterialDiffuse", d.native->material_diffuse);
        Vector(out, "nativeMaterialAmbient", d.native->material_ambient);
        const auto& ambient = d.native->resolved_ambient;
        // Only three components are read; the fourth is filled with 0 so that this field has four
        // values like fragmentGlobalAmbient.
        Vector(out, "nativeResolvedAmbient", std::array<float, 4>{ambient[0], ambient[1], ambient[2], 0.0f});
        for (std::size_t i = 0; i < 3; ++i) {
            Vector(out, "nativeDirection" + std::to_string(i), d.native->lights[i].direction_enabled);
            Vector(out, "nativeDiffuse" + std::to_string(i), d.native->lights[i].diffuse);
        }
    }
    if (view.fragment_uniform_bytes.size() >= kFragmentGlobalAmbientOffset + 16) {
        std::array<float, 4> ambient{};
        std::memcpy(ambient.data(), view.fragment_uniform_bytes.data() + kFragmentGlobalAmbientOffset, 16);
        Vector(out, "fragmentGlobalAmbient", ambient);
    }

    const PicaEnvironmentLighting& environment = renderer.environment;
    // An isolated draw is reported without the environment profile even when the profile is
    // enabled.
    const bool profile = environment.enabled && !flags.isolated;
    const bool authored = environment.keyLightDirection == KeyLightDirectionMode::Authored;
    // The chains go by priority. Without an applied lighting path the key source is native-draw
    // whatever the profile says; after that the profile outranks the scene's sky lights. The key
    // colour counts as authored only when the profile is active and its direction mode is
    // Authored.
    out << " profile=" << profile << " profileScope=" << environment.scopeIdentity
        << " preserve=" << environment.preserveSceneBrightness
        << " keyDirection=" << KeyDirectionName(environment.keyLightDirection) << " keySource="
        << (!d.path ? "native-draw" : profile ? "profile" : d.sky_mask != 0 ? "native-sun-moon" : "native-static")
        << " keyColorSource="
        << (profile && authored ? "authored" : d.no_directionals ? "authored-fallback" : "scene-main");
    if (directional != nullptr) {
        out << " sceneEpoch=" << directional->epoch << " shadowCaster=" << directional->caster;
        Vector(out, "worldUp", directional->up);
        for (std::uint32_t i = 0; i < d.source_count; ++i) {
            const PicaSceneDirectionalLight& light = directional->lights[i];
            out << " source" << i << '=' << light.source << " sourceSky" << i << '=' << light.sky;
            Vector(out, "sourceDirection" + std::to_string(i), light.direction);
            Vector(out, "sourceColor" + std::to_string(i), light.colour);
        }
    }
    if (uniforms) {
        const PicaSurfaceLightingUniforms& u = *uniforms;
        Vector(out, "control", u.control);
        Vector(out, "referenceUp", u.baked_reference_up);
        Vector(out, "referenceKey", u.baked_reference_key);
        Vector(out, "resolvedAmbient", u.resolved_ambient);
        Vector(out, "environmentParameters", u.environment_parameters);
        Vector(out, "environmentAmbient", u.environment_ambient);
        for (std::size_t i = 0; i < 2; ++i) {
            Vector(out, "profileDirection" + std::to_string(i), u.environment_directions[i]);
            Vector(out, "profileRadiance" + std::to_string(i), u.environment_colors[i]);
        }
        // The third control value serves as the number of scene lights in use, capped at the two
        // printed here. With 1, only sceneDirection0 and sceneRadiance0 appear, so unused slots
        // are not mistaken for lights.
        for (std::size_t i = 0; i < 2 && i < u.control[2]; ++i) {
            Vector(out, "sceneDirection" + std::to_string(i), u.scene_directions[i]);
            Vector(out, "sceneRadiance" + std::to_string(i), u.scene_directional_colors[i]);
        }
        Vector(out, "giSources", u.gi_sources);
        Vector(out, "rim", u.rim);
    }
}

}  // namespace

bool PicaSurfaceCalibrationTrace::EnabledByEnvironment() {
    // getenv needs a terminated string, which a string_view does not promise, hence the temporary
    // std::string. An unset variable gives null, which must be ruled out before the comparison.
    const char* value = std::getenv(std::string(kPicaSurfaceCalibrationTraceVariable).c_str());
    return value != nullptr && std::string_view(value) == "1";
}

PicaSurfaceCalibrationTrace PicaSurfaceCalibrationTrace::FromEnvironment() {
    PicaSurfaceCalibrationTrace trace;
    trace.enabled = EnabledByEnvironment();
    return trace;
}

void PicaSurfaceCalibrationTrace::StartFrame(std::uint32_t frame_counter) {
    if (!enabled) return;
    frame = frame_counter;
    // With a period of 120 the captured frames are 1, 120, 240 and so on; frame 1 is named
    // separately because the modulo would miss it.
    capturing = frame_counter == 1 || frame_counter % kPicaSurfaceCalibrationPeriod == 0;
    if (!capturing) return;
    // Clearing happens when a capture starts, not when it ends, so the previous capture's rows and
    // counts stay in memory until then.
    classes.clear();
    rows.clear();
    draws = 0;
}

// Keeps rows in descending score by inserting each at its place. A new row goes behind those of
// equal score: 50 offered to 90, 50, 20 lands third, so ties stay in draw order.
void PicaSurfaceCalibrationTrace::Keep(std::uint32_t score, std::string text) {
    if (!capturing) return;
    // Once the list is full, a score equal to the smallest is refused as well, so the earlier draw
    // keeps its place. The size test comes first, so back() is never called on an empty list.
    if (rows.size() >= kPicaSurfaceCalibrationRows && score <= rows.back().score) return;
    auto at = rows.begin();
    while (at != rows.end() && at->score >= score) ++at;
    rows.insert(at, Row{score, std::move(text)});
    // The insertion may leave one row too many for a moment; the last one has the lowest score and
    // is dropped.
    if (rows.size() > kPicaSurfaceCalibrationRows) rows.pop_back();
}

// The capture is closed before formatting, so a second call in the same frame returns an empty
// string. Each line repeats the prefix with the frame number and can be filtered by itself.
std::string PicaSurfaceCalibrationTrace::FinishFrame(std::string_view settings) {
    if (!capturing) return {};
    capturing = false;
    std::ostringstream out = ClassicStream();
    const std::string prefix = "CORVANE_SURFACE_CALIBRATION frame=" + std::to_string(frame);
    out << prefix << " kind=summary draws=" << draws << " largest=" << rows.size()
        << " period=" << kPicaSurfaceCalibrationPeriod << ' ' << settings << '\n';
    // The map is ordered by class text, so equal classes take the same relative order in each
    // report and two reports can be compared line by line.
    for (const auto& [line, count] : classes) {
        out << prefix << " kind=class " << line << " draws=" << count.draws << " elements=" << count.elements << '\n';
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        out << prefix << " kind=draw rank=" << r + 1 << ' ' << rows[r].text << '\n';
    }
    return out.str();
}

// Every draw of a captured frame is counted, native-memory replays included; the ranking takes
// only presentation draws of the scene domain.
void TraceSurfaceCalibrationDraw(PicaSurfaceCalibrationTrace& trace, const PicaSurfaceCalibrationRenderer& renderer,
                                 const PicaDrawView& view, const Tavro::PicaShaderPipelineResult& result,
                                 const std::optional<PicaSurfaceLightingUniforms>& uniforms,
                                 const PicaSurfaceCalibrationDrawFlags& flags) {
    if (!trace.capturing) return;
    const DrawFacts d = Classify(renderer, view, result, uniforms, flags);
    const bool pbr = (result.applied_features & kPbrFeature) != 0;
    const bool surface = (result.applied_features & kSurfaceLightingFeature) != 0;
    std::ostringstream line = ClassicStream();
    // This text is the grouping key, so a field added here splits existing classes. For vertexLit,
    // -1 means unknown: either the booleans or the surface hooks are missing.
    line << "domain=" << DomainName(view.composition_domain) << " pass=" << PassName(view.composition_layer)
         << " replay=" << (d.native_memory ? "native-memory" : "presentation") << " native="
         << (!d.native ? "unknown" : d.native->enabled == 0 ? "unlit"
                                   : d.native->contribution_mask == 0 ? "ambient-only" : "direct-lit")
         << " vertexLit="
         << (d.booleans_known && d.surface != nullptr ? static_cast<int>((d.booleans >> d.surface->bytes[1]) & 1u) : -1)
         << " fragmentLit=" << view.fragment_features.fragment_lighting
         << " path=" << (pbr ? "PBR-GGX" : surface ? "plain" : "native") << " candidate=" << flags.candidate
         << " uniforms=" << uniforms.has_value() << " calibrationUniform=" << d.calibration
         << " admitted=" << d.admitted << " reason=" << d.reason;
    const std::string class_line = line.str();
    // The lookup creates a zeroed entry on first sight, so a new class needs no separate
    // insertion.
    auto& count = trace.classes[class_line];
    count.draws += 1;
    count.elements += view.vertex_count;
    trace.draws += 1;

    // Repeats the test Keep makes, ahead of it, so that the long detail line is not formatted for
    // a draw the ranking would refuse.
    const bool listable = !d.native_memory && view.composition_domain == 1 &&
                          (trace.rows.size() < kPicaSurfaceCalibrationRows || view.vertex_count > trace.rows.back().score);
    if (!listable) return;
    std::ostringstream detail = ClassicStream();
    detail << class_line;
    AppendDetail(detail, renderer, view, uniforms, flags, d);
    trace.Keep(view.vertex_count, detail.str());
}

// Describes the frame as a whole for the summary line. It starts without a space because
// FinishFrame writes one before it.
std::string FormatSurfaceCalibrationSettings(const PicaSurfaceCalibrationRenderer& renderer) {
    const PicaEnvironmentLighting& e = renderer.environment;
    const Tavro::EffectsSettings& fx = renderer.effects;
    std::ostringstream out = ClassicStream();
    out << "mode=" << SurfaceModeName(fx.SurfaceLighting) << " fidelity=" << renderer.faithful_rendering
        << " profile=" << e.enabled << " profileScope=" << e.scopeIdentity << " preserve=" << e.preserveSceneBrightness
        << " nativeDirectGain=" << e.nativeDirectStrength << " nativeLocalGain=" << e.nativeLocalStrength
        << " nativeAmbientGain=" << e.nativeAmbientStrength << " ambientIntensity=" << e.ambientIntensity
        << " keyIntensity=" << e.directionalLights[0].intensity
        << " keyDirection=" << KeyDirectionName(e.keyLightDirection)
        << " ao=" << Number(static_cast<std::uint8_t>(fx.AO.Mode)) << " aoStrength=" << fx.AO.Strength
        << " gi=" << Number(static_cast<std::uint8_t>(fx.GlobalIllumination.Mode))
        << " reflections=" << Number(static_cast<std::uint8_t>(fx.Reflections.Mode)) << " grass=" << Number(renderer.grass)
        << " fogStrength=" << e.fogStrength;
    Vector(out, "keyTint", e.directionalLights[0].color);
    Vector(out, "ambientColor", e.ambientColor);
    return out.str();
}

void FinishSurfaceCalibrationTrace(PicaSurfaceCalibrationTrace& trace, const PicaSurfaceCalibrationRenderer& renderer) {
    if (!trace.capturing) return;
    const std::string report = trace.FinishFrame(FormatSurfaceCalibrationSettings(renderer));
    // One write keeps the block whole between other threads' lines.
    std::fflush(stderr);
    std::size_t written = 0;
    // Normally one pass is enough. A short write goes on from where it stopped, an interrupted one
    // is retried, and any other error or a zero result drops the rest of the report without a
    // message.
    while (written < report.size()) {
        const ssize_t n = ::write(STDERR_FILENO, report.data() + written, report.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
}

// Walks the six stages in order, carrying the set of original sources behind each result. If stage
// 0 passes source 3 its set is 8; if stage 1 combines the previous result with source 0 its set is
// 8 | 1 = 9, and later stages that only pass the previous result on keep 9. A source whose result
// no later stage picks up drops out.
std::uint16_t PicaCombinerSourceMask(std::span<const std::uint8_t> fragment_uniforms) {
    if (fragment_uniforms.size() < kCombinerKnownBytes) return 0;
    const std::uint32_t buffer_word = ReadWord(fragment_uniforms, kCombinerBufferWordOffset);
    std::uint32_t previous = 0, buffer = 0, pending = 0;
    for (std::uint32_t stage = 0; stage < 6; ++stage) {
        const std::size_t base = kCombinerStagesOffset + 16 * stage;
        const std::uint32_t sources = ReadWord(fragment_uniforms, base);
        const std::uint32_t op = ReadWord(fragment_uniforms, base + 8) & 0xF;
        // Operation 0 reads one operand, 4, 8 and 9 read three, the rest two. Unused operand
        // fields are skipped, since they would add sources that never take part.
        const std::uint32_t count = op == 0 ? 1 : (op == 4 || op == 8 || op == 9) ? 3 : 2;
        std::uint32_t bits = 0;
        for (std::uint32_t j = 0; j < count; ++j) {
            std::uint32_t s = (sources >> (4 * j)) & 0xF;
            // Stage 0 has no previous result, so 15 in its first two operands is replaced by the
            // third operand's source: a word of 0x30F makes the first operand source 3. If the
            // third is 15 too, the still empty previous set adds nothing.
            if (stage == 0 && j < 2 && s == 15) s = (sources >> 8) & 0xF;
            bits |= s == 15 ? previous : s == 13 ? pending : (1u << s);
        }
        // The old buffer is handed on before the new one is stored, so a write becomes readable
        // two stages later: what stage 0 stores is seen from stage 2. Swapping these two lines
        // would make it visible one stage early. Bits 8 to 11 of the buffer word enable the store
        // for stages 0 to 3.
        pending = buffer;
        if (stage < 4 && ((buffer_word >> (8 + stage)) & 1u) != 0) buffer = bits;
        previous = bits;
    }
    // Sources 13 and 15 were replaced by the sets they stand for, so the highest possible bit is
    // 14 and the narrowing loses nothing.
    return static_cast<std::uint16_t>(previous);
}

}  // namespace Fast::Renderer3ds

namespace Fast {

// Gathers the renderer's inputs into one value with its own copies of the effects and environment
// settings, which lets the tracing functions above work without access to the renderer.
Renderer3ds::PicaSurfaceCalibrationRenderer VulkanPicaDrawSteps::SurfaceCalibrationRenderer(
    const GfxRenderingAPIVulkan& r) {
    Renderer3ds::PicaSurfaceCalibrationRenderer renderer;
    renderer.replay_purpose = r.mPicaCompositionSchedule->Purpose();
    renderer.faithful_rendering = r.mFrameSettings->features.nativeFidelity;
    renderer.effects = r.mFrameSettings->settings.Effects;
    renderer.grass = static_cast<std::uint8_t>(r.mFrameSettings->settings.Grass.Quality);
    renderer.environment = r.mFrameSettings->environment;
    return renderer;
}

void GfxRenderingAPIVulkan::TraceSurfaceCalibrationDraw(
    const Renderer3ds::PicaDrawView& view, const Tavro::PicaShaderPipelineResult& result,
    const std::optional<Renderer3ds::PicaSurfaceLightingUniforms>& uniforms, bool candidate, bool debugExempt,
    bool authoredAppearance, bool isolated, bool perspective, bool uber) {
    // Tested here as well as in the callee, because the arguments are built before the call and
    // would otherwise copy the settings for each draw of every frame.
    if (!mPicaDraw->mSurfaceCalibrationTrace.capturing) return;
    // The braces fill the flags by position, and all six are bool. A changed order here or in the
    // struct would still compile and mislabel the draws.
    Renderer3ds::TraceSurfaceCalibrationDraw(
        mPicaDraw->mSurfaceCalibrationTrace, VulkanPicaDrawSteps::SurfaceCalibrationRenderer(*this), view, result,
        uniforms, {candidate, debugExempt, authoredAppearance, isolated, perspective, uber});
}

// Must run after the frame's last traced draw, since it closes the capture and later draws are
// ignored. The settings in the summary are those in force at this call.
void GfxRenderingAPIVulkan::FinishSurfaceCalibrationTrace() {
    if (!mPicaDraw->mSurfaceCalibrationTrace.capturing) return;
    Renderer3ds::FinishSurfaceCalibrationTrace(mPicaDraw->mSurfaceCalibrationTrace,
                                               VulkanPicaDrawSteps::SurfaceCalibrationRenderer(*this));
}

}  // namespace Fast
