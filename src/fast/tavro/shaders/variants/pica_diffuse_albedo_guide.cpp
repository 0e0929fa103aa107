// The diffuse albedo guide: per channel a 16-bit value, the albedo byte over a direct-light byte.

#include "fast/tavro/shaders/variants/pica_fragment_instrumentation_build.h"
#include "fast/tavro/shaders/variants/pica_fragment_guide_texts.h"

namespace Fast::Tavro::Instrumentation {

// Packs two bytes into one 16-bit value: albedo times 256 plus light. With encoded albedo 1.0 and
// light 0.5 that is 255 * 256 + 128 = 65408, stored as 65408 / 65535.
std::string PbrDiffuseAlbedoLine(std::string_view coverage) {
    return "    pica_diffuse_albedo_guide = vec4((floor(clamp(pbr_linear_to_srgb(clamp(pbr_albedo, 0.0, 1.0)), 0.0, "
           "1.0) * 255.0 + 0.5) * 256.0 + floor(clamp(pbr_linear_to_srgb(pbr_gi_radiance), 0.0, 1.0) * 255.0 + 0.5)) "
           "/ 65535.0, " + std::string(coverage) + ");\n";
}

// Reads surface_gi_albedo, a local that SurfaceLightingStage declares only without the physically
// based shader and when this guide is wanted. Emitting the line in another case would name an
// undeclared variable.
std::string SurfaceDiffuseAlbedoLine(std::string_view coverage) {
    return "    pica_diffuse_albedo_guide = vec4((floor(surface_gi_albedo * 255.0 + 0.5) * 256.0 + "
           "floor(clamp(surface_gi_albedo * pica_surface_gi_direct(pica_surface_unit(pica_surface_normal)), 0.0, "
           "1.0) * 255.0 + 0.5)) / 65535.0, " + std::string(coverage) + ");\n";
}

void DiffuseAlbedoGuideStage(Build& build) {
    const auto& request = build.request;
    if (!build.Wants(PicaShaderInstrumentationFeature::DiffuseAlbedoGuide) || !build.usable ||
        request.depth_test == 0 || request.depth_write == 0 || request.fragment_operation_mode != 0 ||
        !build.ColorWritten() || request.color_target == 0 || !build.LocationFree(7))
        return;
    auto& decisions = build.variant.decisions;
    std::string coverage;
    // The opaque test comes first, because a draw with blending disabled may still carry a
    // destination factor of 1 and must keep full coverage.
    if (build.opaque) {
        coverage = "1.0";
        decisions.albedo_coverage = 0;
    } else if (request.blend.destination_color_factor == 1) {
        coverage = "0.0";
        decisions.albedo_coverage = 1;
    } else {
        coverage = "clamp(pica_color.a, 0.0, 1.0)";
        decisions.albedo_coverage = 2;
    }
    build.Flag(0x200);
    // Outline canvas and isolated draws override both lighting sources and get a zero vector,
    // alpha included, whatever coverage was chosen above.
    const bool none = request.outline_canvas != 0 || request.isolated != 0;
    decisions.albedo_source = none ? 0 : (build.pbr ? 1 : (build.lit ? 2 : 0));
    build.declarations += "layout(location=7) out vec4 pica_diffuse_albedo_guide;\n";
    if (decisions.albedo_source == 1) {
        build.epilogue += PbrDiffuseAlbedoLine(coverage);
    } else if (decisions.albedo_source == 2) {
        build.epilogue += SurfaceDiffuseAlbedoLine(coverage);
    } else {
        if (request.isolated != 0) build.Salt("PICA_ISOLATED_ALBEDO_V1");
        build.epilogue += "    pica_diffuse_albedo_guide = vec4(0.0);\n";
    }
    build.Salt("PICA_DIFFUSE_ALBEDO_GUIDE_V2_DIRECT");
    // The coverage expression changes the program text, so blended draws need a key apart from the
    // opaque one.
    if (!build.opaque) build.Salt("PICA_DIFFUSE_ALBEDO_GUIDE_BLENDED_COVERAGE_V1");
    build.variant.output_layout.writes_diffuse_albedo_guide = 1;
    build.Apply(PicaShaderInstrumentationFeature::DiffuseAlbedoGuide);
}

}  // namespace Fast::Tavro::Instrumentation
