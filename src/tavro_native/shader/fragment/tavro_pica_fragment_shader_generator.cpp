/*
 * Builds the GLSL text of one draw's fragment program, together with the hook layout, state key
 * and identity that describe it. Generator::Run checks the registers and collects
 * procedural-texture and lighting text, then appends declarations and main to one string:
 * lighting, combiners, alpha test, depth, fog, output. Byte offsets are noted between the appends,
 * so they hold only while text is added at the end. In parametric mode the text reads its settings
 * from uniforms, but the registers are still checked and still fill the layout; otherwise register
 * values are written into the text. A refusal leaves the caller's result reset.
 */
#include "tavro_native/shader/fragment/tavro_pica_fragment_shader_generator.h"

#include <fmt/format.h>

#include <array>
#include <memory>

#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"
#include "tavro_native/pica/shader_state/pica_fragment_lighting_state.h"
#include "tavro_native/pica/shader_state/tavro_pica_fragment_depth.h"
#include "tavro_native/pica/shader_state/tavro_pica_proctex_config.h"
#include "tavro_native/pica/tavro_pica_draw_packet.h"
#include "tavro_native/shader/fragment/pica_tev_program.h"
#include "tavro_native/shader/fragment/tavro_pica_fragment_glsl_helpers.h"
#include "tavro_native/shader/fragment/tavro_pica_fragment_lighting_source.h"
#include "tavro_native/shader/fragment/tavro_pica_fragment_source_expressions.h"
#include "tavro_native/shader/fragment/tavro_pica_fragment_state_key.h"
#include "tavro_native/shader/fragment/tev_expressions.h"
#include "tavro_native/shader/tavro_pica_proctex_evaluator.h"
#include "tavro_native/shader/tavro_pica_proctex_sampler.h"

namespace TavroNativeGame {
namespace {

namespace Glsl = FragmentGlsl;
namespace Tev = TevExpressions;

constexpr std::uint32_t kProcTexEnable = 1u << 10;
constexpr std::uint32_t kTexture2UsesCoordinates1 = 1u << 13;
constexpr std::uint8_t kShadowFragmentMode = 3;
constexpr std::uint8_t kTextureTypeShadow2d = 2;
constexpr std::uint8_t kTextureTypeProjection = 3;
constexpr std::uint8_t kTextureTypeDisabled = 5;
constexpr std::uint32_t kSourcePrimary = 0;
constexpr std::uint32_t kSourceSecondary = 2;
constexpr std::uint32_t kSourceTexture0 = 3;
constexpr std::uint32_t kSourcePrevious = 15;
constexpr std::uint32_t kColorOperationDot3Rgba = 7;
// Second member of a texture_coordinates pair: how the unit is sampled. The first member is the
// coordinate set.
constexpr std::uint8_t kSampleFlipped = 1;
constexpr std::uint8_t kSampleProjective = 2;
constexpr std::uint8_t kSampleShadow = 3;
constexpr std::uint8_t kDepthRaster = 1;
constexpr std::uint8_t kDepthWritten = 2;

// Carries no line break of its own, because Run records lighting_offset between the marker and the
// newline that ends it.
constexpr std::string_view kMarker = "    // TAVRO_PICA_LIGHTING_EXTENSION_POINT";
// Bits 4 and 5 of control.w turn the bump sample on and bits 9 and 10 choose the unit. With
// control.w 0x210, bits 4 and 5 hold 1 and the shift by 9 leaves 1, so unit 1 is sampled.
constexpr std::string_view kParametricBump =
    "(((fragment_uniforms.lighting_program.control.w >> 4u) & 3u) != 0u ? "
    "pica_native_texture((fragment_uniforms.lighting_program.control.w >> 9u) & 3u, pica_texcoord0, "
    "pica_texcoord1, pica_texcoord2) : vec4(0.0))";
// Bit 7 of control.w turns the shadow sample on and bits 11 and 12 choose the unit: 0x1080 samples
// unit 2. When off it yields ones, unlike the bump expression, which yields zeros.
constexpr std::string_view kParametricShadow =
    "((fragment_uniforms.lighting_program.control.w & 128u) != 0u ? "
    "pica_native_texture((fragment_uniforms.lighting_program.control.w >> 11u) & 3u, pica_texcoord0, "
    "pica_texcoord1, pica_texcoord2) : vec4(1.0))";

// Always returns false, so a refusal is a single return statement. The pointer test skips the copy
// when the message is a view of the error string itself.
bool SetError(std::string* error, std::string_view message) {
    if (error != nullptr && error->data() != message.data()) *error = message;
    return false;
}

// How many of inputs A, B, C an operation reads.
std::uint32_t UsedInputs(std::uint32_t operation) {
    // Operations above 9 read nothing here, so they mark no texture; refusing them is left to the
    // ok flag in WriteCombiners.
    if (operation == 0) return 1;
    if (operation == 4 || operation == 8 || operation == 9) return 3;
    return operation <= 9 ? 2 : 0;
}

// Never returns 0: a hash that comes out as 0 becomes 1, so a computed value stays distinct from a
// zero-filled identity. The caller passes the starting value, which lets two calls give two
// different hashes of one text.
std::uint64_t Fnv1a(std::string_view text, std::uint64_t h) {
    for (const char c : text) h = (h ^ static_cast<std::uint8_t>(c)) * 0x100000001B3ull;
    return h == 0 ? 1 : h;
}

// Holds the state of one generation. The packet, decoded state and result are kept by reference
// and must outlive it, and layout_ points into the result, so layout fields are already written
// when a later step refuses. Run moves text_ out at the end, so an instance serves one run.
class Generator {
public:
    Generator(const TavroPicaDrawPacket& packet, const TavroPicaDecodedDrawState& decoded_state,
              TavroPicaGeneratedFragmentShader& result, TavroPicaShaderBuildPurpose purpose, TavroPicaTevMode mode)
        : packet_(packet), decoded_(decoded_state), result_(result), layout_(result.hook_layout), purpose_(purpose),
          parametric_(mode == TavroPicaTevMode::Parametric), mode_(mode) {}

