/*
 * Runs rows of fade end, nearest surface distance and lowest visibility through
 * AmbientOcclusionReachNote and compares the complete text it returns. An empty note means there
 * is nothing to explain. The other rows expect one of three messages: every surface lies past the
 * fade end, a surface is within reach but unoccluded, or there is no surface to shade. Whole
 * strings are compared, so wording and number rounding are pinned too.
 */
#include "fast/tavro/effects/ao/ambient_occlusion_reach_note.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace Fast::Tavro {
namespace {

TEST(AmbientOcclusionReachNote, SaysWhyGtaoDarkensNothingInView) {
    const float none = 3.402823466e+38f;  // the reduction's start value: no texel to shade
    const std::string noSurface =
        "GTAO darkens nothing in view: no surface in view is drawn with depth and a normal for it to shade.";
    struct Case {
        const char* name;
        float fadeEnd;
        float nearest;
        float lowestVisibility;
        std::string note;
    };
    // Darkening counts in steps of 1/255: 254/255 is one level down and gives no note, while 1 -
    // 0.4/255 is under half a level and still reads as undarkened. A surface exactly at the fade
    // end counts as out of reach. 412.4 is printed as 412, but 7.25 keeps two decimals.
    const Case cases[] = {
        {"something darkened beyond reach of nothing", 300.0f, 251.3f, 0.5f, ""},
        {"one level darker", 300.0f, 412.0f, 254.0f / 255.0f, ""},
        {"darkened, however far the nearest surface", 300.0f, 412.0f, 0.9f, ""},
        {"all beyond the fade end", 300.0f, 412.4f, 1.0f,
         "Nothing in view is nearer than GTAO's fade end (300 units; the nearest surface is 412 units away), so GTAO "
         "darkens nothing: raise Fade end under Advanced AO to see it here."},
        {"exactly at the fade end", 300.0f, 300.0f, 1.0f,
         "Nothing in view is nearer than GTAO's fade end (300 units; the nearest surface is 300 units away), so GTAO "
         "darkens nothing: raise Fade end under Advanced AO to see it here."},
        {"within half a level", 2.5f, 7.25f, 1.0f - 0.4f / 255.0f,
         "Nothing in view is nearer than GTAO's fade end (2.50 units; the nearest surface is 7.25 units away), so GTAO "
         "darkens nothing: raise Fade end under Advanced AO to see it here."},
        {"within reach but nothing occluded", 300.0f, 251.3f, 1.0f,
         "GTAO darkens nothing in view: nothing nearer than its fade end (300 units; the nearest surface is 251 units "
         "away) is occluded. Where surfaces meet farther away, raise Fade end under Advanced AO to reach them."},
        {"no surface to shade", 300.0f, none, 1.0f, noSurface},
        {"no finite depth", 300.0f, std::numeric_limits<float>::infinity(), 1.0f, noSurface},
        {"a NaN visibility is no darkening", 300.0f, 412.0f, std::numeric_limits<float>::quiet_NaN(), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AmbientOcclusionReachNote(c.fadeEnd, c.nearest, c.lowestVisibility), c.note) << c.name;
    }
}

}  // namespace
}  // namespace Fast::Tavro
