/*
 * Tests the predicate that tells whether a fragment's depth is simply the rasteriser's depth. Each
 * row fills a decoded draw state and passes it with a shader mode to the predicate, which is true
 * only when all conditions hold together.
 */
#include "tavro_native/pica/shader_state/tavro_pica_fragment_depth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"

namespace {

using TavroNativeGame::TavroPicaDecodedDrawState;
using TavroNativeGame::TavroPicaFragmentDepthIsRasterDepth;
using TavroNativeGame::TavroPicaTevMode;

TEST(TavroPicaFragmentDepth, RasterDepthCases) {
    struct Case {
        const char* name;
        bool enabled;
        float scale;
        float offset;
        std::uint8_t fragment_mode;
        TavroPicaTevMode mode;
        bool raster;
    };
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr auto kSpecialized = TavroPicaTevMode::Specialized;
    // The first row meets the conditions and most others break one of them. Negative zero passes
    // because it equals zero, while NaN equals nothing and fails. Fragment mode 1 is still
    // accepted, mode 3 is not.
    const Case cases[] = {
        {"plain", true, -1.0f, 0.0f, 0, kSpecialized, true},
        {"negative zero offset", true, -1.0f, -0.0f, 0, kSpecialized, true},
        {"scale 1.0", true, 1.0f, 0.0f, 0, kSpecialized, false},
        {"NaN scale", true, kNaN, 0.0f, 0, kSpecialized, false},
        {"NaN offset", true, -1.0f, kNaN, 0, kSpecialized, false},
        {"offset", true, -1.0f, 0.25f, 0, kSpecialized, false},
        {"depth map off", false, -1.0f, 0.0f, 0, kSpecialized, false},
        {"shadow mode", true, -1.0f, 0.0f, 3, kSpecialized, false},
        {"gas mode", true, -1.0f, 0.0f, 1, kSpecialized, true},
        {"parametric", true, -1.0f, 0.0f, 0, TavroPicaTevMode::Parametric, false},
    };
    for (const Case& c : cases) {
        // A fresh state per row keeps one case from leaking into the next.
        TavroPicaDecodedDrawState state;
        state.z_buffering = c.enabled;
        state.depth_range = c.scale;
        state.near_plane = c.offset;
        state.fragment_operation_mode = c.fragment_mode;
        EXPECT_EQ(TavroPicaFragmentDepthIsRasterDepth(state, c.mode), c.raster) << c.name;
    }
}

}  // namespace
