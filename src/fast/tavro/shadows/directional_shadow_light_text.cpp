/*
 * Chooses the settings text for a frame's sun shadows, returning an empty string unless there are
 * no casters or the light stands within 15 degrees of vertical.
 */
#include "fast/tavro/shadows/directional_shadow_light_text.h"

#include <cmath>
#include <numbers>

namespace Fast::Tavro {

namespace {

// A light this close to straight above puts each shadow under its caster, out of a level camera's view.
constexpr double kOverheadDegrees = 15.0;

}  // namespace

std::string DescribeDirectionalShadowLight(bool drawn, std::uint32_t casters, bool keyLight,
                                           const std::array<float, 3>& towardLight) {
    if (casters == 0) return "Nothing in view casts a sun shadow.";
    if (!drawn) return {};
    const double length = std::hypot(towardLight[0], towardLight[1], towardLight[2]);
    if (!(length > 0.0) || towardLight[1] <= 0.0f) return {};
    // The vertical share of the direction is the cosine of its angle from straight up; fmin keeps
    // rounding from pushing it above 1, where acos gives NaN. The direction (0.1, 1, 0) yields 5.7
    // and is shown as 6 degrees, while (0.3, 1, 0) yields 16.7 and stays silent.
    const double degrees = std::acos(std::fmin(1.0, towardLight[1] / length)) * 180.0 / std::numbers::pi;
    if (degrees >= kOverheadDegrees) return {};
    const long shown = std::lround(degrees);
    return std::string("The sun shadows' light (") + (keyLight ? "the scene lights' key light" : "the scene's own light") +
           ") is " + std::to_string(shown) + (shown == 1 ? " degree" : " degrees") +
           " from straight above, so each shadow falls under what casts it" +
           (keyLight ? ": move the key light in Scene lights to see them." : ".");
}

}  // namespace Fast::Tavro
