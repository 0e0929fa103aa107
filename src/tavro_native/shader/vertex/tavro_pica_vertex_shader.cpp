#include "tavro_native/shader/vertex/tavro_pica_vertex_shader.h"

#include <algorithm>
#include <span>

#include <fmt/format.h>

#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"
#include "tavro_native/pica/tavro_pica_content_hash.h"
#include "tavro_native/pica/tavro_pica_draw_packet.h"
#include "tavro_native/shader/vertex/pica_glsl_generator.h"
#include "tavro_native/shader/vertex/pica_vertex_hook_recognisers.h"
#include "tavro_native/shader/vertex/pica_vertex_output_semantics.h"
#include "tavro_native/shader/vertex/tavro_cmb_texture_coordinates.h"
#include "tavro_native/shader/vertex/tavro_pica_previous_scope.h"

namespace TavroNativeGame {

namespace {

using Fast::Renderer3ds::SemanticSourceTable;

constexpr std::uint64_t kKeyMultiplier = 0x9FFAAC085635BC91ull;
// Output-attribute count, the seven output maps, entry point, output mask, geometry-stage word.
constexpr std::array<std::uint32_t, 11> kKeyedRegisters{0x4F, 0x50, 0x51,  0x52,  0x53, 0x54,
                                                        0x55, 0x56, 0x2BA, 0x2BD, 0x229};

constexpr std::string_view kInterfaceBlock =
    "layout(location=0) out vec4 pica_primary_color;\n"
    "layout(location=1) out vec2 pica_texcoord0;\n"
    "layout(location=2) out vec2 pica_texcoord1;\n"
    "layout(location=3) out vec2 pica_texcoord2;\n"
    "layout(location=4) out float pica_texcoord0_w;\n"
    "layout(location=5) out vec4 pica_normquat;\n"
    "layout(location=6) out vec3 pica_view;\n"
    "layout(set=0,binding=0,std140) uniform PicaVertexUniforms {\n"
    "    uint b;\n"
    "    int flip_viewport;\n"
    "    uvec4 i[4];\n"
    "    vec4 f[96];\n"
    "} uniforms;\n";
// Any edit to the block that changes its length stops the build until this number is updated too.
static_assert(kInterfaceBlock.size() == 448);

// Starts by closing the `vec4(` that the generator leaves open, so it must directly follow the
// four position slots. Depths a hair outside the range are snapped to its edge before z is
// negated, which turns -w..0 into 0..w. With w = 2 and z = -2.00001 the ratio is -1.000005, so z
// becomes -2 and the written depth is 2, equal to w.
constexpr std::string_view kPositionFixups =
    ");\n"
    "    float pica_ndc_z = pica_position.z / pica_position.w;\n"
    "    if (pica_ndc_z > 0.0 && pica_ndc_z < 0.000001) pica_position.z = 0.0;\n"
    "    if (pica_ndc_z < -1.0 && pica_ndc_z > -1.00001) pica_position.z = -pica_position.w;\n"
    "    if (uniforms.flip_viewport != 0) pica_position.y = -pica_position.y;\n"
    "    gl_Position = vec4(pica_position.x, pica_position.y, -pica_position.z, pica_position.w);\n";

// Word counts the packet's 4,096-entry arrays can actually back.
std::size_t ProgramLength(const TavroPicaShaderState& shader) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(shader.program_word_count, kTavroPicaShaderWordCount));
}
std::size_t DescriptorCount(const TavroPicaShaderState& shader) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(shader.swizzle_word_count, kTavroPicaShaderWordCount));
}

// Callers may pass null when they do not want the message.
void SetError(std::string* error, std::string_view message) {
    if (error != nullptr) error->assign(message);
}

// An unmapped slot reads as 1.0, so a position without a mapped w gets w = 1. A mapped component
// must be 0 to 3, since it indexes the letters directly.
std::string SlotExpression(const SemanticSourceTable& slots, std::size_t slot) {
    const auto& source = slots[slot];
    if (!source.mapped) return "1.0";
    return fmt::format("{}.{}", OutputRegisterName(source.output_register), "xyzw"[source.component]);
}

std::string SlotList(const SemanticSourceTable& slots, std::initializer_list<std::size_t> indices) {
    std::string list;
    for (const std::size_t slot : indices) {
        if (!list.empty()) list += ", ";
        list += SlotExpression(slots, slot);
    }
    return list;
}

