/*
 * Compares one UI primitive with hand-written values: rectangles within a small tolerance,
 * identity fields exactly, and a set of flags that must be the same for each primitive checked.
 * AtlasUv turns texel positions into the uv rectangle such an expectation needs.
 */
#pragma once

// Field-by-field checks of one top-screen HUD primitive.

#include <gtest/gtest.h>

#include <cstdint>

#include "tavro_native/ui/ui_model.h"

namespace TavroNativeGame::test {

struct ExpectedHudPrimitive {
    std::uint8_t role = 0;
    std::uint32_t owner = 0;
    std::uint32_t source_quad = 0;
    std::uint32_t layer = 0;
    tavro::ui::UiRect destination;
    tavro::ui::UiRect uv;
    tavro::ui::UiColor color;
};

// Mapped geometry differs from hand-computed values by float rounding only.
inline void ExpectRect(const tavro::ui::UiRect& got, const tavro::ui::UiRect& want, const char* what) {
    // The tolerance is far below one atlas texel, which is 1/512 or about 0.00195 in u, so a uv
    // that is off by a single texel still fails.
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
    EXPECT_NEAR(got.width, want.width, 1e-4f) << what;
    EXPECT_NEAR(got.height, want.height, 1e-4f) << what;
}

inline void ExpectHudPrimitive(const tavro::ui::UiPrimitive& p, const ExpectedHudPrimitive& want,
                               const tavro::ui::UiTextureIdentity& texture) {
    EXPECT_EQ(p.subsystem, tavro::ui::UiSubsystem::GameplayHud);
    EXPECT_EQ(static_cast<int>(p.role), want.role);
    EXPECT_EQ(p.ownerGuestAddress, want.owner);
    EXPECT_EQ(p.descriptorGuestAddress, 0u);
    EXPECT_EQ(p.elementIndex, want.source_quad);
    EXPECT_EQ(p.texture, texture);
    ExpectRect(p.destination, want.destination, "destination");
    ExpectRect(p.source, want.uv, "uv");
    EXPECT_FLOAT_EQ(p.color.r, want.color.r);
    EXPECT_FLOAT_EQ(p.color.g, want.color.g);
    EXPECT_FLOAT_EQ(p.color.b, want.color.b);
    EXPECT_FLOAT_EQ(p.color.a, want.color.a);
    EXPECT_EQ(p.layer, want.layer);
    // These last checks take no expected value: a primitive that is hidden, rotated, drawn as a
    // free quad or given an alpha texture fails for any caller.
    EXPECT_TRUE(p.visible);
    EXPECT_FALSE(p.rotateSource);
    EXPECT_FALSE(p.quad.has_value());
    EXPECT_FALSE(p.alphaTexture);
    EXPECT_EQ(p.intensity, 1.0f);
}

// A texel rectangle of the 512 x 256 top-screen atlas as a uv rectangle.
inline tavro::ui::UiRect AtlasUv(float u, float v, float w, float h) {
    // Texels (128, 64, 32, 32) become (0.25, 0.25, 0.0625, 0.125).
    return {u / 512.0f, v / 256.0f, w / 512.0f, h / 256.0f};
}

}  // namespace TavroNativeGame::test
