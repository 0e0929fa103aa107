#include "fast/tavro/effects/ao/ambient_occlusion_reach_note.h"

#include <cmath>
#include <cstdio>

namespace Fast::Tavro {

namespace {

// Half a level of an 8-bit channel: anything darker shows.
constexpr float kUnchanged = 1.0f - 0.5f / 255.0f;

// Whole units from ten up, as the page's field shows them; two places below.
std::string Units(float value) {
    char text[48];
    std::snprintf(text, sizeof(text), value >= 10.0f ? "%.0f" : "%.2f", static_cast<double>(value));
    return text;
}

}  // namespace

std::string AmbientOcclusionReachNote(float fadeEnd, float nearest, float lowestVisibility) {
    if (!(lowestVisibility >= kUnchanged)) return {};
    // The reduction's start value (the largest float) means that no texel had both.
    if (!std::isfinite(nearest) || nearest >= 1e38f) {
        return "GTAO darkens nothing in view: no surface in view is drawn with depth and a normal for it to "
               "shade.";
    }
    const std::string where = " (" + Units(fadeEnd) + " units; the nearest surface is " + Units(nearest) +
                              " units away)";
    if (nearest >= fadeEnd) {
        return "Nothing in view is nearer than GTAO's fade end" + where +
               ", so GTAO darkens nothing: raise Fade end under Advanced AO to see it here.";
    }
    return "GTAO darkens nothing in view: nothing nearer than its fade end" + where +
           " is occluded. Where surfaces meet farther away, raise Fade end under Advanced AO to reach them.";
}

}  // namespace Fast::Tavro
