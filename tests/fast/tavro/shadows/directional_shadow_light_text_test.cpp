#include "fast/tavro/shadows/directional_shadow_light_text.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace Fast::Tavro {
namespace {

std::array<float, 3> FromAbove(double degrees, float forward = 1.0f) {
    const double radians = degrees * M_PI / 180.0;
    return {0.0f, static_cast<float>(std::cos(radians)), forward * static_cast<float>(std::sin(radians))};
}

// Said only when the shadows show nowhere: each under its caster, or none cast at all. `casters` counts
// the frame's casting draws, so a frame without one says so although no map was drawn, and a map drawn
// from kept pages says nothing of its casters.
TEST(DirectionalShadowLightText, SaysOnlyWhatHidesTheShadows) {
    struct Case {
        bool drawn;
        std::uint32_t casters;
        bool keyLight;
        std::array<float, 3> towardLight;
        std::string text;
    };
    const std::string overhead = " from straight above, so each shadow falls under what casts it";
    const Case cases[] = {
        {false, 2, false, FromAbove(0.0), ""},
        {true, 0, false, FromAbove(40.0), "Nothing in view casts a sun shadow."},
        {false, 0, false, {0.0f, 0.0f, 0.0f}, "Nothing in view casts a sun shadow."},
        {true, 2, false, FromAbove(45.0), ""},
        {true, 2, false, FromAbove(9.5), "The sun shadows' light (the scene's own light) is 10 degrees" + overhead + "."},
        {true, 2, true, FromAbove(1.0, -1.0f),
         "The sun shadows' light (the scene lights' key light) is 1 degree" + overhead +
             ": move the key light in Scene lights to see them."},
        {true, 2, false, {0.0f, 5.0f, 0.0f}, "The sun shadows' light (the scene's own light) is 0 degrees" + overhead + "."},
        {true, 2, false, FromAbove(15.0), ""},
        {true, 2, false, FromAbove(60.0), ""},
        {true, 2, false, {0.0f, -1.0f, 0.0f}, ""},
        {true, 2, false, {0.0f, 0.0f, 0.0f}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DescribeDirectionalShadowLight(c.drawn, c.casters, c.keyLight, c.towardLight), c.text)
            << c.towardLight[0] << " " << c.towardLight[1] << " " << c.towardLight[2];
    }
}

}  // namespace
}  // namespace Fast::Tavro
