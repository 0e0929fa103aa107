// Scene-domain overlays: coverage of blended or depth-less draws in the guides' alpha, and the
// transparent depth that lets effects see through them.

#include "fast/tavro/shaders/analysis/pica_fragment_hook_analysis.h"
#include "fast/tavro/shaders/variants/pica_fragment_instrumentation_build.h"

namespace Fast::Tavro::Instrumentation {
namespace {

// Uses the same location as pica_rigid_motion_guide, so a program may declare only one of the two.
constexpr std::string_view kTransparentDepthDeclaration = "layout(location=3) out vec4 pica_transparent_depth_guide;\n";

}  // namespace

// Once the feature is wanted, each path sets scene_domain_status: 0 for blended overlays, 1 for
// unblended ones, 2 when no guide is requested, 3 for a depth-writing draw left without overlays,
// 4 without a colour target, 5 for another operation mode or no colour writes, and 6 when hooks or
// locations do not suffice.
void SceneDomainStage(Build& build) {
    if (!build.Wants(PicaShaderInstrumentationFeature::SceneDomainGuides)) return;
    const auto& request = build.request;
    const auto& f = request.scene_domain;
    auto& variant = build.variant;
    if (f.ambient == 0 && f.normal == 0 && f.albedo == 0) {
        variant.scene_domain_status = 2;
        return;
    }
    if (request.color_target == 0) {
        variant.scene_domain_status = 4;
        return;
    }
    if (request.fragment_operation_mode != 0 || !build.ColorWritten()) {
        variant.scene_domain_status = 5;
        return;
    }
    // A depth-writing draw still gets overlays when the normal guide is requested and the draw is
    // not opaque.
    if (request.depth_write != 0 && (f.normal == 0 || build.opaque)) {
        variant.scene_domain_status = 3;
        // Writes zero to the transparent depth guide. The status stays 3 although the feature is
        // reported as applied.
        if (f.normal != 0 && !build.rigid_motion_wanted && build.LocationFree(3)) {
            build.Flag(0x10000);
            build.declarations += kTransparentDepthDeclaration;
            build.epilogue += "    pica_transparent_depth_guide = vec4(0.0);\n";
            build.Salt("PICA_NATIVE_OCCLUSION_RESET_V2");
            build.Apply(PicaShaderInstrumentationFeature::SceneDomainGuides);
        }
        return;
    }
    // Everything is checked before the first declaration is added, so a refusal leaves the program
    // text as it was.
    const bool suitable = build.usable && build.HasFlag(PicaShaderHookFlag::kColorOutput) &&
                          (f.normal == 0 || build.normal_guide_present) &&
                          (build.ambient_declared || f.ambient == 0 || build.LocationFree(4)) &&
                          (f.albedo == 0 || build.LocationFree(7));
    if (!suitable) {
        variant.scene_domain_status = 6;
        return;
    }
    if (f.ambient != 0 && !build.ambient_declared) build.declarations += "layout(location=4) out vec4 pica_ambient_guide;\n";
    const bool blended = request.blend.enabled != 0;
    auto& layout = variant.output_layout;
    build.Flag(0x20000);
    if (f.normal != 0 && blended && request.depth_test != 0 && request.outline_canvas == 0 && build.LocationFree(3)) {
        build.Flag(0x40000);
        // With rigid motion wanted, depth goes into the alpha of that guide and its rgb keeps the
        // motion. RigidMotionGuideStage assigns the whole vector, so this alpha has to be written
        // after it, hence late_epilogue. Alpha 0.5 at depth 0.25 stores 0.75, depth 1.0 stores
        // about 1/65536, and alpha 0.002 stores 0.
        std::string target = "pica_rigid_motion_guide";
        if (build.rigid_motion_wanted) {
            build.Flag(0x80000);
        } else {
            target = "pica_transparent_depth_guide";
            build.declarations += kTransparentDepthDeclaration;
            build.late_epilogue += "    pica_transparent_depth_guide.rgb = vec3(0.0);\n";
        }
        // Coverage above 1/255 records depth, kept above 1/65536 so that it never reads as none.
        build.late_epilogue += "    " + target + ".a = pica_color.a > 0.0039215686 ? clamp(1.0 - " +
                               (build.WritesDepth() ? "gl_FragDepth" : "gl_FragCoord.z") +
                               ", 0.0000152588, 1.0) : 0.0;\n";
        layout.scene_domain_transparent_depth_overlay = 1;
    } else {
        layout.scene_domain_transparent_depth_overlay = 0;
    }
    if (blended) build.Flag(0x100000);
    if (f.normal != 0) build.Flag(0x200000);
    if (f.ambient != 0) build.Flag(0x400000);
    if (blended) build.epilogue += "    // TAVRO_SCENE_DOMAIN_BLENDED_OVERLAY\n";
    // Unblended draws record zero coverage, whatever their alpha.
    const std::string coverage = blended ? "pica_color.a" : "0.0";
    if (f.normal != 0) build.epilogue += "    pica_normal_guide.a = " + coverage + "; // TAVRO_SCENE_DOMAIN_NORMAL_OVERLAY\n";
    if (f.ambient != 0)
        build.epilogue += "    pica_ambient_guide = vec4(1.0, 1.0, 1.0, " + coverage + "); // TAVRO_SCENE_DOMAIN_AMBIENT_OVERLAY\n";
    // An albedo guide written by the program already occupies this output, so a second declaration
    // is avoided.
    if (f.albedo != 0 && layout.writes_diffuse_albedo_guide == 0) {
        build.Flag(0x800000);
        build.declarations += "layout(location=7) out vec4 pica_diffuse_albedo_guide;\n";
        build.epilogue += "    pica_diffuse_albedo_guide = vec4(0.0, 0.0, 0.0, " + coverage +
                          "); // TAVRO_SCENE_DOMAIN_ALBEDO_OVERLAY\n";
        layout.scene_domain_albedo_overlay = 1;
    }
    // Folds the requested guides and the blend case into the key reached so far, so this has to
    // run on the key left by earlier stages.
    variant.key = SceneDomainVariantKey(variant.key, f, blended);
    build.Salt("PICA_NATIVE_OCCLUSION_DEPTH_V2");
    variant.scene_domain_status = blended ? 0 : 1;
    layout.scene_domain_blended_overlay = blended ? 1 : 0;
    layout.scene_domain_normal_overlay = f.normal != 0 ? 1 : 0;
    layout.scene_domain_ambient_overlay = f.ambient != 0 ? 1 : 0;
    // Raised but not cleared, so that an ambient write recorded earlier is kept.
    if (f.ambient != 0) layout.writes_ambient_guide = 1;
    build.Apply(PicaShaderInstrumentationFeature::SceneDomainGuides);
}

}  // namespace Fast::Tavro::Instrumentation