    bool Run(std::string* error);

private:
    bool UnitEnabled(std::uint32_t unit) const { return decoded_.textures[unit].enabled; }
    std::uint8_t Texture0Type() const { return decoded_.textures[0].type; }
    void MarkTexture(std::uint32_t unit);
    void MarkCombinerSource(std::uint32_t source);
    // Length in bytes of the text so far, which is the position where the next append will start.
    std::uint64_t Offset() const { return text_.size(); }
    void WriteDeclarations(bool shadow_texture0);
    bool WriteCombiners(std::string* error);
    void WriteParametricCombiners();
    void WriteAlphaTest();
    void WriteFog(std::uint32_t fog_mode);

    const TavroPicaDrawPacket& packet_;
    const TavroPicaDecodedDrawState& decoded_;
    TavroPicaGeneratedFragmentShader& result_;
    Fast::Renderer3ds::PicaShaderHookLayout& layout_;
    TavroPicaShaderBuildPurpose purpose_;
    bool parametric_;
    TavroPicaTevMode mode_;
    // The register's enable bit alone. Whether the program really needs the procedural sampler is
    // decided separately in Run.
    bool proctex_enabled_ = false;
    // Set by Run before WriteDeclarations, which needs it for the shadow buffer declaration, and
    // read again for the output.
    bool shadow_mode_ = false;
    bool raster_depth_ = false;
    // Stays empty in parametric mode and when no procedural texture is used, so appending it is
    // then harmless.
    std::string proctex_text_;
    std::string lighting_declarations_;
    std::string lighting_body_;
    std::string text_;
};

// Records in the layout that a unit is sampled, with which coordinates and in which way. It must
// describe the same access that TextureSampleExpression writes: unit 0 depends on its type, unit 1
// always uses set 1, and unit 2 uses set 1 or 2.
void Generator::MarkTexture(std::uint32_t unit) {
    layout_.sampled_textures |= static_cast<std::uint8_t>(1u << unit);
    auto& pair = layout_.texture_coordinates[unit];
    if (unit == 0) {
        const std::uint8_t type = Texture0Type();
        pair = {0, type == kTextureTypeShadow2d     ? kSampleShadow
                   : type == kTextureTypeProjection ? kSampleProjective
                                                    : kSampleFlipped};
    } else if (unit == 1) {
        pair = {1, kSampleFlipped};
    } else {
        // Bit 13 of register 0x080 makes unit 2 share coordinate set 1. The sampling text takes
        // the same choice from the decoded state, so both must come from the same draw.
        pair = {static_cast<std::uint8_t>((packet_.registers[0x080] & kTexture2UsesCoordinates1) != 0 ? 1 : 2),
                kSampleFlipped};
    }
}

// Notes in the layout what a combiner input reads. Selectors 3 to 5 are texture units 0 to 2; a
// disabled unit or a texture 0 of the disabled type is skipped, since its expression is a constant
// zero and samples nothing. The flags are only added to, so Run must assign their starting value
// first.
void Generator::MarkCombinerSource(std::uint32_t source) {
    if (source == kSourcePrimary) layout_.flags |= kPicaFragmentFlagPrimaryColorUsed;
    if (source == kSourceSecondary) layout_.flags |= kPicaFragmentFlagSecondaryColorUsed;
    if (source < kSourceTexture0 || source > kSourceTexture0 + 2) return;
    const std::uint32_t unit = source - kSourceTexture0;
    if (!UnitEnabled(unit) || (unit == 0 && Texture0Type() == kTextureTypeDisabled)) return;
    MarkTexture(unit);
}

// Writes everything that precedes main. GLSL needs a name declared before its use, so the LOD
// helper comes before the sampling functions that call it, and the lighting declarations come
// last, where they may use all that stands above them.
void Generator::WriteDeclarations(bool shadow_texture0) {
    text_ += Glsl::kInputs;
    if (parametric_) {
        text_ += Fast::Renderer3ds::PicaTevProgramGlsl();
        text_ += Glsl::kParametricStructures;
    }
    // A shadow texture is read through an unsigned integer sampler, so the ordinary texture 0
    // function, which needs a float sampler, is left out below.
    text_ += shadow_texture0 ? "layout(set=0,binding=1) uniform usampler2D pica_texture0;\n"
                             : "layout(set=0,binding=1) uniform sampler2D pica_texture0;\n";
    text_ += "layout(set=0,binding=2) uniform sampler2D pica_texture1;\n";
    text_ += "layout(set=0,binding=3) uniform sampler2D pica_texture2;\n";
    text_ += Glsl::kUniformBlockCommon;
    if (parametric_) text_ += Glsl::kUniformBlockParametric;
    text_ += Glsl::kUniformBlockEnd;
    if (shadow_mode_) text_ += "layout(set=0,binding=5,r32ui) uniform uimage2D pica_shadow_buffer;\n";
    text_ += "layout(location=0) out vec4 pica_color;\n";
    text_ += Glsl::kRoundingAndLod;
    for (std::uint32_t unit = 0; unit < 3; ++unit) {
        if (unit == 0 && shadow_texture0) {
            // Outside the parametric mode a disabled shadow unit gets no comparison function: its
            // expression is vec4(0.0), so nothing would call it.
            if ((parametric_ || UnitEnabled(0)) && Texture0Type() == kTextureTypeShadow2d) {
                text_ += Glsl::kShadowComparison;
            }
            continue;
        }
        // Indexing the literal "xyz" picks the bias component of the unit: unit 1 becomes
        // pica_sample_texture1 and reads texture_lod_bias.y.
        text_ += fmt::format(
            "vec4 pica_sample_texture{0}(vec2 coordinate) {{\n"
            "    return textureLod(pica_texture{0}, coordinate, pica_texture_lod(coordinate, "
            "vec2(textureSize(pica_texture{0}, 0))) + fragment_uniforms.texture_lod_bias.{1});\n}}\n",
            unit, "xyz"[unit]);
    }
    if (shadow_mode_) text_ += Glsl::kShadowUpdate;
    text_ += proctex_text_;
    if (parametric_) {
        // The evaluator text is included while PT names the uniform member; the macro is removed
        // right after so that it can't replace the same name in later text.
        text_ += "#define PT fragment_uniforms.proctex_program\n";
        text_ += kTavroPicaProcTexEvaluatorGlsl;
        text_ += "#undef PT\n";
        text_ += Glsl::kParametricProcTexSample;
        text_ += shadow_texture0 ? Glsl::kNativeTexture0Shadow : Glsl::kNativeTexture0General;
        text_ += Glsl::kNativeTexture;
    }
    text_ += lighting_declarations_;
}

// Walks the combiner stages, building each input's expression, marking what is read and writing
// the stage's text. Parametric mode goes through the same walk for its marks and support checks
// but writes no stage text. Errors collect in one flag and are reported after the last stage; the
// partial text stays in the generator.
bool Generator::WriteCombiners(std::string* error) {
    const auto& r = packet_.registers;
    bool ok = true;
    for (std::uint32_t stage = 0; stage < Fast::Renderer3ds::kPicaTevStageBases.size(); ++stage) {
        const std::uint32_t base = Fast::Renderer3ds::kPicaTevStageBases[stage];
        const std::uint32_t sources_word = r[base];
        const std::uint32_t operands = r[base + 1];
        const std::uint32_t operations = r[base + 2];
        const std::uint32_t scales = r[base + 4];
        std::array<std::uint32_t, 3> color_sources{};
        std::array<std::uint32_t, 3> alpha_sources{};
        for (std::uint32_t j = 0; j < 3; ++j) {
            // Each selector is four bits wide, colour from bit 0 and alpha from bit 16. A word of
            // 0x0000003F gives colour sources 15, 3 and 0 for A, B and C.
            color_sources[j] = (sources_word >> (4 * j)) & 0xFu;
            alpha_sources[j] = (sources_word >> (16 + 4 * j)) & 0xFu;
        }
        if (stage == 0) {
            // Stage 0 has no previous result: inputs A and B read input C's source instead.
            for (std::uint32_t j = 0; j < 2; ++j) {
                // With colour sources 15, 3 and 0, A becomes 0. If C is 15 too, the input still
                // reads combiner_output as it stands before stage 0.
                if (color_sources[j] == kSourcePrevious) color_sources[j] = color_sources[2];
                if (alpha_sources[j] == kSourcePrevious) alpha_sources[j] = alpha_sources[2];
            }
        }
        std::array<std::string, 3> colors;
        std::array<std::string, 3> alphas;
        for (std::uint32_t j = 0; j < 3; ++j) {
            // All three inputs are built even when the operation reads fewer, so an unsupported
            // selector in an unread input also makes the draw a refusal.
            colors[j] = Tev::ColorModifier(SourceExpression(color_sources[j], stage, decoded_, proctex_enabled_, ok),
                                           (operands >> (4 * j)) & 0xFu, ok);
            alphas[j] = Tev::AlphaModifier(SourceExpression(alpha_sources[j], stage, decoded_, proctex_enabled_, ok),
                                           (operands >> (12 + 4 * j)) & 7u, ok);
        }
        const std::uint32_t color_operation = operations & 0xFu;
        const std::uint32_t alpha_operation = (operations >> 16) & 0xFu;
        // Only inputs the operation reads are marked, so a texture that is named but not read
        // doesn't count as sampled by the combiners.
        for (std::uint32_t j = 0; j < UsedInputs(color_operation); ++j) MarkCombinerSource(color_sources[j]);
        // Operation 7 also supplies alpha, from the red channel of its colour result. The alpha
        // inputs are then unread and the alpha operation isn't checked.
        if (color_operation != kColorOperationDot3Rgba) {
            for (std::uint32_t j = 0; j < UsedInputs(alpha_operation); ++j) MarkCombinerSource(alpha_sources[j]);
        }
        const std::string color_text = Tev::ColorOperation(color_operation, colors[0], colors[1], colors[2], ok);
        const std::string alpha_text = color_operation == kColorOperationDot3Rgba
                                           ? fmt::format("color_output_{}.r", stage)
                                           : Tev::AlphaOperation(alpha_operation, alphas[0], alphas[1], alphas[2], ok);
        if (parametric_) continue;
        // Fields 0, 1 and 2 scale by 1, 2 and 4; field 3 scales by 1, not 8.
        const auto scale = [](std::uint32_t field) { return field == 3 ? 1u : 1u << field; };
        // The result is clamped and rounded to a byte step before scaling, then clamped again:
        // with scale 2, a rounded value near 0.6 ends at 1.0. Scaling first would also scale the
        // part that rounding removes.
        text_ += fmt::format("    precise vec3 color_output_{} = byteround3(clamp({}, vec3(0.0), vec3(1.0)));\n", stage,
                             color_text);
        text_ += fmt::format("    precise float alpha_output_{} = byteround1(clamp({}, 0.0, 1.0));\n", stage, alpha_text);
        text_ += fmt::format(
            "    combiner_output = vec4(clamp(color_output_{0} * {1}.0, vec3(0.0), vec3(1.0)), "
            "clamp(alpha_output_{0} * {2}.0, 0.0, 1.0));\n",
            stage, scale(scales & 3u), scale((scales >> 16) & 3u));
        // The buffer takes the pending value before this stage's output replaces it, which delays
        // each update by one stage. An output stored by stage 0 is first seen through source 13 in
        // stage 2; swapping these lines would show it in stage 1.
        text_ += "    combiner_buffer = next_combiner_buffer;\n";
        // Bits 8 to 11 of register 0x0E0 enable the colour update for stages 0 to 3 and bits 12 to
        // 15 the alpha update. Because of the delay, an output stored by stage 4 would come too
        // late for the last stage.
        if (stage < 4) {
            if ((r[0x0E0] >> (8 + stage)) & 1u) text_ += "    next_combiner_buffer.rgb = combiner_output.rgb;\n";
            if ((r[0x0E0] >> (12 + stage)) & 1u) text_ += "    next_combiner_buffer.a = combiner_output.a;\n";
        }
    }
    if (!ok) return SetError(error, DescribeUnsupportedTev(packet_, decoded_));
    if (parametric_) WriteParametricCombiners();
    return true;
}

// The text written here is the same for every draw: each register-dependent choice is read from
// the uniforms when the shader runs.
void Generator::WriteParametricCombiners() {
    text_ += "    PicaTevInputs tev_inputs;\n";
    text_ += "    tev_inputs.primary = rounded_primary_color;\n";
    text_ += "    tev_inputs.primary_fragment = primary_fragment_color;\n";
    text_ += "    tev_inputs.secondary_fragment = secondary_fragment_color;\n";
    text_ += "    tev_inputs.buffer_color = fragment_uniforms.combiner_buffer_color;\n";
    for (std::uint32_t i = 0; i < 6; ++i) {
        text_ += fmt::format("    tev_inputs.constants[{0}] = fragment_uniforms.tev_constants[{0}];\n", i);
    }
    // Bit u of control.y gates slot u, so a texture the program doesn't need is not sampled and
    // reads as zero. Slot 3 goes through the same native texture function as the other three.
    for (std::uint32_t u = 0; u < 4; ++u) {
        text_ += fmt::format(
            "    tev_inputs.textures[{0}] = (fragment_uniforms.tev_program.control.y & {1}u) != 0u ? "
            "pica_native_texture({0}u, pica_texcoord0, pica_texcoord1, pica_texcoord2) : vec4(0.0);\n",
            u, 1u << u);
    }
    text_ += "    combiner_output = pica_evaluate_tev_resolved(fragment_uniforms.tev_program, tev_inputs);\n";
}

// Writes the discard test on the combined alpha, before depth, fog and output. Parametric mode
// writes all eight functions and switches on a uniform; otherwise only the function in the
// register is written, and nothing when the test is off.
void Generator::WriteAlphaTest() {
    if (parametric_) {
        text_ += "    if ((fragment_uniforms.fragment_control.y & 1u) != 0u) {\n";
        // The conversion truncates, so an alpha of 0.5 gives 127.5 and then 127.
        // AlphaDiscardCondition refers to this variable by name.
        text_ += "        int alpha_byte = int(combiner_output.a * 255.0);\n";
        text_ += "        switch ((fragment_uniforms.fragment_control.y >> 4u) & 7u) {\n";
        for (std::uint32_t f = 0; f < 8; ++f) {
            text_ += fmt::format("        case {}u: if ({}) discard; break;\n", f, AlphaDiscardCondition(f));
        }
        text_ += "        }\n    }\n";
        return;
    }
    const std::uint32_t word = packet_.registers[0x104];
    if ((word & 1u) == 0) return;
    text_ += "    int alpha_byte = int(combiner_output.a * 255.0);\n";
    // A word of 0x61 has the enable bit set and function 6, so the fragment is dropped when its
    // alpha byte is at or below the reference.
    text_ += fmt::format("    if ({}) discard;\n", AlphaDiscardCondition((word >> 4) & 7u));
}

// Blends the combined colour towards the fog colour by a factor looked up from depth. It reads
// pica_depth, so the depth lines must already be in the text. A factor of 1 keeps the colour and 0
// replaces it with fog; alpha is untouched.
void Generator::WriteFog(std::uint32_t fog_mode) {
    std::string indent = "    ";
    std::string base;
    if (parametric_) {
        // Declared outside the conditional block with the value that means no fog, so the
        // assignment below must not declare it again in parametric mode.
        text_ += "    float fog_factor = 1.0;\n";
        text_ += "    if ((fragment_uniforms.fragment_control.x & 7u) == 5u) {\n";
        indent = "        ";
        base = "((fragment_uniforms.fragment_control.x & 65536u) != 0u ? (1.0 - pica_depth) : pica_depth)";
    } else {
        if (fog_mode != 5) return;
        // Bit 16 of register 0x0E0 reverses the direction of the lookup; the parametric text tests
        // the same bit as 65536.
        base = (packet_.registers[0x0E0] & (1u << 16)) != 0 ? "(1.0 - pica_depth)" : "pica_depth";
    }
    layout_.flags |= kPicaFragmentFlagFog;
    text_ += fmt::format("{}float fog_index = {} * 128.0;\n", indent, base);
    // Clamping the entry but not the index covers the ends. Depth 1.0 gives index 128 and entry
    // 127 with a fraction of 1, which is the far end of the last entry. A negative depth uses
    // entry 0 with a negative fraction, and the final clamp bounds the factor.
    text_ += indent + "float fog_i = clamp(floor(fog_index), 0.0, 127.0);\n";
    text_ += indent + "int fog_entry_index = int(fog_i);\n";
    // Two entries share one vec4, each a value and a slope. Depth 0.04 gives index 5.12 and entry
    // 5, found in fog_lut[2].zw, and the factor is the value plus 0.12 times the slope.
    text_ += indent + "vec4 fog_pair = fragment_uniforms.fog_lut[fog_entry_index >> 1];\n";
    text_ += indent + "vec2 fog_entry = (fog_entry_index & 1) == 0 ? fog_pair.xy : fog_pair.zw;\n";
    text_ += indent + (parametric_ ? "" : "float ") +
             "fog_factor = clamp(fog_entry.x + fog_entry.y * (fog_index - fog_i), 0.0, 1.0);\n";
    text_ += indent + "combiner_output.rgb = mix(fragment_uniforms.fog_color.rgb, combiner_output.rgb, fog_factor);\n";
    if (parametric_) text_ += "    }\n";
}

// Produces the whole result or refuses. All refusals except the combiner check come before any
// text is appended, and the key, source and identity are set only after the last one.
bool Generator::Run(std::string* error) {
    if (parametric_) {
        Fast::Renderer3ds::PicaTevProgram program;
        // Only the status of the decode matters here; the decoded program is dropped because the
        // shader reads its program from the uniforms.
        if (Fast::Renderer3ds::DecodePicaTevProgram(packet_.registers, program) != 0) {
            return SetError(error, DescribeUnsupportedTev(packet_, decoded_));
        }
    }
    const auto lighting = Fast::Tavro::DecodePicaFragmentLighting(packet_.registers);
    proctex_enabled_ = (packet_.registers[0x080] & kProcTexEnable) != 0;
    // Being enabled isn't enough: a combiner must refer to the procedural texture, or lighting
    // must take its shadow from selector 3. The state key uses the same rule in
    // ProceduralTextureUsed, and the two must agree or programs with different text could share a
    // key.
    const bool proctex_used = proctex_enabled_ && (TavroPicaReferencesProceduralTexture(packet_) ||
                                                   (lighting.enabled && lighting.shadow_enable &&
                                                    lighting.shadow_selector == 3));
    if (proctex_used) {
        // The sampler text is generated from the draw's tables, which registers alone don't hold.
        // Parametric mode writes no such text, so it can be built offline.
        if (purpose_ == TavroPicaShaderBuildPurpose::OfflineRegisterOnly && !parametric_) {
            return SetError(error, "offline register-only shader input lacks procedural LUT payload");
        }
        if (parametric_ && !TavroPicaProceduralTextureConfigurationSupported(packet_)) {
            return SetError(error, "invalid native procedural texture configuration");
        }
        if (!parametric_ && !GenerateTavroPicaProceduralTextureSampler(packet_, proctex_text_, error)) return false;
    }
    std::string bump;
    std::string shadow;
    // The expression is built from the draw's registers in both modes, so an unsupported texture
    // type is refused in parametric mode too.
    if (lighting.enabled && lighting.bump_mode != 0) {
        bool ok = true;
        bump = TextureSampleExpression(lighting.bump_selector, decoded_, ok);
        if (!ok) return SetError(error, "PICA fragment-lighting bump texture type is not supported");
    }
    if (lighting.enabled && lighting.shadow_enable) {
        bool ok = true;
        if (lighting.shadow_selector == 3) {
            shadow = proctex_enabled_ ? "pica_sample_proctex()" : "vec4(0.0)";
        } else {
            shadow = TextureSampleExpression(lighting.shadow_selector, decoded_, ok);
        }
        if (!ok) return SetError(error, "PICA fragment-lighting shadow texture type is not supported");
    }
    // Replaces the checked expressions with fixed ones, so that the text doesn't depend on which
    // unit this draw selects. Doing this earlier would let the draw's own expressions overwrite
    // them.
    if (parametric_) {
        bump = kParametricBump;
        shadow = kParametricShadow;
    }
    if (!GenerateTavroPicaFragmentLightingSource(packet_, bump, shadow, lighting_declarations_, lighting_body_, error,
                                                 purpose_, parametric_)) {
        return false;
    }
    const std::uint32_t fog_mode = packet_.registers[0x0E0] & 7u;
    // Of the eight values the field can hold, 0 and 5 go on; 7 is refused with its own message and
    // the rest as invalid.
    if (fog_mode == 7) return SetError(error, "PICA gas fragment shader path is not connected");
    if (fog_mode != 0 && fog_mode != 5) return SetError(error, "PICA fog mode is invalid");

    shadow_mode_ = decoded_.fragment_operation_mode == kShadowFragmentMode;
    raster_depth_ = TavroPicaFragmentDepthIsRasterDepth(decoded_, mode_);
    layout_.version = Fast::Renderer3ds::kPicaShaderHookLayoutVersion;
    auto& contract = layout_.output_contract;
    contract.status = 1;
    contract.output_locations = 1;
    contract.color_location = 0;
    // Must match the output code below: gl_FragDepth is written only when neither the shadow mode
    // nor raster depth applies.
    contract.depth_output = shadow_mode_ || raster_depth_ ? kDepthRaster : kDepthWritten;
    // A plain assignment that drops earlier bits, so it has to come before the combiner, fog and
    // extension-point steps, which add theirs.
    layout_.flags = kPicaFragmentFlagsAlways | (lighting.enabled ? kPicaFragmentFlagLightingEnabled : 0u);
    if (lighting.enabled && lighting.bump_mode != 0 && lighting.bump_selector < 3 &&
        UnitEnabled(lighting.bump_selector)) {
        MarkTexture(lighting.bump_selector);
    }
    if (lighting.enabled && lighting.shadow_enable && lighting.shadow_selector < 3 &&
        UnitEnabled(lighting.shadow_selector) &&
        !(lighting.shadow_selector == 0 && Texture0Type() == kTextureTypeDisabled)) {
        MarkTexture(lighting.shadow_selector);
    }

    // Picks the sampler type for texture 0. Parametric mode also requires the unit to be enabled;
    // otherwise the type alone decides.
    const bool shadow_texture0 = Texture0Type() == kTextureTypeShadow2d && (!parametric_ || UnitEnabled(0));
    WriteDeclarations(shadow_texture0);
    layout_.main_offset = Offset();
    text_ += "void main() {\n";
    layout_.body_offset = Offset();
    text_ += Glsl::kPrologue;
    text_ += lighting_body_;
    text_ += kMarker;
    layout_.lighting_offset = Offset();
    text_ += "\n";
    layout_.flags |= lighting.enabled ? kPicaFragmentFlagExtensionPointLit : kPicaFragmentFlagLightingDisabled;
    // Combiners read the lit sums left by the lighting body, so they follow it. The range between
    // the two lighting offsets therefore covers the combiner text.
    if (!WriteCombiners(error)) return false;
    layout_.lighting_end_offset = Offset();
    WriteAlphaTest();
    layout_.depth_line_offset = Offset();
    text_ += "    float pica_z_over_w = -gl_FragCoord.z;\n";
    if (raster_depth_) {
        text_ += "    float pica_depth = gl_FragCoord.z;\n";
    } else {
        // Scale and offset apply to the negated depth: z 0.25 with scale -1 and offset 0 gives
        // 0.25. Since gl_FragCoord.w holds 1/w, the division on the next line multiplies by w.
        text_ += "    float pica_depth = pica_z_over_w * fragment_uniforms.depth_scale + fragment_uniforms.depth_offset;\n";
        text_ += "    if (fragment_uniforms.w_buffering != 0) pica_depth /= gl_FragCoord.w;\n";
    }
    WriteFog(fog_mode);
    if (parametric_) layout_.flags |= kPicaFragmentFlagFog;
    layout_.color_line_offset = Offset();
    if (shadow_mode_) {
        text_ += Glsl::kShadowOutput;
    } else {
        if (!raster_depth_) text_ += "    gl_FragDepth = pica_depth;\n";
        text_ += "    pica_color = vec4(byteround3(combiner_output.rgb), byteround1(combiner_output.a));\n";
    }
    layout_.main_end_offset = Offset();
    text_ += "}\n";

    // Other purposes leave the uniform snapshot in its reset state.
    if (purpose_ == TavroPicaShaderBuildPurpose::LiveDraw) {
        BuildTavroPicaFragmentUniformState(packet_, result_.uniform_state);
    }
    result_.state_key = ComputeTavroPicaFragmentShaderStateKey(packet_, decoded_, mode_);
    result_.source = std::move(text_);
    const std::uint64_t length = result_.source.size();
    // Two hashes with different starting values, plus the length, identify the text. They read
    // result_.source because text_ has just been moved from.
    result_.source_identity = {Fnv1a(result_.source, 0x14650FB0739D0383ull),
                               Fnv1a(result_.source, length ^ 0x100000001B3ull), length};
    layout_.source_size = length;
    return true;
}

}  // namespace

bool GenerateTavroPicaFragmentShader(const TavroPicaDrawPacket& packet, const TavroPicaDecodedDrawState& decoded_state,
                                     TavroPicaGeneratedFragmentShader& result, std::string* error,
                                     TavroPicaShaderBuildPurpose purpose, TavroPicaTevMode tev_mode) {
    // Reset before the generator takes references into it, so nothing from an earlier call
    // remains.
    result = TavroPicaGeneratedFragmentShader{};
    Generator generator(packet, decoded_state, result, purpose, tev_mode);
    if (generator.Run(error)) return true;
    // Run fills the layout as it goes, so a late refusal has to clear it again.
    result = TavroPicaGeneratedFragmentShader{};
    return false;
}

// Builds a minimal draw and sends it through the ordinary parametric path. No decoder runs here,
// so the registers and the decoded state are filled by hand and have to agree about texture 0.
bool GenerateTavroPicaParametricBaseFragmentShader(bool lighting, bool shadow_texture0,
                                                   TavroPicaGeneratedFragmentShader& result, std::string* error) {
    const std::uint8_t type = shadow_texture0 ? kTextureTypeShadow2d : 0;
    auto packet = std::make_unique<TavroPicaDrawPacket>();
    packet->registers[0x08F] = lighting ? 1u : 0u;
    packet->registers[0x080] = 1;
    // The type sits in the top bits of the register: type 2 gives 0x20000000.
    packet->registers[0x083] = static_cast<std::uint32_t>(type) << 28;
    TavroPicaDecodedDrawState decoded_state;
    decoded_state.textures[0].enabled = true;
    decoded_state.textures[0].type = type;
    return GenerateTavroPicaFragmentShader(*packet, decoded_state, result, error,
                                           TavroPicaShaderBuildPurpose::OfflineRegisterOnly,
                                           TavroPicaTevMode::Parametric);
}

}  // namespace TavroNativeGame
