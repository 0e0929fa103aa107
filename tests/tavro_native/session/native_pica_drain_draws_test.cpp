// The drain's judgements of one draw: its canvas, whether it samples a frontend backdrop, and whether
// it is the frontend's target initialisation.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tavro_native/session/native_pica_drain.h"

namespace {

using namespace TavroA32Window;
using TavroNativeGame::TavroPicaDrawSubmission;
using TavroNativeGame::TopScreenFrontendCanvas;

// The initialisation draw as the frontend issues it.
TavroPicaDrawSubmission TargetInit() {
    // The starting point for the flips below: it meets all the conditions at once, so one changed
    // field alone decides the result.
    TavroPicaDrawSubmission draw;
    draw.draw_state.indexed = true;
    draw.draw_state.vertex_count = 4;
    auto& r = draw.packet.registers;
    r[0x100] = 0x00E40100;                        // blending selected
    // Four factor fields sit at bits 16, 20, 24 and 28: colour source, colour destination, alpha
    // source and alpha destination. The flips below change them one at a time at these shifts.
    r[0x101] = (1u << 16) | (0u << 20) | (1u << 24) | (0u << 28) | 0x0101;  // one, zero, one, zero
    r[0x102] = 3;                                 // copy
    r[0x107] = 0x1 | (1u << 4) | (0xFu << 8) | (1u << 12);  // test on, always, RGBA, depth write
    r[0x113] = 0xF;
    r[0x115] = 0x2;
    return draw;
}

TEST(FrontendTargetInit, EachConditionFlippedOnceBreaksIt) {
    // Without this check the flips that expect false would also pass if the starting draw were
    // never recognised.
    ASSERT_TRUE(IsFrontendTargetInitDraw(TargetInit()));
    // One change to the draw and the verdict expected after it; stillInit is true for changes the
    // check must tolerate.
    struct Flip {
        const char* name;
        std::function<void(TavroPicaDrawSubmission&)> apply;
        bool stillInit;
    };
    // The flips touch single fields and leave the rest of the register alone. XOR with 3 turns a
    // factor of 1 into 2, and clearing 0x8 << 8 removes alpha from the write mask 0xF, leaving
    // 0x7. For the depth compare, 0x1F11 becomes 0x1F41, which fails with the test on, while
    // 0x1F40 passes because bit 0 has switched the test off.
    const Flip flips[] = {
        {"texture unit 0", [](auto& d) { d.draw_state.textures[0].enabled = true; }, false},
        {"texture unit 2", [](auto& d) { d.draw_state.textures[2].enabled = true; }, false},
        {"not indexed", [](auto& d) { d.draw_state.indexed = false; }, false},
        {"three vertices", [](auto& d) { d.draw_state.vertex_count = 3; }, false},
        {"alpha not written", [](auto& d) { d.packet.registers[0x107] &= ~(0x8u << 8); }, false},
        {"colour buffer write access off", [](auto& d) { d.packet.registers[0x113] = 0; }, false},
        {"colour buffer write access partly on", [](auto& d) { d.packet.registers[0x113] = 0x2; }, true},
        {"logic operation not copy", [](auto& d) { d.packet.registers[0x102] = 4; }, false},
        {"blending not selected", [](auto& d) { d.packet.registers[0x100] &= ~0x100u; }, false},
        {"colour source not one", [](auto& d) { d.packet.registers[0x101] ^= 3u << 16; }, false},
        {"colour destination not zero", [](auto& d) { d.packet.registers[0x101] |= 1u << 20; }, false},
        {"alpha source not one", [](auto& d) { d.packet.registers[0x101] ^= 3u << 24; }, false},
        {"alpha destination not zero", [](auto& d) { d.packet.registers[0x101] |= 1u << 28; }, false},
        {"depth write off", [](auto& d) { d.packet.registers[0x107] &= ~(1u << 12); }, false},
        {"depth buffer write access off", [](auto& d) { d.packet.registers[0x115] = 0; }, false},
        {"depth compare less", [](auto& d) { d.packet.registers[0x107] = (d.packet.registers[0x107] & ~0x70u) | 0x40; },
         false},
        // With the test off the compare field no longer matters: "always" in effect.
        {"depth test off, compare less",
         [](auto& d) { d.packet.registers[0x107] = (d.packet.registers[0x107] & ~0x71u) | 0x40; }, true},
        {"depth test off", [](auto& d) { d.packet.registers[0x107] &= ~1u; }, true},
    };
    for (const Flip& flip : flips) {
        // A new draw for each flip, so that changes do not add up from one case to the next.
        TavroPicaDrawSubmission draw = TargetInit();
        flip.apply(draw);
        EXPECT_EQ(IsFrontendTargetInitDraw(draw), flip.stillInit) << flip.name;
    }
}

// Sets only what the backdrop and canvas checks are tested on: one enabled texture unit, its
// address, the colour target and the viewport. The half height stays at 120, so two canvases
// differ here by target or half width.
TavroPicaDrawSubmission Textured(std::uint32_t texture, std::uint32_t color, float halfWidth = 200.0f,
                                 std::uint8_t unit = 0) {
    TavroPicaDrawSubmission draw;
    draw.draw_state.textures[unit].enabled = true;
    draw.draw_state.textures[unit].physical_address = texture;
    draw.draw_state.color_physical_address = color;
    draw.draw_state.half_width = halfWidth;
    draw.draw_state.half_height = 120.0f;
    return draw;
}

TEST(FrontendCanvases, OnlyBackdropDrawsWithATargetListTheirDistinctCanvases) {
    FrontendBackdropTextures backdrops;
    backdrops.suppress = true;
    backdrops.physical[1] = 0x18200000;
    // Only the first and last draws add a canvas. The second repeats the first one's, the third
    // samples another texture and the fourth has no target to list.
    std::vector<TavroPicaDrawSubmission> draws = {
        Textured(0x18200000, 0x18000000),
        Textured(0x18200000, 0x18000000, 200.0f, 2),  // same canvas by another unit
        Textured(0x18300000, 0x18100000),             // samples something else
        Textured(0x18200000, 0),                      // no colour target
        Textured(0x18200000, 0x18000000, 100.0f),     // another viewport on the same target
    };
    draws[1].draw_state.depth_range = 0.5f;  // depth values do not tell canvases apart
    // Starts with one leftover entry. The size of two expected after the call shows that the list
    // is replaced, not appended to.
    std::vector<TopScreenFrontendCanvas> canvases{{}};
    CollectFrontendCanvases(draws, backdrops, canvases);
    ASSERT_EQ(canvases.size(), 2u);
    EXPECT_EQ(canvases[0], FrontendCanvasOf(draws[0].draw_state));
    // Canvases keep the order in which their draws first appear, so the narrower viewport of the
    // fifth draw comes second.
    EXPECT_EQ(canvases[1].halfWidth, 100.0f);

    // With suppression off the same draws list nothing, and the two canvases from the previous
    // call must be cleared as well.
    backdrops.suppress = false;
    CollectFrontendCanvases(draws, backdrops, canvases);
    EXPECT_TRUE(canvases.empty());
}

TEST(FrontendCanvases, ADisabledUnitOrAnAbsentAddressSamplesNoBackdrop) {
    FrontendBackdropTextures backdrops;
    backdrops.physical[0] = 0x18200000;
    TavroPicaDrawSubmission draw = Textured(0x18200000, 0x18000000);
    // The suppress switch is not set here: this check compares textures only, and
    // CollectFrontendCanvases is the one that heeds the switch.
    EXPECT_TRUE(SamplesFrontendBackdrop(draw.draw_state, backdrops));
    // The address still matches the backdrop, so only the enable flag can change the answer.
    draw.draw_state.textures[0].enabled = false;
    EXPECT_FALSE(SamplesFrontendBackdrop(draw.draw_state, backdrops));
    // An absent backdrop never matches an address 0.
    TavroPicaDrawSubmission zero = Textured(0, 0x18000000);
    // Both sides are 0 and the unit is enabled, so a plain comparison of addresses would call this
    // a match.
    EXPECT_FALSE(SamplesFrontendBackdrop(zero.draw_state, FrontendBackdropTextures{}));
}

}  // namespace
