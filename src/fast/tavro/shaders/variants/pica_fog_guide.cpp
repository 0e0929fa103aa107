// The fog guide: the fog colour and factor the native program applied.

#include "fast/tavro/shaders/analysis/pica_fragment_hook_analysis.h"
#include "fast/tavro/shaders/variants/pica_fragment_instrumentation_build.h"

namespace Fast::Tavro::Instrumentation {

// A refusal is silent: unlike the ambient guide there is no status to set, and the layout byte
// simply stays unset by this stage.
void FogGuideStage(Build& build) {
    if (!build.Wants(PicaShaderInstrumentationFeature::FogGuide) || !build.usable || !build.LocationFree(5)) return;
    build.declarations += "layout(location=5) out vec4 pica_fog_guide;\n";
    build.Flag(0x8);
    if (build.HasFlag(PicaShaderHookFlag::kFogFactor)) {
        build.Flag(0x10);
        build.epilogue += "    pica_fog_guide = vec4(fragment_uniforms.fog_color.rgb, fog_factor);\n";
    } else {
        // Without the hook flag the text must not name fog_factor, so it states a constant black
        // with factor 1. Flag 0x10 records which form was emitted.
        build.epilogue += "    pica_fog_guide = vec4(0.0, 0.0, 0.0, 1.0);\n";
    }
    build.Salt("PICA_NATIVE_FOG_GUIDE_V1");
    build.variant.output_layout.writes_fog_guide = 1;
    build.Apply(PicaShaderInstrumentationFeature::FogGuide);
}

}  // namespace Fast::Tavro::Instrumentation
