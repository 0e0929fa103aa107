// The rigid motion guide: the draw's screen motion, or per-pixel motion from both clip positions.

#include "fast/tavro/shaders/variants/pica_fragment_instrumentation_build.h"
#include "fast/tavro/shaders/variants/pica_rigid_motion.h"

namespace Fast::Tavro::Instrumentation {

// Does not test whether the feature is wanted, so the caller decides whether to run it. The output
// takes location 3, which SceneDomainStage then must not declare again.
void RigidMotionGuideStage(Build& build) {
    auto& variant = build.variant;
    build.Flag(0x10000000);
    build.declarations +=
        "layout(location=3) out vec4 pica_rigid_motion_guide;\n"
        "layout(push_constant) uniform TavroDrawState { vec4 rigid_motion; vec4 jitter; } tavro_draw;\n";
    if (build.request.clip_motion_inputs == 1) {
        build.declarations += "layout(location=7) in vec4 tavro_current_clip;\nlayout(location=8) in vec4 tavro_previous_clip;\n";
        // The shared block reads both clip inputs by name, so the declarations above must keep
        // these names.
        build.epilogue += PicaRigidMotionGuideBlock();
        variant.key ^= kPicaRigidMotionKeySalt;
    } else {
        build.epilogue += "    pica_rigid_motion_guide = vec4(tavro_draw.rigid_motion.xyz, 0.0);\n";
        // The additional constant separates this text's key from that of the per-pixel form.
        variant.key ^= 0x4E4F434C4950494Eull ^ kPicaRigidMotionKeySalt;
    }
    variant.rigid_motion_written = 1;
    build.Apply(PicaShaderInstrumentationFeature::RigidMotionGuide);
}

}  // namespace Fast::Tavro::Instrumentation
