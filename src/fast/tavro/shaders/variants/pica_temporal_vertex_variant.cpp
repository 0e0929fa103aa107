/*
 * Splices extra code into a vertex program's text: a second evaluation for the previous position,
 * surface outputs, or both. The cut points come from the view's hook layout when it fits the text,
 * otherwise, where allowed, from a text scan. The program is then reassembled around them, with
 * new declarations ahead of its globals and new statements around its main body. A failed step
 * returns a default variant; success sets `built` and a key that reflects what was added.
 */
#include "fast/tavro/shaders/variants/pica_temporal_vertex_variant.h"

#include <string>

#include "fast/tavro/shaders/variants/pica_vertex_surface_shader.h"
#include "tavro_native/shader/vertex/tavro_pica_previous_scope.h"

namespace Fast::Tavro {

namespace {

using Renderer3ds::kPicaVertexOffsetUnset;
using Renderer3ds::PicaTemporalVertexProgramView;
using Renderer3ds::PicaVertexShaderHookLayout;

// Under std140 `i` starts at byte 16 and `f` at 80, so the block takes 80 + 96 * 16 = 1616 bytes,
// which the bound buffer has to match.
constexpr std::string_view kTemporalInterface =
    "layout(set=0,binding=6,std140) uniform PicaPreviousVertexUniforms {\n"
    "    uint b;\n"
    "    int flip_viewport;\n"
    "    uvec4 i[4];\n"
    "    vec4 f[96];\n"
    "} uniforms_previous;\n"
    "layout(push_constant) uniform TavroDrawState { vec4 rigid_motion; vec4 jitter; } tavro_draw;\n"
    "layout(location=7) out vec4 tavro_current_clip;\n"
    "layout(location=8) out vec4 tavro_previous_clip;\n";
constexpr std::string_view kSavePreviousPosition = "    vec4 tavro_previous_position = gl_Position;\n";
// Scaling by w lets the shift survive the perspective divide: jitter 0.001 at w 50 adds 0.05, and
// 0.05 / 50 is 0.001 again. The current position takes xy, the previous one zw.
constexpr std::string_view kJitterAndClipOutputs =
    "    gl_Position.xy += tavro_draw.jitter.xy * gl_Position.w;\n"
    "    tavro_previous_position.xy += tavro_draw.jitter.zw * tavro_previous_position.w;\n"
    "    tavro_current_clip = gl_Position;\n"
    "    tavro_previous_clip = tavro_previous_position;\n";

// Where the program's globals, main, its body and its closing brace lie, and the previous texts.
struct Regions {
    std::size_t globals = 0;
    std::size_t main = 0;
    std::size_t body = 0;
    std::size_t close = 0;
    std::string_view previous_declarations;
    std::string_view previous_body;
};

// Offsets mean something only for the text they were measured on, hence the length match. The
// previous texts are required even when only surface code is wanted.
bool ViewUsable(std::string_view source, const PicaTemporalVertexProgramView& view) {
    const PicaVertexShaderHookLayout& layout = view.hook_layout;
    if (layout.version != PicaVertexShaderHookLayout::kVersion || layout.text_length != source.size()) return false;
    for (const std::uint64_t offset : layout.offsets) {
        if (offset == kPicaVertexOffsetUnset || offset > source.size()) return false;
    }
    const auto& o = layout.offsets;
    constexpr std::uint32_t kRequired = Renderer3ds::PicaVertexHookFlag::kRequired;
    return o[0] == o[1] && o[1] <= o[2] && o[2] <= o[3] && o[3] <= o[4] && (layout.flags & kRequired) == kRequired &&
           !view.previous_declarations.empty() && !view.previous_body.empty();
}

}  // namespace

PicaShaderTextVariant BuildTemporalVertexVariantImpl(std::string_view source, std::uint64_t key,
                                                     const PicaTemporalVertexProgramView* view, bool scan_fallback,
                                                     bool temporal, bool surface) {
    Regions regions;
    // Scanned previous texts live here while the variant is assembled.
    std::string scanned_declarations;
    // Both strings must outlive `regions`, which holds mere views into them.
    std::string scanned_body;
    const bool from_view = view != nullptr && ViewUsable(source, *view);
    if (from_view) {
        const auto& o = view->hook_layout.offsets;
        regions = {o[0], o[2], o[3], o[4], view->previous_declarations, view->previous_body};
    } else {
        if (!scan_fallback) return {};
        const std::size_t globals = source.find("vec4 pica_output0 =");
        const std::size_t main = source.find("void main()");
        const std::size_t open = main == std::string_view::npos ? main : source.find('{', main);
        // The last brace in the text is taken as the end of main, so a scanned program needs main
        // as its final function.
        const std::size_t close = source.rfind('}');
        // Must precede the substr calls: they throw on a start past the end, and reversed offsets
        // would wrap the length.
        if (globals == std::string_view::npos || open == std::string_view::npos || close == std::string_view::npos ||
            close < open || globals > main) {
            return {};
        }
        scanned_declarations = TavroNativeGame::PreviousScopedSource(source.substr(globals, main - globals));
        scanned_body = TavroNativeGame::PreviousScopedSource(source.substr(open + 1, close - open - 1));
        regions = {globals, main, open + 1, close, scanned_declarations, scanned_body};
    }
    if (!(regions.globals <= regions.main && regions.main <= regions.body && regions.body <= regions.close &&
          regions.close <= source.size())) {
        return {};
    }

    Renderer3ds::PicaVertexSurfaceShader surface_shader;
    if (surface && view != nullptr) surface_shader = Renderer3ds::BuildPicaVertexSurfaceShader(view->hook_layout);
    // An invalid surface shader ends the build only when there is no temporal code to add.
    if (!temporal && !surface_shader.valid) return {};

    PicaShaderTextVariant variant;
    std::string& text = variant.source;
    text.reserve(source.size() * (temporal ? 2 : 1) + surface_shader.declarations.size() + surface_shader.body.size() +
                 1024);
    text.append(source.substr(0, regions.globals));
    text += surface_shader.declarations;
    if (temporal) text += kTemporalInterface;
    text.append(source.substr(regions.globals, regions.main - regions.globals));
    if (temporal) text.append(regions.previous_declarations);
    text += "void main() {\n";
    // Both bodies share one scope, so the previous text must not redeclare names of the current
    // one, and a return in it would skip everything after.
    if (temporal) {
        // The previous evaluation runs first; the current one then overwrites every output.
        text.append(regions.previous_body);
        text += kSavePreviousPosition;
    }
    text.append(source.substr(regions.body, regions.close - regions.body));
    // Placed ahead of the jitter, so a read of gl_Position here sees the unshifted position.
    text += surface_shader.body;
    if (temporal) text += kJitterAndClipOutputs;
    text += "}\n";

    // The salts follow what was built, not what was asked for: a surface request that failed
    // leaves its salt out.
    variant.key = key ^ (temporal ? kPicaTemporalVertexKeySalt : 0) ^
                  (surface_shader.valid ? kPicaSurfaceVertexKeySalt : 0);
    variant.built = 1;
    variant.from_view = from_view;
    variant.temporal = temporal;
    variant.surface = surface_shader.valid;
    return variant;
}

PicaShaderTextVariant BuildPicaVertexInstrumentation(std::string_view source, std::uint64_t key,
                                                     const Renderer3ds::PicaTemporalVertexProgramView& view,
                                                     bool temporal, bool surface) {
    // No scan here: a view that does not fit the text yields a default variant.
    return BuildTemporalVertexVariantImpl(source, key, &view, false, temporal, surface);
}

PicaShaderTextVariant BuildPicaTemporalVertexVariant(std::string_view source, std::uint64_t key,
                                                     const Renderer3ds::PicaTemporalVertexProgramView* view) {
    return BuildTemporalVertexVariantImpl(source, key, view, true, true, false);
}

}  // namespace Fast::Tavro
