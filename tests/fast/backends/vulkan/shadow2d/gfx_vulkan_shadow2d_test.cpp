/*
 * Tests shadow maps that are kept as R32Uint colour targets, with depth packed into integer words.
 * Two pure rules for float counts and arena placement are checked first, without a device. The GPU
 * tests then make a target, write depth into it with an encode pass that runs before the frame's
 * first ordinary draw, bind it and draw a receiver that compares its own depth with the stored
 * one. Results come from read-back texels and pixels, and from renderer state seen through
 * Shadow2dAccess.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend_window_fixture.h"
#include "compat_shader_ids.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/shadow2d/gfx_vulkan_shadow2d_rules.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "shadow2d/gfx_vulkan_shadow2d_test_access.h"

namespace Fast {
namespace {

using namespace compat_test;
using Shadow2dAccess = GfxRenderingAPIVulkanShadow2dTestAccess;
using vulkan_backend_test::ScopedEnv;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// ---- counts and arena space ----

TEST(Shadow2dRules, FloatCountMustBeTwelveATriangleWithoutWrapping) {
    struct Case {
        std::uint64_t floats, triangles;
        bool matches;
    };
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // A triangle is 3 vertices of 4 floats. Zero triangles do not match even with zero floats, and
    // the last row is the largest product that still fits in 64 bits, 2^64 - 4.
    const Case cases[] = {
        {36, 3, true}, {35, 3, false}, {12, 1, true}, {0, 0, false}, {12, 0, false},
        // 12 x this count wraps to 8 in 64 bits.
        {8, kMax / 12 + 1, false},
        {kMax / 12 * 12, kMax / 12, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Shadow2dFloatCountMatches(c.floats, c.triangles), c.matches) << c.floats << " " << c.triangles;
    }
}

TEST(Shadow2dRules, ArenaPlacementAlignsAndRefusesPastTheEnd) {
    struct Case {
        std::uint64_t cursor, floats, size;
        std::optional<std::uint64_t> offset;
    };
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // The cursor is rounded up to 16, then 4 bytes a float have to end within the size: cursor 1
    // with 12 floats gives 16 + 48 = 64, which just fits in 64. In the wrapping rows, 2^62 floats
    // would come to 0 bytes, and a cursor of 2^64 - 4 would round up to 0.
    const Case cases[] = {
        {0, 12, 48, 0},
        {1, 12, 64, 16},
        {1, 12, 63, std::nullopt},  // 16 + 48 ends one byte past
        {16, 0, 16, 16},
        {17, 0, 31, std::nullopt},  // rounding up alone leaves the arena
        {64, 1, 48, std::nullopt},  // a cursor already past the end
        // A count whose byte size wraps in 64 bits must not pass as a small copy.
        {0, kMax / 4 + 1, 1u << 26, std::nullopt},
        {0, kMax, kMax, std::nullopt},
        {kMax - 3, 0, kMax, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Shadow2dArenaPlacement(c.cursor, c.floats, c.size), c.offset)
            << c.cursor << " " << c.floats << " " << c.size;
    }
}

// ---- on the GPU ----

constexpr std::uint32_t kWidth = 320;
constexpr std::uint32_t kHeight = 240;
// Width and height differ, so a mix-up of the two shows in the target's size or in its texel
// order.
constexpr std::uint32_t kMapWidth = 32;
constexpr std::uint32_t kMapHeight = 24;

// The words the encode shader writes for each depth, computed in float32 by Python.
std::vector<std::uint32_t> ExpectedWords(const std::vector<float>& depths) {
    // The script clamps the depth to 0..1, scales it by 16777215 in float32, cuts off the
    // fraction, and puts the result in the upper 24 bits with 255 below. Depth 1 gives 0xFFFFFFFF
    // and depth 0 gives 0xFF. Packing through struct rounds Python's doubles to float32 at each
    // step.
    std::ostringstream command;
    command << TAVRO_PYTHON3
            << " -c \"import struct,sys\n"
               "f=lambda x: struct.unpack('<f', struct.pack('<f', x))[0]\n"
               "for a in sys.argv[1:]:\n"
               "    z=min(max(f(float(a)), 0.0), 1.0)\n"
               "    print((int(f(z*f(16777215.0))) << 8) | 255)\"";
    for (const float depth : depths) {
        char text[32];
        // Nine significant digits are enough to bring any float32 back exactly.
        std::snprintf(text, sizeof text, " %.9g", static_cast<double>(depth));
        command << text;
    }
    FILE* pipe = popen(command.str().c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("python3 did not start");
    std::vector<std::uint32_t> words;
    unsigned long value = 0;
    while (std::fscanf(pipe, "%lu", &value) == 1) words.push_back(static_cast<std::uint32_t>(value));
    // pclose stands first in the condition, so the pipe is closed on both outcomes. The count
    // check catches output that broke off early.
    if (pclose(pipe) != 0 || words.size() != depths.size()) throw std::runtime_error("python3 failed");
    return words;
}

// Clip-space triangles, four floats a vertex.
std::vector<float> Triangle(std::array<float, 2> a, std::array<float, 2> b, std::array<float, 2> c, float z) {
    // With w = 1 the perspective divide leaves z unchanged, so z is the depth that gets encoded.
    return {a[0], a[1], z, 1, b[0], b[1], z, 1, c[0], c[1], z, 1};
}

// Two triangles that share the diagonal from (-1, -1) to (1, 1), 24 floats in all.
std::vector<float> FullQuad(float z) {
    std::vector<float> quad = Triangle({-1, -1}, {1, -1}, {1, 1}, z);
    const std::vector<float> second = Triangle({-1, -1}, {1, 1}, {-1, 1}, z);
    quad.insert(quad.end(), second.begin(), second.end());
    return quad;
}

class GfxVulkanShadow2dTest : public vulkan_backend_test::WindowedRendererTest {
protected:
    // Looks at the renderer after it has shut down: the binding is back at -1, meaning none, and
    // the render pass handle is null.
    void AfterShutdown(GfxRenderingAPIVulkan& renderer) override {
        EXPECT_EQ(Shadow2dAccess::BoundTexture(renderer), -1);
        EXPECT_EQ(Shadow2dAccess::RenderPass(renderer), VkRenderPass{VK_NULL_HANDLE});
    }

    void Frame() {
        renderer_->StartFrame();
        ASSERT_TRUE(renderer_->HasActiveFrame());
    }
    // Tests that need to look at the state between submission and presentation call these two
    // themselves.
    void EndAndPresent() {
        renderer_->EndFrame();
        renderer_->FinishRender();
    }
    // The defaults describe a request that is accepted, so a refusal test has to change only the
    // argument it is about.
    bool Update(int fb, std::uint32_t width, std::uint32_t height, std::uint32_t msaa = 1, bool target = true,
                bool depth = true) {
        return renderer_->UpdateFramebufferParametersWithColorFormat(fb, width, height, msaa, false, target, depth,
                                                                     false, GfxFramebufferColorFormat::R32Uint);
    }
    int MakeTarget(std::uint32_t width = kMapWidth, std::uint32_t height = kMapHeight) {
        const int fb = renderer_->CreateFramebuffer();
        // An EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(Update(fb, width, height));
        return fb;
    }
    bool Encode(std::vector<float> floats) {
        return renderer_->DrawTavroShadow2dDepthEncodedTriangles(floats.data(), floats.size(), floats.size() / 12);
    }
    // Shaded by input 1 (a colour without alpha) after the shadow test: 10 floats a vertex.
    ShaderProgram* ReceiverProgram() {
        // Creating the program also makes it the current one; the shadow parameters can be set
        // right afterwards without LoadShader.
        return renderer_->CreateAndLoadNewShader(Combiner(Single(1), {}), Options(0, ShaderId::kShadow2d));
    }
    // A white receiver over clip y in [top, bottom]: shadow u runs 0.25 to 0.75 left to right at v 0.5, its
    // depth (the shadow w) 0.4 to 0.6.
    static std::vector<float> ReceiverBand(float top, float bottom) {
        // Ten floats: position, colour, then shadow u, v and depth. t takes clip x from -1..1 to
        // 0..1, so the left edge has depth 0.4, the middle 0.5 and the right edge 0.6.
        auto corner = [](float x, float y) {
            const float t = (x + 1) / 2;
            return std::array<float, 10>{x, y, 0.5f, 1, 1, 1, 1, 0.25f + 0.5f * t, 0.5f, 0.4f + 0.2f * t};
        };
        const std::array<std::array<float, 10>, 4> corners{corner(-1, top), corner(1, top), corner(1, bottom),
                                                           corner(-1, bottom)};
        std::vector<float> floats;
        for (int index : {0, 1, 2, 0, 2, 3}) floats.insert(floats.end(), corners[index].begin(), corners[index].end());
        return floats;
    }

    // Members rather than locals in a test, so the variables are already in place when gtest calls
    // SetUp.
    ScopedEnv nriSwapchain_{"TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0"};
    ScopedEnv noPresent_{"CORVANE_BENCHMARK_NO_PRESENT", nullptr};
    // Asks the Khronos validation layer for synchronization checks as well, which matter here
    // because an image is written in one pass and sampled in a later one.
    ScopedEnv synchronization_{"VK_KHRONOS_VALIDATION_VALIDATE_SYNC", "true"};
};

TEST_F(GfxVulkanShadow2dTest, FreshTargetIsFarthestAndAPassWritesEncodedDepthInsideItsTriangles) {
    ASSERT_TRUE(renderer_->SupportsTavroShadow2dR32uiPipeline());
    const int fb = MakeTarget();
    // Read before any pass has run, so the farthest value has to come from creating the target.
    for (const std::uint32_t word : Shadow2dAccess::ReadTarget(*renderer_, fb)) ASSERT_EQ(word, 0xFFFFFFFFu);

    // Lower-left half of the target at 0.3, a corner triangle at the upper right at 0.8125, the rest cleared.
    const std::vector<float> depths{0.3f, 0.8125f};
    const std::vector<std::uint32_t> expected = ExpectedWords(depths);
    Frame();
    // Clears to 0, which differs from the all-ones of a fresh target, so texels outside the
    // triangles show that the clear took place.
    ASSERT_TRUE(renderer_->StartTavroShadow2dDepthEncodePass(fb, 0));
    std::vector<float> floats = Triangle({-1, -1}, {1, -1}, {-1, 1}, depths[0]);
    const std::vector<float> corner = Triangle({1, 1}, {0.5f, 1}, {1, 0.5f}, depths[1]);
    floats.insert(floats.end(), corner.begin(), corner.end());
    ASSERT_TRUE(Encode(floats));
    renderer_->EndTavroShadow2dDepthEncodePass();
    EndAndPresent();
    renderer_->WaitForIdle();

    const std::vector<std::uint32_t> words = Shadow2dAccess::ReadTarget(*renderer_, fb);
    ASSERT_EQ(words.size(), std::size_t{kMapWidth} * kMapHeight);
    int inside = 0, corners = 0, outside = 0;
    for (std::uint32_t y = 0; y < kMapHeight; ++y) {
        for (std::uint32_t x = 0; x < kMapWidth; ++x) {
            // Pixel centres in normalised target coordinates, top-left origin (clip y -1 is row 0).
            const float u = (x + 0.5f) / kMapWidth, v = (y + 0.5f) / kMapHeight;
            const std::uint32_t word = words[y * kMapWidth + x];
            SCOPED_TRACE(::testing::Message() << "texel " << x << "," << y);
            // The large triangle's slanted edge lies on u + v = 1 and the corner triangle's on u +
            // v = 1.75. A margin of 0.1 on either side leaves out the texels near an edge, whose
            // coverage depends on rasterisation.
            if (u + v < 0.9f) {
                EXPECT_EQ(word, expected[0]);
                ++inside;
            } else if (u + v > 1.1f && u + v < 1.65f) {
                EXPECT_EQ(word, 0u);
                ++outside;
            } else if (u + v > 1.85f) {
                EXPECT_EQ(word, expected[1]);
                ++corners;
            }
        }
    }
    // Without these counts the loop would also pass if no texel fell into one of the regions.
    EXPECT_GT(inside, 0);
    EXPECT_GT(outside, 0);
    EXPECT_GT(corners, 0);
}

TEST_F(GfxVulkanShadow2dTest, ReceiverIsLitInFrontOfTheStoredDepthAndInvertAndBiasMoveIt) {
    const int fb = MakeTarget();
    Frame();
    ASSERT_TRUE(renderer_->StartTavroShadow2dDepthEncodePass(fb, 0xFFFFFFFFu));
    ASSERT_TRUE(Encode(FullQuad(0.5f)));
    renderer_->EndTavroShadow2dDepthEncodePass();
    ASSERT_TRUE(renderer_->BindTavroShadow2dTexture(fb, 6));

    renderer_->LoadShader(ReceiverProgram());
    // Top band plain, middle band inverted, bottom band biased by 0.05 of the depth range: the edge at
    // shadow depth 0.5 (x = 160) moves to 0.55 (x = 240).
    struct Band {
        float top, bottom;
        std::uint32_t bias;
        bool invert;
    };
    // The bias is in steps of the 24-bit depth: 0.05 x 16777215 is 838860.75, cut to 838860.
    const std::uint32_t bias = static_cast<std::uint32_t>(0.05 * 16777215.0);
    const Band bands[] = {{-1, -1.0f / 3, 0, false}, {-1.0f / 3, 1.0f / 3, 0, true}, {1.0f / 3, 1, bias, false}};
    for (const Band& b : bands) {
        // The parameters change between draws of one frame, so each draw has to keep the values it
        // was issued with; if the last ones applied to all, the upper two bands would come out
        // wrong.
        ASSERT_TRUE(renderer_->SetTavroShadow2dShaderParameters(b.bias, true, b.invert));
        std::vector<float> band = ReceiverBand(b.top, b.bottom);
        renderer_->DrawTriangles(band.data(), band.size(), 2);
    }
    EXPECT_EQ(Shadow2dAccess::Uniforms(*renderer_).shadowTextureBias, static_cast<std::int32_t>(bias));
    EXPECT_EQ(Shadow2dAccess::Uniforms(*renderer_).shadowOrthographic, 1);

    std::vector<std::uint8_t> rgb(kWidth * kHeight * 3);
    ASSERT_TRUE(renderer_->ReadFramebufferRgb8ToCPU(kWidth, kHeight, rgb.data()));
    // Also insists on pure white or pure black, so a blended or tinted pixel fails even when its
    // red channel would match.
    auto lit = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* p = &rgb[(y * kWidth + x) * 3];
        EXPECT_TRUE((p[0] == 255 && p[1] == 255 && p[2] == 255) || (p[0] == 0 && p[1] == 0 && p[2] == 0))
            << "pixel " << x << "," << y << " is " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
        return p[0] == 255;
    };
    struct Probe {
        std::uint32_t x, y;
        bool lit;
    };
    // Each band is 80 rows high and is probed at its middle. Receiver depth is about 0.4 + 0.2 x /
    // 320: x = 180 gives 0.51, dark in the plain band but lit in the biased one, while x = 260
    // gives 0.56, past the moved edge at 0.55.
    const Probe probes[] = {
        {40, 40, true},   {140, 40, true},   {180, 40, false},  {300, 40, false},   // plain
        {40, 120, false}, {140, 120, false}, {180, 120, true},  {300, 120, true},   // inverted
        {40, 200, true},  {180, 200, true},  {220, 200, true},  {260, 200, false},  // biased
    };
    for (const Probe& probe : probes) EXPECT_EQ(lit(probe.x, probe.y), probe.lit) << probe.x << "," << probe.y;
    renderer_->FinishRender();
}

TEST_F(GfxVulkanShadow2dTest, RefusalsChangeNothing) {
    GfxRenderingAPIVulkan& r = *renderer_;
    const int fresh = r.CreateFramebuffer();
    // Each refusal leaves the record all-zero.
    EXPECT_FALSE(Update(fresh, 16, 16, 2));
    EXPECT_FALSE(Update(0, 16, 16));
    EXPECT_FALSE(Update(9999, 16, 16));
    EXPECT_FALSE(Update(fresh, 16, 16, 1, false));
    EXPECT_EQ(Shadow2dAccess::Find(r, fresh)->kind, 0);
    EXPECT_EQ(Shadow2dAccess::Find(r, fresh)->colorImage, VkImage{VK_NULL_HANDLE});
    // The refused request for an unknown id did not create a record for it either.
    EXPECT_EQ(Shadow2dAccess::Find(r, 9999), nullptr);
    EXPECT_FALSE(r.BindTavroShadow2dTexture(fresh, 6)) << "no target yet";
    EXPECT_FALSE(r.UpdateFramebufferParametersWithColorFormat(fresh, 16, 16, 1, false, true, true, false,
                                                              static_cast<GfxFramebufferColorFormat>(2)));

    // Width 0 is one texel wide; the same request again keeps the image.
    ASSERT_TRUE(Update(fresh, 0, 16));
    const VkImage image = Shadow2dAccess::Find(r, fresh)->colorImage;
    EXPECT_EQ(Shadow2dAccess::Find(r, fresh)->width, 1u);
    EXPECT_EQ(Shadow2dAccess::Find(r, fresh)->height, 16u);
    // The request says 0 while the record says 1, so the width has to be raised before the
    // comparison; otherwise every repeat would build a new image.
    EXPECT_TRUE(Update(fresh, 0, 16));
    EXPECT_EQ(Shadow2dAccess::Find(r, fresh)->colorImage, image);

    const int other = MakeTarget();
    ASSERT_TRUE(r.BindTavroShadow2dTexture(fresh, 6));
    // A different second argument and an unknown framebuffer are both refused, and the earlier
    // binding stays in place.
    EXPECT_FALSE(r.BindTavroShadow2dTexture(other, 5));
    EXPECT_FALSE(r.BindTavroShadow2dTexture(12345, 6));
    EXPECT_EQ(Shadow2dAccess::BoundTexture(r), fresh);

    // A depth-less request is refused and keeps the target the binding names.
    EXPECT_FALSE(Update(fresh, 0, 16, 1, true, false));
    EXPECT_EQ(Shadow2dAccess::Find(r, fresh)->colorImage, image);
    EXPECT_EQ(Shadow2dAccess::Find(r, fresh)->kind, 1);
    EXPECT_EQ(Shadow2dAccess::BoundTexture(r), fresh);

    // Outside a frame nothing starts or draws.
    EXPECT_FALSE(r.StartTavroShadow2dDepthEncodePass(other, 0));
    // Ending without an open pass has to be tolerated; the checks below go on with the same
    // renderer.
    r.EndTavroShadow2dDepthEncodePass();

    // The parameters belong to a current mode -3 program.
    EXPECT_FALSE(r.SetTavroShadow2dShaderParameters(3, true, true));
    r.LoadShader(r.CreateAndLoadNewShader(Combiner(Single(1), {}), Options(0, 0)));
    EXPECT_FALSE(r.SetTavroShadow2dShaderParameters(3, true, true));
    EXPECT_EQ(Shadow2dAccess::Uniforms(r).shadowTextureBias, 0);
    ShaderProgram* receiver = ReceiverProgram();
    // Accepted now, because the line above left the receiver program current.
    EXPECT_TRUE(r.SetTavroShadow2dShaderParameters(3, true, true));
    EXPECT_EQ(Shadow2dAccess::Uniforms(r).shadowTextureBias, 3);
    EXPECT_EQ(Shadow2dAccess::Uniforms(r).shadowInvert, 1);
    // A bias past the signed range must not wrap into a negative one that darkens everything.
    EXPECT_TRUE(r.SetTavroShadow2dShaderParameters(0xFFFFFFFFu, false, false));
    // The bias is held at the largest signed value instead of being converted bit for bit, which
    // would give -1.
    EXPECT_EQ(Shadow2dAccess::Uniforms(r).shadowTextureBias, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(Shadow2dAccess::Uniforms(r).shadowOrthographic, 0);

    Frame();
    EXPECT_FALSE(r.StartTavroShadow2dDepthEncodePass(fresh - 100, 0)) << "unknown target";
    // Known to the renderer but never given a size or format, unlike the id refused above.
    const int empty = r.CreateFramebuffer();
    EXPECT_FALSE(r.StartTavroShadow2dDepthEncodePass(empty, 0)) << "a target without Vulkan objects";
    std::vector<float> quad = FullQuad(0.5f);
    EXPECT_FALSE(r.DrawTavroShadow2dDepthEncodedTriangles(quad.data(), 24, 2)) << "no pass";

    ASSERT_TRUE(r.StartTavroShadow2dDepthEncodePass(other, 0));
    EXPECT_FALSE(r.StartTavroShadow2dDepthEncodePass(other, 0)) << "already active";
    EXPECT_FALSE(r.StartTavroShadow2dDepthEncodePass(fresh, 0)) << "already active";
    // The refused starts must not redirect the pass that is already running.
    EXPECT_EQ(Shadow2dAccess::Target(r), other);
    std::vector<float> three(36, 0.5f);
    // One argument is wrong at a time: a count that is not 12 a triangle, nothing to draw, then a
    // null pointer with matching counts.
    EXPECT_FALSE(r.DrawTavroShadow2dDepthEncodedTriangles(three.data(), 35, 3));
    EXPECT_FALSE(r.DrawTavroShadow2dDepthEncodedTriangles(three.data(), 0, 0));
    EXPECT_FALSE(r.DrawTavroShadow2dDepthEncodedTriangles(nullptr, 36, 3));
    const VkDeviceSize cursor = Shadow2dAccess::VertexCursor(r);
    // Leaves 16 bytes free while one triangle needs 48. The old cursor is put back afterwards so
    // that the next draw has room again.
    Shadow2dAccess::VertexCursor(r) = Shadow2dAccess::VertexArenaSize(r) - 16;
    EXPECT_THAT([&] { r.DrawTavroShadow2dDepthEncodedTriangles(three.data(), 12, 1); },
                ThrowsMessage<std::runtime_error>(StrEq("TAVRO Vulkan Shadow2D vertex arena exhausted")));
    EXPECT_EQ(Shadow2dAccess::VertexCursor(r), Shadow2dAccess::VertexArenaSize(r) - 16) << "nothing was copied";
    Shadow2dAccess::VertexCursor(r) = cursor;
    // Neither the refusals nor the exception ended the pass, so a correct draw still goes through.
    EXPECT_TRUE(r.DrawTavroShadow2dDepthEncodedTriangles(quad.data(), quad.size(), 2));

    // A legacy draw while the pass runs is dropped.
    r.LoadShader(receiver);
    std::vector<float> band = ReceiverBand(-1, 1);
    const VkDeviceSize before = Shadow2dAccess::VertexCursor(r);
    r.DrawTriangles(band.data(), band.size(), 2);
    // The successful encode draw above is not counted either; this number covers the frame's
    // ordinary draws, the ones that block a later encode pass.
    EXPECT_EQ(Shadow2dAccess::DrawCount(r), 0u);
    EXPECT_EQ(Shadow2dAccess::VertexCursor(r), before);
    r.EndTavroShadow2dDepthEncodePass();
    EndAndPresent();
}

TEST_F(GfxVulkanShadow2dTest, ModeMinusThreeDrawWithoutATargetIsFatal) {
    GfxRenderingAPIVulkan& r = *renderer_;
    Frame();
    r.LoadShader(ReceiverProgram());
    std::vector<float> band = ReceiverBand(-1, 1);
    // The missing target is found when drawing, not when loading the program, so LoadShader above
    // succeeds without a binding.
    EXPECT_THAT([&] { r.DrawTriangles(band.data(), band.size(), 2); },
                ThrowsMessage<std::runtime_error>(StrEq("TAVRO Vulkan Shadow2D shader has no bound R32UI shadow target")));
    // A framebuffer that is not a shadow target does not bind.
    EXPECT_FALSE(r.BindTavroShadow2dTexture(r.CreateFramebuffer(), 6));
    EXPECT_THAT([&] { r.DrawTriangles(band.data(), band.size(), 2); },
                ThrowsMessage<std::runtime_error>(StrEq("TAVRO Vulkan Shadow2D shader has no bound R32UI shadow target")));
    EndAndPresent();
}

TEST_F(GfxVulkanShadow2dTest, PassEndsTheFramePassBeforeAnyDrawAndRestoresTheDrawState) {
    GfxRenderingAPIVulkan& r = *renderer_;
    const int fb = MakeTarget();
    r.LoadShader(r.CreateAndLoadNewShader(Combiner(Single(1), {}), Options(0, 0)));
    Frame();
    r.SetViewport(10, 20, 100, 50);
    r.SetScissor(5, 6, 70, 80);
    // Forced to a known value, so the check after the pass can tell that the flag came back as it
    // was.
    Shadow2dAccess::ScissorDirty(r) = false;
    r.ClearFramebuffer(true, true);
    // Opens the frame's render pass without drawing. Vulkan does not allow one render pass inside
    // another, so the encode pass has to end this one first.
    r.BeginRenderPassIfNeeded();
    ASSERT_TRUE(Shadow2dAccess::FramePassOpen(r));

    ASSERT_TRUE(r.StartTavroShadow2dDepthEncodePass(fb, 0));
    EXPECT_FALSE(Shadow2dAccess::FramePassOpen(r)) << "ended before the encode pass";
    EXPECT_EQ(Shadow2dAccess::DrawTarget(r), fb);
    EXPECT_EQ(Shadow2dAccess::Viewport(r).width, float(kMapWidth));
    EXPECT_EQ(Shadow2dAccess::Viewport(r).height, float(kMapHeight));
    EXPECT_EQ(Shadow2dAccess::Scissor(r).extent.width, kMapWidth);
    // A clear normally concerns the frame's own pass; here it must not reopen that pass in the
    // middle of the encode pass.
    r.ClearFramebuffer(true, true);
    EXPECT_FALSE(Shadow2dAccess::FramePassOpen(r)) << "no frame pass while the encode pass runs";
    r.EndTavroShadow2dDepthEncodePass();
    EXPECT_FALSE(Shadow2dAccess::PassActive(r));
    EXPECT_EQ(Shadow2dAccess::Target(r), -1);
    EXPECT_EQ(Shadow2dAccess::DrawTarget(r), 0);
    EXPECT_EQ(Shadow2dAccess::Viewport(r).x, 10.0f);
    EXPECT_EQ(Shadow2dAccess::Viewport(r).height, 50.0f);
    EXPECT_EQ(Shadow2dAccess::Scissor(r).offset.y, 6);
    EXPECT_EQ(Shadow2dAccess::Scissor(r).extent.height, 80u);
    EXPECT_TRUE(Shadow2dAccess::ViewportDirty(r));
    EXPECT_FALSE(Shadow2dAccess::ScissorDirty(r));
    EXPECT_FALSE(Shadow2dAccess::FramePassOpen(r)) << "the next draw begins it";

    // All positions are zero, so the triangle covers no pixel, yet it still counts as a draw of
    // the frame.
    std::vector<float> triangle(7 * 3, 0.0f);  // position and a colour without alpha
    r.DrawTriangles(triangle.data(), triangle.size(), 1);
    EXPECT_TRUE(Shadow2dAccess::FramePassOpen(r));
    EXPECT_EQ(Shadow2dAccess::DrawCount(r), 1u);
    // The refusal also has to leave the open frame pass alone, as the next line checks; ending it
    // here would cut the frame in two.
    EXPECT_FALSE(r.StartTavroShadow2dDepthEncodePass(fb, 0)) << "after a draw of the frame";
    EXPECT_TRUE(Shadow2dAccess::FramePassOpen(r));
    EndAndPresent();

    // A pass left open is ended with the frame.
    Frame();
    ASSERT_TRUE(r.StartTavroShadow2dDepthEncodePass(fb, 0));
    // Called apart from FinishRender so that the state can be checked right after EndFrame, which
    // has to close the pass and restore the draw target by itself.
    r.EndFrame();
    EXPECT_FALSE(Shadow2dAccess::PassActive(r));
    EXPECT_EQ(Shadow2dAccess::Target(r), -1);
    EXPECT_EQ(Shadow2dAccess::DrawTarget(r), 0);
    r.FinishRender();
}

TEST_F(GfxVulkanShadow2dTest, RecreationAfterASubmittedFrameWaitsForItsSlot) {
    GfxRenderingAPIVulkan& r = *renderer_;
    const int fb = MakeTarget();
    ASSERT_TRUE(r.BindTavroShadow2dTexture(fb, 6));
    r.LoadShader(ReceiverProgram());
    Frame();
    ASSERT_TRUE(r.StartTavroShadow2dDepthEncodePass(fb, 0xFFFFFFFFu));
    ASSERT_TRUE(Encode(FullQuad(0.5f)));
    r.EndTavroShadow2dDepthEncodePass();
    ASSERT_TRUE(r.SetTavroShadow2dShaderParameters(0, true, false));
    std::vector<float> band = ReceiverBand(-1, 1);
    r.DrawTriangles(band.data(), band.size(), 2);
    r.EndFrame();

    // Submitted, not presented: the frame still samples and wrote the old image.
    const VkImage old = Shadow2dAccess::Find(r, fb)->colorImage;
    ASSERT_TRUE(Update(fb, 48, 40));
    // The submitted frame may still be using the old image, so Update has to wait before replacing
    // it. A signalled fence on return shows that the GPU was done.
    EXPECT_EQ(vkGetFenceStatus(Shadow2dAccess::Device(r), Shadow2dAccess::SlotFence(r)), VK_SUCCESS);
    EXPECT_NE(Shadow2dAccess::Find(r, fb)->colorImage, old);
    EXPECT_EQ(Shadow2dAccess::Find(r, fb)->width, 48u);
    // The binding holds the framebuffer id and not the image, so it survives the new image and
    // later draws sample the new one.
    EXPECT_EQ(Shadow2dAccess::BoundTexture(r), fb);
    r.FinishRender();
    // The new image starts at the farthest value again; the 0.5 written into the old one is not
    // carried over.
    for (const std::uint32_t word : Shadow2dAccess::ReadTarget(r, fb)) ASSERT_EQ(word, 0xFFFFFFFFu);

    // Re-created while a frame that already drew with it is recorded: the old objects outlive the frame.
    Frame();
    ASSERT_TRUE(r.StartTavroShadow2dDepthEncodePass(fb, 0));
    ASSERT_TRUE(Encode(FullQuad(0.25f)));
    r.EndTavroShadow2dDepthEncodePass();
    r.DrawTriangles(band.data(), band.size(), 2);
    // The sum over both frame slots is used because the test does not need to know which slot is
    // recording.
    ASSERT_EQ(Shadow2dAccess::Retired(r, 0) + Shadow2dAccess::Retired(r, 1), 0u);
    // Waiting cannot help here, because the commands that use the old image have not been
    // submitted yet. The old objects are put on a retired list instead, as one entry.
    ASSERT_TRUE(Update(fb, 16, 16));
    EXPECT_EQ(Shadow2dAccess::Retired(r, 0) + Shadow2dAccess::Retired(r, 1), 1u);
    // Draws once more in the same frame, so that one recording uses both the old and the new
    // image.
    r.DrawTriangles(band.data(), band.size(), 2);
    EndAndPresent();
    // The retired objects can go once the slot that recorded them comes round again; these two
    // further frames are enough for that.
    Frame();
    EndAndPresent();
    Frame();
    EndAndPresent();
    EXPECT_EQ(Shadow2dAccess::Retired(r, 0) + Shadow2dAccess::Retired(r, 1), 0u);
}

}  // namespace
}  // namespace Fast
