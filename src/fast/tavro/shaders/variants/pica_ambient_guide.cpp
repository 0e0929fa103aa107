// The ambient guide: the ambient response the ambient occlusion pass scales.

#include "fast/tavro/shaders/analysis/pica_fragment_hook_analysis.h"
#include "fast/tavro/shaders/variants/pica_fragment_instrumentation_build.h"

namespace Fast::Tavro::Instrumentation {

// Picks the first source that applies: isolated draw, physically based response, native occlusion
// response, then plain white. It reads build.pbr, so lighting must already be decided.
void AmbientGuideStage(Build& build) {
    if (!build.Wants(PicaShaderInstrumentationFeature::AmbientGuide)) return;
    auto& variant = build.variant;
    // Status 3 leaves the stage before any flag, key or layout change, so a refused guide does not
    // mark the variant.
    if (!build.usable) {
        variant.ambient_status = 3;
        return;
    }
    // A program that already declares this output keeps its own declaration, since a second one
    // would not compile. Only the assignment is added, and it runs after the native code.
    if (!build.HasFlag(PicaShaderHookFlag::kAmbientGuideOutput)) {
        if (!build.LocationFree(4)) {
            variant.ambient_status = 3;
            return;
        }
        build.declarations += "layout(location=4) out vec4 pica_ambient_guide;\n";
    }
    build.Flag(0x8000);
    auto& decisions = variant.decisions;
    if (build.request.isolated != 0) {
        decisions.ambient_source = 3;
        build.epilogue += "\n    pica_ambient_guide = vec4(0.0, 0.0, 0.0, 1.0);\n";
        variant.ambient_status = 0;
        build.Salt("PICA_ISOLATED_AMBIENT_V1");
    } else if (build.pbr) {
        decisions.ambient_source = 0;
        build.epilogue += "\n    pica_ambient_guide = vec4(pbr_ao_response, 1.0);\n";
        variant.ambient_status = 0;
    } else if (build.HasFlag(PicaShaderHookFlag::kAmbientOcclusionReady)) {
        decisions.ambient_source = 1;
        // No line break: the next statement brings its own.
        build.epilogue += "\n    pica_ambient_guide = vec4(clamp(tavro_ao_response_rgb, vec3(0.0), vec3(1.0)), 1.0);";
        variant.ambient_status = 0;
    } else {
        // Status 1 marks the white fallback. The guide is still written and counted as applied.
        decisions.ambient_source = 2;
        build.epilogue += "\n    pica_ambient_guide = vec4(1.0, 1.0, 1.0, 1.0);\n";
        variant.ambient_status = 1;
    }
    build.Salt("TAVRO_PICA_AMBIENT_OCCLUSION_GUIDE_V3");
    variant.output_layout.writes_ambient_guide = 1;
    build.Apply(PicaShaderInstrumentationFeature::AmbientGuide);
    // The builder first sets this from the native program's flag; here it also becomes true for a
    // declaration added by the build.
    build.ambient_declared = true;
}

}  // namespace Fast::Tavro::Instrumentation
