#include <gtest/gtest.h>

#include "fast/pica/pica_directional_shadow_directions.h"

namespace Fast::Renderer3ds {
namespace {

using Vec = std::array<float, 3>;

// View space turned a quarter about y: view -z (forward) is world +x.
constexpr std::array<float, 16> kViewToWorld{0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 5, 6, 7, 1};

PicaNativeVertexLight ReceiverLight(Vec direction, Vec diffuse, Vec ambient) {
    return {direction, diffuse, ambient, 1};
}

PicaNativeLightingState Lighting(std::initializer_list<PicaNativeVertexLight> lights) {
    PicaNativeLightingState state;
    for (const PicaNativeVertexLight& light : lights) state.lights[state.count++] = light;
    state.enabled = 1;
    state.known = 1;
    return state;
}

TEST(PicaDirectionalShadowReceiverLight, ClassifiesTheDrawsLightsAgainstTheShadowLight) {
    const Vec shadow{2.0f, 0.0f, 0.0f};  // world +x, not unit: the direction is normalized
    const Vec towardShadow{0.0f, 0.0f, -1.0f};  // view space, world +x
    const Vec elsewhere{0.0f, 1.0f, 0.0f};
    PicaNativeLightingState unknown = Lighting({ReceiverLight(towardShadow, {1, 1, 1}, {0, 0, 0})});
    unknown.known = 0;
    PicaNativeLightingState off = Lighting({ReceiverLight(towardShadow, {1, 1, 1}, {0, 0, 0})});
    off.enabled = 0;
    PicaNativeLightingState absent = Lighting({ReceiverLight(towardShadow, {1, 1, 1}, {0, 0, 0})});
    absent.lights[0].present = 0;
    struct Case {
        const char* name;
        PicaNativeLightingState lighting;
        Vec shadow;
        std::uint8_t status;
        std::uint8_t count;
        Vec fraction;
    };
    const Case cases[] = {
        {"state unknown", unknown, shadow, 0, 0, {0, 0, 0}},
        {"lighting off", off, shadow, 1, 0, {0, 0, 0}},
        {"no lights", Lighting({}), shadow, 2, 0, {0, 0, 0}},
        {"light not present", absent, shadow, 2, 0, {0, 0, 0}},
        {"ambient only", Lighting({ReceiverLight(towardShadow, {0, 0, 0}, {0.5f, 0.5f, 0.5f})}), shadow, 2, 0, {0, 0, 0}},
        {"dark diffuse", Lighting({ReceiverLight(towardShadow, {1e-7f, 0, 0}, {0.5f, 0.5f, 0.5f})}), shadow, 2, 0, {0, 0, 0}},
        {"degenerate shadow direction", Lighting({ReceiverLight(towardShadow, {1, 1, 1}, {0, 0, 0})}), {0, 0, 0}, 3, 0,
         {0, 0, 0}},
        {"other light", Lighting({ReceiverLight(elsewhere, {1, 1, 1}, {0, 0, 0})}), shadow, 3, 0, {0, 0, 0}},
        {"the shadow light alone", Lighting({ReceiverLight(towardShadow, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f})}), shadow, 4, 1,
         {1, 1, 1}},
        {"shared with another light, per channel",
         Lighting({ReceiverLight(towardShadow, {0.6f, 0.2f, 0.0f}, {0.0f, 0.0f, 0.2f}),
                   ReceiverLight(elsewhere, {0.2f, 0.2f, 0.6f}, {0.2f, 0.0f, 0.0f})}),
         shadow, 4, 1, {0.6f, 0.5f, 0.25f}},
        {"just inside dot 0.999", Lighting({ReceiverLight({0.0f, 0.04f, -0.9992f}, {1, 1, 1}, {0, 0, 0})}), shadow, 4, 1,
         {1, 1, 1}},
        {"just outside dot 0.999", Lighting({ReceiverLight({0.0f, 0.05f, -0.9987f}, {1, 1, 1}, {0, 0, 0})}), shadow, 3, 0,
         {0, 0, 0}},
        {"matched part negligible",
         Lighting({ReceiverLight(towardShadow, {0, 0, 0}, {1e-9f, 1e-9f, 1e-9f}), ReceiverLight(elsewhere, {1, 1, 1}, {0, 0, 0})}),
         shadow, 2, 1, {1e-9f, 1e-9f, 1e-9f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PicaDirectionalShadowReceiverLight result = ResolvePicaDirectionalShadowReceiverLight(c.lighting, kViewToWorld, c.shadow);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.lightCount, c.count);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(result.fraction[i], c.fraction[i], 1e-6f) << i;
    }
}

}  // namespace
}  // namespace Fast::Renderer3ds