// The key stops at the length and the count, but the decompiler follows calls and jumps anywhere
// in the 4,096 words; reading the rest as zero keeps equal keys giving equal text.
std::array<std::uint32_t, kTavroPicaShaderWordCount> KeyedWords(const std::uint32_t* words, std::size_t count) {
    std::array<std::uint32_t, kTavroPicaShaderWordCount> copy{};
    // `count` must not exceed the array size; both callers pass the clamped lengths.
    std::copy_n(words, count, copy.begin());
    return copy;
}

}  // namespace

std::string InputRegisterName(std::uint32_t n) { return fmt::format("pica_input{}", n); }
std::string OutputRegisterName(std::uint32_t n) { return fmt::format("pica_output{}", n); }

// Uniform values are left out of the key, so draws that differ only in them share one key and one
// shader text. The values travel separately in the uniform state.
std::uint64_t ComputeTavroPicaVertexShaderStateKey(const TavroPicaDrawPacket& packet) {
    const TavroPicaShaderState& shader = packet.vertex_shader;
    std::uint64_t hash = TavroPicaContentHashWords({shader.program.data, ProgramLength(shader)});
    // Each hash seeds the next, so the result depends on the order of program, descriptors and
    // registers. Reordering kKeyedRegisters would change every key.
    hash = TavroPicaContentHashWords({shader.swizzles.data, DescriptorCount(shader)}, hash);
    for (const std::uint32_t index : kKeyedRegisters) {
        hash = TavroPicaContentHashWords({&packet.registers[index], 1}, hash);
    }
    // The multiplier is odd, so this step maps different hashes to different keys even though the
    // product wraps at 64 bits.
    return (hash ^ 1) * kKeyMultiplier;
}

TavroPicaVertexUniformState BuildTavroPicaVertexUniformState(const TavroPicaDrawPacket& packet) {
    const TavroPicaShaderState& shader = packet.vertex_shader;
    TavroPicaVertexUniformState state;
    for (std::size_t n = 0; n < shader.boolean_uniforms.size(); ++n) {
        // Boolean n lands in bit n: with only 0 and 3 true the mask is 9.
        if (shader.boolean_uniforms[n]) state.boolean_mask |= 1u << n;
    }
    for (std::size_t n = 0; n < shader.integer_uniforms.size(); ++n) {
        std::copy(shader.integer_uniforms[n].begin(), shader.integer_uniforms[n].end(),
                  state.integer_uniforms[n].begin());
    }
    state.float_uniforms = shader.float_uniforms;
    return state;
}

