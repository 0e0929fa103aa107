// The geometry guide: the encoded normal and depth for outlines, and the face normal.

#include "fast/tavro/shaders/analysis/pica_fragment_hook_analysis.h"
#include "fast/tavro/shaders/variants/pica_fragment_instrumentation_build.h"
#include "fast/tavro/shaders/variants/pica_fragment_guide_texts.h"

namespace Fast::Tavro::Instrumentation {
namespace {

using Feature = PicaShaderInstrumentationFeature;

// Octahedral normal encoding; 0 means that there is no normal.
constexpr std::string_view kFunctions =
    "uint pica_geometry_encode_normal(vec3 normal) {\n"
    "    float sum = abs(normal.x) + abs(normal.y) + abs(normal.z);\n"
    "    if (!(sum > 0.0)) return 0u;\n"
    "    vec2 p = normal.xy / sum;\n"
    "    if (normal.z < 0.0) {\n"
    "        vec2 signs = vec2(p.x >= 0.0 ? 1.0 : -1.0, p.y >= 0.0 ? 1.0 : -1.0);\n"
    "        p = (1.0 - abs(p.yx)) * signs;\n"
    "    }\n"
    "    return max(packUnorm2x16(p * 0.5 + 0.5), 1u);\n"
    "}\n"
    "vec3 pica_geometry_decode_normal(uint bits) {\n"
    "    if (bits == 0u) return vec3(0.0);\n"
    "    vec2 p = unpackUnorm2x16(bits) * 2.0 - 1.0;\n"
    "    vec3 normal = vec3(p, 1.0 - abs(p.x) - abs(p.y));\n"
    "    float fold = max(-normal.z, 0.0);\n"
    "    normal.x += normal.x >= 0.0 ? -fold : fold;\n"
    "    normal.y += normal.y >= 0.0 ? -fold : fold;\n"
    "    return normalize(normal);\n"
    "}\n"
    "// The face normal from the derivatives of a vector affine in view-space position, toward the eye.\n"
    "vec3 pica_geometry_face_normal(vec3 to_eye, vec3 dx, vec3 dy) {\n"
    "    vec3 normal = cross(dx, dy);\n"
    "    float area = dot(normal, normal);\n"
    "    if (!(area > 1.0e-20)) return vec3(0.0);\n"
    "    normal = normalize(normal);\n"
    "    return dot(normal, to_eye) < 0.0 ? -normal : normal;\n"
    "}\n";

}  // namespace

// A normal that points almost straight down negative z with slightly negative x and y folds to the
// corner (-1, -1) and would pack to 0. The encoder raises that result to 1, so 0 stays free to
// mean no normal.
std::string_view GeometryNormalFunctions() { return kFunctions; }

// Two features share the one output at location 6. The outline guide owns r (encoded normal) and a
// (depth bits), the face guide owns g (encoded face normal) and b (a mark). Either may apply
// without the other, and the output is declared once if at least one does.
void GeometryGuideStage(Build& build) {
    const auto& request = build.request;
    const bool depth = request.depth_test != 0 && request.depth_write != 0;
    const bool colour = build.ColorWritten() && request.color_target != 0;
    const bool free = build.LocationFree(6);
    // WriteNormalGuide comes last in the chain because it adds text to the build: a draw that
    // fails an earlier test must not be left with a normal guide that only the outline asked for.
    const bool outline = build.Wants(Feature::GeometryGuide) && depth && build.opaque &&
                         request.fragment_operation_mode == 0 && colour && free &&
                         WriteNormalGuide(build, PicaEffectDecisions::NormalWriter::GeometryGuide);
    // Looser than the outline test: the draw need not be opaque and only fragment operation mode 3
    // is refused. No normal guide is needed either, because the face normal comes from the view
    // vector.
    const bool face = build.Wants(Feature::FaceNormalGuide) && build.usable && depth &&
                      request.fragment_operation_mode != 3 && colour && free;
    if (!outline && !face) return;
    build.declarations += "layout(location=6) out uvec4 pica_geometry_guide;\n";
    build.declarations += kFunctions;
    // The baseline goes in first so that later statements replace single channels. 0x3F800000 is
    // the bit pattern of 1.0, so an untouched pixel reads as no normal at depth 1.0.
    build.epilogue += "    pica_geometry_guide = uvec4(0u, 0u, 0u, 0x3F800000u);\n";
    const bool canvas = request.outline_canvas != 0;
    if (outline) {
        build.Flag(0x80);
        // A canvas draw adds no outline statement after the baseline, and that baseline is what
        // clears the pixel.
        if (canvas) {
            build.Flag(0x100);
            build.Salt("PICA_OUTLINE_CANVAS_CLEAR_V3");
        } else {
            // Reads pica_normal_guide back, so this has to stay behind the epilogue statement that
            // WriteNormalGuide appended. The PBR form takes the geometric normal instead, since
            // its normal guide holds pbr_normal.
            build.epilogue += build.pbr
                                  ? "    pica_geometry_guide.r = pica_geometry_encode_normal(pbr_geometric_normal);\n"
                                  : "    pica_geometry_guide.r = pica_geometry_encode_normal(pica_normal_guide.rgb * 2.0 - 1.0);\n";
            // A program that replaces its depth must record gl_FragDepth, as gl_FragCoord.z is
            // still the rasterised value.
            build.epilogue += build.WritesDepth() ? "    pica_geometry_guide.a = floatBitsToUint(gl_FragDepth);\n"
                                                  : "    pica_geometry_guide.a = floatBitsToUint(gl_FragCoord.z);\n";
            build.Salt("PICA_OUTLINE_GEOMETRY_GUIDE_V3");
        }
        build.variant.output_layout.writes_outline_geometry_guide = 1;
        build.Apply(Feature::GeometryGuide);
    }
    if (face) {
        build.Flag(0x80000000u);
        if (!canvas) {
            const bool body = build.variant.hooks.body_offset != Renderer3ds::kPicaShaderOffsetNone;
            if (build.HasFlag(PicaShaderHookFlag::kViewVector)) {
                // The normal guide may have inserted these derivatives already, and a second copy
                // would declare the same names twice.
                if (body && !build.view_derivatives_inserted) InsertViewDerivatives(build);
                build.epilogue += body ? "    pica_geometry_guide.g = pica_geometry_encode_normal(\n"
                                         "        pica_geometry_face_normal(pica_view, tavro_view_dx, tavro_view_dy));\n"
                                       : "    pica_geometry_guide.g = pica_geometry_encode_normal(\n"
                                         "        pica_geometry_face_normal(pica_view, dFdx(pica_view), dFdy(pica_view)));\n";
            }
            // Written even without a view vector, so b = 1 with g = 0 tells a covered pixel
            // without a face normal from one that no such draw touched.
            build.epilogue += "    pica_geometry_guide.b = 1u;\n";
        }
        build.Salt("PICA_FACE_NORMAL_GUIDE_V1");
        build.variant.output_layout.writes_face_normal_guide = 1;
        build.Apply(Feature::FaceNormalGuide);
    }
}

}  // namespace Fast::Tavro::Instrumentation
