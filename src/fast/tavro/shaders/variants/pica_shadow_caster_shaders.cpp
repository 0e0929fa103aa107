/*
 * Builds three shadow caster programs by cutting and joining the text of already generated
 * shaders. The two vertex builders share one splice, which adds uniform blocks at one layout
 * offset and a new gl_Position at another, while the fragment builder keeps the text up to the end
 * of the alpha test and passes it to the render-interface converter. Each builder checks the
 * layout before it uses an offset, and a failure returns a status with empty source and key 0.
 * There is no shared state, so calls may come in any order.
 */
#include "fast/tavro/shaders/variants/pica_shadow_caster_shaders.h"

#include <string>

#include "fast/tavro/shaders/variants/pica_nri_fragment_shader_variant.h"

namespace Fast::Tavro {

namespace {

// Each tag is xored into the caller's key, so one input key gives three different keys for the
// three programs. Xor with a constant is reversible, so two different input keys cannot meet
// within one kind.
constexpr std::uint64_t kDirectionalTag = 0x56534d5041474532ull;
constexpr std::uint64_t kPointTag = 0x50545348444f5731ull;
constexpr std::uint64_t kAlphaTag = 0x56534d414c504832ull;
constexpr std::uint64_t kNone = Renderer3ds::kPicaShaderOffsetNone;

// Declared by both vertex casters. The point caster reads view_to_world alone and takes its
// projection from the push constant.
constexpr std::string_view kTransformBlock =
    "layout(set=0,binding=30,std140) uniform TavroDirectionalShadowTransform {\n"
    "    mat4 view_to_world;\n"
    "    mat4 world_to_light_clip;\n"
    "} tavro_shadow;\n";

// scale_offset acts after the perspective divide, because the offset is multiplied by w first.
// With scale 0.5 and offset 0.25, a clip position that would land at x = 1 lands at 0.75.
constexpr std::string_view kPageBlock =
    "layout(push_constant) uniform TavroVirtualShadowPage {\n"
    "    vec4 scale_offset;\n"
    "} tavro_shadow_page;\n";

constexpr std::string_view kFaceBlock =
    "layout(push_constant) uniform TavroPointShadowFace {\n"
    "    mat4 world_to_face_clip;\n"
    "} tavro_point_face;\n";

// The program's view-space position is negated: the generated programs keep the view vector.
constexpr std::string_view kPagePosition =
    "    gl_Position = tavro_shadow.world_to_light_clip * (tavro_shadow.view_to_world * vec4(-pica_view, 1.0));\n"
    "    gl_Position.xy = gl_Position.xy * tavro_shadow_page.scale_offset.xy + "
    "tavro_shadow_page.scale_offset.zw * gl_Position.w;\n";

constexpr std::string_view kFacePosition =
    "    gl_Position = tavro_point_face.world_to_face_clip * (tavro_shadow.view_to_world * vec4(-pica_view, 1.0));\n";

// Matched as exact text, so a change of spacing or location in the generated declaration makes the
// alpha builder return status 6.
constexpr std::string_view kColorDeclaration = "layout(location=0) out vec4 pica_color;";

std::uint8_t CheckVertexLayout(std::string_view source, const Renderer3ds::PicaVertexShaderHookLayout& layout) {
    if (source.empty()) return 1;
    if (!layout.ValidFor(source)) return 2;
    // The appended position code reads pica_view, which this flag vouches for; without it the
    // spliced shader would name an undeclared variable.
    if ((layout.flags & Renderer3ds::PicaVertexHookFlag::kViewVector) == 0) return 3;
    return 0;
}

// For 1000 characters with offsets[2] = 200 and offsets[4] = 900, the result is [0, 200), both
// blocks, [200, 900), the position code, then [900, 1000). The position code comes last in the
// body, so it overrides a gl_Position written earlier. pushBlock and position must be a matching
// pair, since the position text names the block's instance.
PicaShadowShaderText SpliceCaster(std::string_view source, std::uint64_t key,
                                  const Renderer3ds::PicaVertexShaderHookLayout& layout, std::string_view pushBlock,
                                  std::string_view position, std::uint64_t tag) {
    PicaShadowShaderText out;
    // Must come before the cuts: they need offsets[2] <= offsets[4] <= the source size, or the
    // subtraction wraps or substr throws.
    out.status = CheckVertexLayout(source, layout);
    if (out.status != 0) return out;
    const std::size_t declarations = layout.offsets[2];
    const std::size_t body_end = layout.offsets[4];
    out.source.reserve(source.size() + kTransformBlock.size() + pushBlock.size() + position.size());
    out.source.append(source.substr(0, declarations));
    out.source.append(kTransformBlock);
    out.source.append(pushBlock);
    out.source.append(source.substr(declarations, body_end - declarations));
    out.source.append(position);
    out.source.append(source.substr(body_end));
    out.key = key ^ tag;
    return out;
}

bool ContractUsable(const Renderer3ds::PicaFragmentOutputContract& contract) {
    // The bound of 32 is tested before the shift that uses it. With output_locations 5 (locations
    // 0 and 2), color_location 2 passes and 1 fails.
    return contract.status == 1 && contract.output_locations != 0 && contract.color_location < 32 &&
           ((contract.output_locations >> contract.color_location) & 1u) != 0 && contract.depth_output != 0 &&
           contract.location_overflow == 0 && contract.conflicting_outputs == 0;
}

}  // namespace

PicaShadowShaderText BuildPicaDirectionalShadowCasterShader(std::string_view vertexSource, std::uint64_t key,
                                                            const Renderer3ds::PicaVertexShaderHookLayout& layout) {
    return SpliceCaster(vertexSource, key, layout, kPageBlock, kPagePosition, kDirectionalTag);
}

PicaShadowShaderText BuildPicaPointShadowCasterShader(std::string_view vertexSource, std::uint64_t key,
                                                      const Renderer3ds::PicaVertexShaderHookLayout& layout) {
    return SpliceCaster(vertexSource, key, layout, kFaceBlock, kFacePosition, kPointTag);
}

PicaShadowShaderText BuildPicaShadowCasterAlphaFragmentShader(std::string_view fragmentSource, std::uint64_t key,
                                                              const Renderer3ds::PicaShaderHookLayout& layout) {
    PicaShadowShaderText out;
    if (fragmentSource.empty()) {
        out.status = 1;
        return out;
    }
    // The generator records the alpha test between the end of the combiners and the fog stage.
    const std::uint64_t alpha_start = layout.lighting_end_offset;
    const std::uint64_t alpha_end = layout.depth_line_offset;
    const std::uint64_t size = fragmentSource.size();
    // The size comparison ties the offsets to this very text; a layout recorded for another
    // program would cut in the wrong place.
    if (layout.version != Renderer3ds::kPicaShaderHookLayoutVersion || !ContractUsable(layout.output_contract) ||
        layout.main_offset == kNone || layout.main_end_offset == kNone || layout.main_offset > layout.main_end_offset ||
        layout.main_end_offset > layout.source_size || layout.source_size != size || alpha_start == kNone) {
        out.status = 2;
        return out;
    }
    // Tested after the general checks, so status 4 means the layout is otherwise usable but
    // records no end for the alpha test.
    if (alpha_end == kNone) {
        out.status = 4;
        return out;
    }
    if (alpha_end < alpha_start || alpha_end > layout.main_end_offset) {
        out.status = 2;
        return out;
    }
    const std::size_t declaration = fragmentSource.find(kColorDeclaration);
    if (!layout.output_contract.CanonicalNative() || declaration == std::string_view::npos ||
        fragmentSource.find(kColorDeclaration, declaration + 1) != std::string_view::npos || declaration > alpha_end) {
        out.status = 6;
        return out;
    }
    // The combiners and the alpha test with its discards, ending there without a colour output.
    std::string text(fragmentSource.substr(0, declaration));
    // An ordinary global replaces the output, so combiner code that assigns pica_color still
    // compiles but nothing is written to an attachment.
    text += "vec4 pica_color;";
    const std::size_t after = declaration + kColorDeclaration.size();
    // With the declaration at 300 and its 39 characters, copying resumes at 339 and stops at
    // alpha_end.
    if (after <= alpha_end) text.append(fragmentSource.substr(after, alpha_end - after));
    // One brace closes main, so alpha_end must lie at main's outermost nesting level.
    text += "}\n";
    Renderer3ds::PicaNriFragmentShaderVariant variant = Renderer3ds::BuildPicaNriFragmentShaderVariant(text, {});
    if (!variant.valid) {
        out.status = 5;
        return out;
    }
    out.source = std::move(variant.source);
    out.key = key ^ kAlphaTag;
    return out;
}

}  // namespace Fast::Tavro