// Use `out` only after a true return. It is cleared on entry, but the last check fails with the
// key and source already filled in and no temporal program or uniforms.
bool GenerateTavroPicaVertexShader(const TavroPicaDrawPacket& packet, const TavroPicaDecodedDrawState& decoded,
                                   TavroPicaGeneratedVertexShader& out, std::string* error, bool) {
    out = TavroPicaGeneratedVertexShader{};
    const TavroPicaShaderState& shader = packet.vertex_shader;
    const std::uint32_t entry_point = decoded.vertex_shader_entry_point;
    // The entry point must lie inside the recorded program, not just inside the array, so an empty
    // program is refused as well.
    if (shader.program_word_count < 1 || shader.program_word_count > kTavroPicaShaderWordCount ||
        shader.swizzle_word_count > kTavroPicaShaderWordCount || entry_point >= shader.program_word_count) {
        SetError(error, "PICA vertex program or entrypoint is invalid");
        return false;
    }

    const auto program = KeyedWords(shader.program.data, ProgramLength(shader));
    const auto descriptors = KeyedWords(shader.swizzles.data, DescriptorCount(shader));
    const std::string program_text = Pica::Shader::Generator::GLSL::DecompileProgram(
        program, descriptors, entry_point, InputRegisterName, OutputRegisterName, true);
    if (program_text.empty()) {
        SetError(error, "PICA vertex program could not be decompiled");
        return false;
    }

    auto temporal = std::make_shared<TavroPicaTemporalVertexProgram>();
    // A reference into the shared object, so the flags, sub-layouts and offsets written through it
    // reach the caller with temporal_program.
    auto& layout = temporal->hook_layout;
    if (IsTavroStandardModelProgram(packet, decoded)) temporal->standard_program_tag = kTavroStandardProgramTag;
    temporal->standard_texture_coordinates = DescribeTavroCmbTextureCoordinates(packet, decoded);

    const SemanticSourceTable slots =
        Fast::Renderer3ds::RoutePicaOutputSemantics(packet, decoded.vertex_shader_output_mask);
    // All components are required because an unmapped one is filled with 1.0, and a vector that is
    // part filler is not the program's own. The quaternion flag follows the same rule.
    if (slots[18].mapped && slots[19].mapped && slots[20].mapped)
        layout.flags |= Fast::Renderer3ds::PicaVertexHookFlag::kViewVector;
    if (slots[4].mapped && slots[5].mapped && slots[6].mapped && slots[7].mapped)
        layout.flags |= Fast::Renderer3ds::PicaVertexHookFlag::kNormalQuaternion;
    Fast::Renderer3ds::RecognisePicaVertexHookLayout(packet, slots, layout);

    std::string text = "#version 450\n";
    for (int n = 0; n < 16; ++n) text += fmt::format("layout(location={}) in vec4 {};\n", n, InputRegisterName(n));
    text += kInterfaceBlock;
    // Taken after the inputs and the interface block, so the section copied later holds only the
    // output registers and the program text.
    const std::uint64_t declarations_start = text.size();
    for (int n = 0; n < 16; ++n) text += fmt::format("vec4 {} = vec4(0.0);\n", OutputRegisterName(n));
    text += program_text;
    text += '\n';
    const std::uint64_t main_start = text.size();
    text += "void main() {";
    // The body range starts after the opening brace and ends before the closing one, so it can be
    // placed inside another function.
    const std::uint64_t body_start = text.size();
    // exec_shader() has to run first, since every slot expression after it reads the output
    // registers it fills.
    text += "\n    exec_shader();\n    vec4 pica_position = vec4(";
    text += SlotList(slots, {0, 1, 2, 3});
    text += kPositionFixups;
    text += "    pica_normquat = vec4(" + SlotList(slots, {4, 5, 6, 7}) + ");\n";
    // The sign is dropped before the clamp: -0.5 gives 0.5, and -3 gives 1.
    text += "    vec4 pica_raw_primary_color = vec4(" + SlotList(slots, {8, 9, 10, 11}) +
            ");\n    pica_primary_color = min(abs(pica_raw_primary_color), vec4(1.0));\n";
    text += "    pica_texcoord0 = vec2(" + SlotList(slots, {12, 13}) + ");\n";
    text += "    pica_texcoord1 = vec2(" + SlotList(slots, {14, 15}) + ");\n";
    text += "    pica_texcoord0_w = " + SlotList(slots, {16}) + ";\n";
    text += "    pica_view = vec3(" + SlotList(slots, {18, 19, 20}) + ");\n";
    text += "    pica_texcoord2 = vec2(" + SlotList(slots, {22, 23}) + ");\n";
    const std::uint64_t body_end = text.size();
    text += "}\n";

    layout.text_length = text.size();
    // main_start also marks the end of the declarations, so nothing may be appended between the
    // program text and `void main()` without entering the copied section.
    layout.offsets = {declarations_start, declarations_start, main_start, body_start, body_end};
    out.key = ComputeTavroPicaVertexShaderStateKey(packet);
    // Must be computed before the move below empties `text`.
    out.source_identity =
        Fast::Renderer3ds::IdentifyPicaShaderSource({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    out.source = std::move(text);
    // Passing this check guarantees that the substr() positions and lengths below stay inside the
    // source.
    if (!layout.ValidFor(out.source)) {
        SetError(error, "generated PICA vertex hook layout is invalid");
        return false;
    }

    const std::string_view source = out.source;
    // The interface block lies outside this range, so whoever uses the copy has to declare
    // `uniforms_previous`. Input names are not suffixed, so both copies read the same vertex
    // inputs.
    temporal->previous_declarations =
        PreviousScopedSource(source.substr(declarations_start, main_start - declarations_start));
    // Stage outputs such as `gl_Position` and `pica_texcoord0` also keep their names here, so this
    // body writes to the same outputs as the first one.
    temporal->previous_body = PreviousScopedSource(source.substr(body_start, body_end - body_start));
    out.temporal_program = std::move(temporal);
    out.uniforms = BuildTavroPicaVertexUniformState(packet);
    return true;
}

}  // namespace TavroNativeGame
