/*
 * Translates the user's screen-space GI settings into a pass description, then prices a surface by
 * planning that same pass's buffers. The size estimate goes through the settings translation, so a
 * changed setting reaches both results.
 */
#include "fast/tavro/gi/screen_space_gi_settings.h"

#include <limits>

#include "fast/tavro/gi/diffuse_gi_pass_extent.h"
#include "fast/tavro/gi/diffuse_gi_pass_resources.h"
#include "fast/tavro/gi/screen_space_gi_frame.h"

namespace Fast::Tavro {

namespace DG = Renderer::DiffuseGi;

DG::PassSettings ScreenSpaceGiPassSettings(const GlobalIlluminationSettings& settings) {
    const GlobalIlluminationScreenSpaceSettings& s = settings.ScreenSpace;
    DG::PassSettings out = DG::DefaultPassSettings();
    out.gather.radius = static_cast<double>(s.Radius);
    out.gather.thickness = static_cast<double>(s.Thickness);
    out.gather.sections = s.Sections;
    out.gather.sectors = s.Sectors;
    out.gather.candidatesPerSide = s.RadialCandidates;
    out.gather.radialExponent = 1.5;
    out.temporal.enabled = s.Temporal ? 1 : 0;
    out.temporal.movingFlow = std::numeric_limits<double>::infinity();
    out.filter.levels = s.FilterLevels;
    DG::SetPassShadingNormals(out, true);
    // The default output limit stays when the clamp is zero, negative or NaN, and also when
    // validation is on, whatever the clamp.
    if (s.HighlightClamp > 0.0f && !s.Validation) out.outputLimit = static_cast<double>(s.HighlightClamp);
    return out;
}

std::uint64_t ScreenSpaceGiSurfaceBytes(std::uint32_t width, std::uint32_t height,
                                        const GlobalIlluminationSettings& settings) {
    const DG::PassExtent extent =
        DG::MakeWorkScaleExtent(width, height, ScreenSpaceGiWorkFactor(settings.ScreenSpace.WorkScale));
    const DG::PassResourcePlan plan = DG::PlanPassResources(extent, ScreenSpaceGiPassSettings(settings), {}, 256);
    // Starting from 8ull keeps the product in 64 bits; 3840 x 2160 adds 66,355,200 bytes to the
    // pass buffers.
    return plan.PassBytes() + 8ull * width * height;
}

}  // namespace Fast::Tavro
