/*
 * Tests the legacy draw path in two layers. The first tests call pure functions for the push
 * matrix, the transposition and the readback sampling on plain arrays. The GPU tests drive a
 * windowed renderer through StartFrame, a loaded program, draws, EndFrame and FinishRender, and
 * judge the outcome by pixels read back or by internal state reached through LegacyDrawAccess.
 * Some of these accessors return references, and tests write through them to set up a nearly full
 * arena or the age of a cache entry.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend_window_fixture.h"
#include "compat_shader_ids.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_draw.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "gfx_vulkan_legacy_draw_test_access.h"

namespace Fast {
namespace {

using namespace compat_test;
using namespace Fast::CombinerOption;
using LegacyDrawAccess = GfxRenderingAPIVulkanLegacyDrawTestAccess;
using vulkan_backend_test::ScopedEnv;

// ---- pure rules ----

constexpr Tavro::ClipMatrix kPerspective{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0};  // w = z
// Element 11 is 0 and element 15 is 1, so w is the same at any depth, which is what sets this
// matrix apart from kPerspective for the jitter rule.
constexpr Tavro::ClipMatrix kOrthographic{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr Tavro::TemporalJitter kJitter{0.25f, -0.25f};

TEST(LegacyDrawPushMatrix, JitteredOnlyWithEveryConditionMet) {
    struct Case {
        bool taa, depthTest, encodePass;
        const Tavro::ClipMatrix* transform;
        bool jittered;
    };
    // The first row meets every condition, the next four each break one, and the last breaks all
    // of them.
    const Case cases[] = {
        {true, true, false, &kPerspective, true},   {false, true, false, &kPerspective, false},
        {true, false, false, &kPerspective, false}, {true, true, true, &kPerspective, false},
        {true, true, false, &kOrthographic, false}, {false, false, true, &kOrthographic, false},
    };
    const Tavro::ClipMatrix expectedJitter = Tavro::ApplyTemporalJitterToClipMatrix(kPerspective, kJitter, 400, 240);
    // If the jitter left the matrix unchanged, the jittered and the plain rows could not be told
    // apart.
    ASSERT_NE(expectedJitter, kPerspective);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "taa " << c.taa << " depth " << c.depthTest << " encode " << c.encodePass
                                          << " perspective " << (c.transform == &kPerspective));
        const Tavro::ClipMatrix pushed =
            LegacyDrawPushMatrix(*c.transform, {c.taa, c.depthTest, c.encodePass}, kJitter, 400, 240);
        EXPECT_EQ(pushed, c.jittered ? expectedJitter : *c.transform);
    }
}

TEST(LegacyDrawRules, TransformIsStoredTransposedAndStrideTextNamesBothCounts) {
    std::array<float, 16> rows{};
    for (int i = 0; i < 16; ++i) rows[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
    const Tavro::ClipMatrix stored = TransposeLegacyTransform(rows.data());
    // The first row (1 2 3 4) is the first stored column: elements 0, 4, 8, 12.
    EXPECT_EQ(stored[0], 1);
    // rows[r * 4 + c] lands in stored[c * 4 + r]: the 2 at rows[1] moves to element 4, and the 5
    // that starts the second row moves to element 1.
    EXPECT_EQ(stored[4], 2);
    EXPECT_EQ(stored[8], 3);
    EXPECT_EQ(stored[12], 4);
    EXPECT_EQ(stored[1], 5);
    EXPECT_EQ(LegacyStrideMismatchMessage(3, 10, 20, 9, 8),
              "TAVRO Vulkan packed vertex stride mismatch at draw 3: shader=10/20, packed=9 floats, pipeline=8 floats");
}

// Pixel (x, y) of a w x h image: r = x, g = y, b = 7, a = (x + y) % 2 ? 255 : 0.
std::vector<std::uint8_t> LegacyGradient(std::uint32_t w, std::uint32_t h, bool bgra) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(w) * h * 4);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &bytes[(static_cast<std::size_t>(y) * w + x) * 4];
            // The cast wraps x past 255: column 398 of a 400 wide image stores 398 - 256 = 142.
            // Expectations for wide images must wrap the same way.
            p[bgra ? 2 : 0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[bgra ? 0 : 2] = 7;
            p[3] = (x + y) % 2 ? 255 : 0;
        }
    }
    return bytes;
}

TEST(ReadbackSampling, HalfSizeTakesEverySecondRowAndColumnInEitherOrder) {
    for (const bool bgra : {false, true}) {
        SCOPED_TRACE(bgra ? "bgra" : "rgba");
        const std::vector<std::uint8_t> bytes = LegacyGradient(400, 240, bgra);
        const ReadbackImage image{bytes, 400, 240, bgra};
        std::vector<std::uint8_t> rgb(200 * 120 * 3);
        SampleReadbackRgb8(image, 200, 120, rgb.data());
        std::vector<std::uint16_t> packed(200 * 120);
        SampleReadbackRgba5551(image, 200, 120, packed.data());
        // i is the output row and j the column; the source texel is column 2j, row 2i. For {60,
        // 199} that is column 398, row 120: red 142, green 120. Packed, 142 >> 3 = 17 goes to bit
        // 11 and 120 >> 3 = 15 to bit 6, which gives 0x8BC0; blue 7 shifts down to 0.
        for (const auto& [i, j] : {std::pair{0u, 0u}, {1u, 1u}, {119u, 127u}, {60u, 199u}}) {
            const std::uint8_t* p = &rgb[(i * 200 + j) * 3];
            EXPECT_EQ(p[0], static_cast<std::uint8_t>(2 * j)) << i << "," << j;
            EXPECT_EQ(p[1], 2 * i) << i << "," << j;
            EXPECT_EQ(p[2], 7);
            // Even source coordinates only: alpha 0 everywhere, so bit 0 stays clear.
            const std::uint16_t expected =
                static_cast<std::uint16_t>(((2 * j) & 0xFF) >> 3 << 11 | (2 * i) >> 3 << 6 | 7 >> 3 << 1);
            EXPECT_EQ(packed[i * 200 + j], expected) << i << "," << j;
        }
    }
}

TEST(ReadbackSampling, FullSizeTakesEachTexelInEitherOrder) {
    for (const bool bgra : {false, true}) {
        SCOPED_TRACE(bgra ? "bgra" : "rgba");
        constexpr std::uint32_t w = 37, h = 5;
        const std::vector<std::uint8_t> bytes = LegacyGradient(w, h, bgra);
        const ReadbackImage image{bytes, w, h, bgra};
        std::vector<std::uint8_t> rgb(w * h * 3);
        SampleReadbackRgb8(image, w, h, rgb.data());
        std::vector<std::uint16_t> packed(w * h);
        SampleReadbackRgba5551(image, w, h, packed.data());
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                const std::uint8_t* p = &rgb[(y * w + x) * 3];
                EXPECT_EQ(p[0], x) << x << "," << y;
                EXPECT_EQ(p[1], y) << x << "," << y;
                EXPECT_EQ(p[2], 7) << x << "," << y;
                // With no scaling the odd source texels are read too, so bit 0 now alternates.
                // Pixel (9, 4) gives 9 >> 3 = 1 at bit 11 and a set alpha bit, as 9 + 4 is odd:
                // 0x0801.
                const std::uint16_t expected =
                    static_cast<std::uint16_t>(x >> 3 << 11 | y >> 3 << 6 | 7 >> 3 << 1 | ((x + y) % 2 ? 1 : 0));
                EXPECT_EQ(packed[y * w + x], expected) << x << "," << y;
            }
        }
    }
}

TEST(ReadbackSampling, Rgba5551Table) {
    struct Case {
        std::array<std::uint8_t, 4> rgba;
        std::uint16_t packed;
    };
    // Red sits in bits 11 to 15, green in 6 to 10, blue in 1 to 5 and alpha in bit 0. Colours lose
    // their low three bits, so 7 becomes 0, while an alpha as low as 1 already sets its bit.
    const Case cases[] = {
        {{255, 255, 255, 255}, 0xFFFF}, {{255, 255, 255, 0}, 0xFFFE}, {{255, 0, 0, 1}, 0xF801},
        {{0, 255, 0, 0}, 0x07C0},       {{0, 0, 255, 0}, 0x003E},     {{7, 7, 7, 200}, 0x0001},
    };
    for (const Case& c : cases) {
        const ReadbackImage image{c.rgba, 1, 1, false};
        std::uint16_t out = 0;
        SampleReadbackRgba5551(image, 1, 1, &out);
        EXPECT_EQ(out, c.packed) << int(c.rgba[0]) << " " << int(c.rgba[1]) << " " << int(c.rgba[2]) << " "
                                 << int(c.rgba[3]);
    }
    std::uint16_t out = 0;
    const std::array<std::uint8_t, 4> short_{};
    // A 2 x 1 image needs 8 bytes and only 4 are given. The one output texel would fit in them, so
    // the throw shows that the whole image size is checked.
    EXPECT_THROW(SampleReadbackRgba5551(ReadbackImage{short_, 2, 1, false}, 1, 1, &out), std::runtime_error);
}

// ---- on the GPU ----

constexpr std::uint32_t kDrawWidth = 320;
constexpr std::uint32_t kDrawHeight = 240;

// Adds to the windowed fixture the frame wrappers, two programs of known vertex width and the
// quad. The width matters because a draw whose floats per vertex differ from the pipeline's
// throws.
class GfxVulkanLegacyDrawTest : public vulkan_backend_test::WindowedRendererTest {
protected:
    void Frame() {
        renderer_->StartFrame();
        ASSERT_TRUE(renderer_->HasActiveFrame());
    }
    void EndAndPresent() {
        renderer_->EndFrame();
        renderer_->FinishRender();
    }

    // Position and colour with alpha: 8 floats a vertex.
    ShaderProgram* ColourProgram() { return renderer_->CreateAndLoadNewShader(Combiner(Single(1), {}), Options(kAlpha, 0)); }
    // Position and texture coordinate 0: 6 floats a vertex, texture 0 as the colour.
    ShaderProgram* TexturedProgram() { return renderer_->CreateAndLoadNewShader(Combiner(Single(8), {}), Options(0, 0)); }

    // A quad over clip x and y in [-0.5, 0.5], u from 0 to 1 left to right.
    static std::vector<float> TexturedQuad() {
        // Each corner is x, y, z, w, u, v. The triangles 0 1 2 and 0 2 3 make 6 vertices of 6
        // floats, 36 floats or 144 bytes in all.
        const float corners[4][6] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0}, {0.5f, -0.5f, 0.5f, 1, 1, 0},
                                     {0.5f, 0.5f, 0.5f, 1, 1, 1},   {-0.5f, 0.5f, 0.5f, 1, 0, 1}};
        std::vector<float> floats;
        for (int index : {0, 1, 2, 0, 2, 3}) floats.insert(floats.end(), corners[index], corners[index] + 6);
        return floats;
    }

    // Fixture members are built before SetUp and destroyed after TearDown, so both settings span
    // the whole test.
    ScopedEnv nriSwapchain_{"TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0"};
    ScopedEnv noPresent_{"CORVANE_BENCHMARK_NO_PRESENT", nullptr};
};

TEST_F(GfxVulkanLegacyDrawTest, TexturedQuadAndImGuiWindowReadBackInBothOrders) {
    // Left texel red, right texel green, nearest filtering.
    const std::uint8_t texels[8] = {255, 0, 0, 255, 0, 255, 0, 255};
    const std::uint32_t texture = renderer_->NewTexture();
    // UploadTexture takes no texture id, so the texture has to be selected first.
    renderer_->SelectTexture(0, texture);
    renderer_->UploadTexture(texels, 2, 1);
    renderer_->SetSamplerParameters(0, false, 0, 0);

    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(float(kDrawWidth), float(kDrawHeight));
    io.DeltaTime = 1.0f / 60.0f;

    Frame();
    renderer_->LoadShader(TexturedProgram());
    std::vector<float> quad = TexturedQuad();
    renderer_->DrawTriangles(quad.data(), quad.size(), 2);
    EXPECT_EQ(LegacyDrawAccess::DrawCount(*renderer_), 1u);

    // A draw that would end past the arena throws and keeps the quad.
    const VkDeviceSize cursor = LegacyDrawAccess::VertexCursor(*renderer_);
    // Only 16 bytes are left and the quad needs 144. The cursor is put back afterwards because the
    // frame goes on and must find the arena as it was.
    LegacyDrawAccess::VertexCursor(*renderer_) = LegacyDrawAccess::VertexArenaSize(*renderer_) - 16;
    EXPECT_THAT([&] { renderer_->DrawTriangles(quad.data(), quad.size(), 2); },
                ::testing::ThrowsMessage<std::runtime_error>(::testing::StrEq("TAVRO Vulkan per-frame vertex arena exhausted")));
    LegacyDrawAccess::VertexCursor(*renderer_) = cursor;

    // The renderer's own ImGui step comes before ImGui::NewFrame, and the draw data is complete
    // only after ImGui::Render. RenderImGuiDrawData runs in the still open frame, so the window
    // lands in the same image as the quad.
    renderer_->NewImGuiFrame();
    ASSERT_TRUE(renderer_->ImGuiBackendReady());
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(250, 190));
    ImGui::SetNextWindowSize(ImVec2(60, 40));
    ImGui::Begin("legacy draw test");
    ImGui::End();
    ImGui::Render();
    renderer_->RenderImGuiDrawData(ImGui::GetDrawData());

    std::vector<std::uint8_t> rgb(kDrawWidth * kDrawHeight * 3);
    // This test calls no EndFrame: the readbacks follow the draws directly, and the HasActiveFrame
    // check further down finds the frame closed, which leaves only FinishRender to call.
    ASSERT_TRUE(renderer_->ReadFramebufferRgb8ToCPU(kDrawWidth, kDrawHeight, rgb.data()));
    auto at = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* p = &rgb[(y * kDrawWidth + x) * 3];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // The quad covers half of each axis: columns 80 to 240 and rows 60 to 180. Its two texels meet
    // at column 160, so 100 is red and 220 green. (10, 10) and (60, 200) lie outside it, and (280,
    // 215) is inside the window that spans 250 to 310 by 190 to 230.
    EXPECT_EQ(at(100, 120), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(at(220, 120), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(at(10, 10), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(at(60, 200), (std::array<int, 3>{0, 0, 0}));
    EXPECT_NE(at(280, 215), (std::array<int, 3>{0, 0, 0})) << "inside the ImGui window";

    std::uint32_t width = 0, height = 0;
    bool bgra = false;
    const std::vector<std::uint8_t> raw = renderer_->ReadSwapchainRgba8(width, height, bgra);
    ASSERT_EQ(raw.size(), std::size_t{kDrawWidth} * kDrawHeight * 4);
    EXPECT_EQ(width, kDrawWidth);
    EXPECT_EQ(height, kDrawHeight);
    const VkFormat format = LegacyDrawAccess::SwapchainFormat(*renderer_);
    EXPECT_EQ(bgra, format == VK_FORMAT_B8G8R8A8_UNORM || format == VK_FORMAT_B8G8R8A8_SRGB);
    const std::uint8_t* red = &raw[(120 * kDrawWidth + 100) * 4];
    if (bgra) {
        EXPECT_EQ((std::array<int, 4>{red[0], red[1], red[2], red[3]}), (std::array<int, 4>{0, 0, 255, 255}));
    } else {
        EXPECT_EQ((std::array<int, 4>{red[0], red[1], red[2], red[3]}), (std::array<int, 4>{255, 0, 0, 255}));
    }
    std::vector<std::uint16_t> packed(kDrawWidth / 2 * (kDrawHeight / 2));
    renderer_->ReadFramebufferToCPU(0, kDrawWidth / 2, kDrawHeight / 2, packed.data());
    // At half size, row 60 and column 50 take the source texel (100, 120), red with alpha 255: 31
    // << 11 plus the alpha bit is 0xF801.
    EXPECT_EQ(packed[60 * (kDrawWidth / 2) + 50], 0xF801);
    EXPECT_FALSE(renderer_->HasActiveFrame());
    renderer_->FinishRender();

    renderer_->ShutdownImGuiBackend();
    ImGui::DestroyContext();
}

TEST_F(GfxVulkanLegacyDrawTest, StrideMismatchNamesPackedAndPipelineFloats) {
    Frame();
    ShaderProgram* program = ColourProgram();
    renderer_->LoadShader(program);
    // 27 floats for one triangle make 9 a vertex, one more than the 8 the program's pipeline
    // takes. The message names both shader ids, so the combiner at fault can be found.
    std::vector<float> nine(9 * 3, 0.0f);
    EXPECT_THAT([&] { renderer_->DrawTriangles(nine.data(), nine.size(), 1); },
                ::testing::ThrowsMessage<std::runtime_error>(::testing::HasSubstr(
                    "stride mismatch at draw 0: shader=" + std::to_string(Combiner(Single(1), {})) + "/" +
                    std::to_string(Options(kAlpha, 0)) + ", packed=9 floats, pipeline=8 floats")));
    // Nothing is drawn without a program or outside the default framebuffer.
    renderer_->UnloadShader(nullptr);
    std::vector<float> eight(8 * 3, 0.0f);
    renderer_->DrawTriangles(eight.data(), eight.size(), 1);
    renderer_->LoadShader(program);
    renderer_->StartDrawToFramebuffer(renderer_->CreateFramebuffer(), 1.0f);
    // Off screen the cached draw returns false, and DrawTriangles is checked through the counter:
    // it reads 1 before the return to framebuffer 0 and 2 after one more draw there.
    EXPECT_FALSE(renderer_->DrawTrianglesCached(1, 1, eight.data(), eight.size(), 1));
    renderer_->DrawTriangles(eight.data(), eight.size(), 1);
    EXPECT_EQ(LegacyDrawAccess::DrawCount(*renderer_), 1u);
    renderer_->StartDrawToFramebuffer(0, 1.0f);
    renderer_->DrawTriangles(eight.data(), eight.size(), 1);
    EXPECT_EQ(LegacyDrawAccess::DrawCount(*renderer_), 2u);
    EndAndPresent();
}

TEST_F(GfxVulkanLegacyDrawTest, CachedKeyIsCopiedOncePerSlotWhileItsVersionHolds) {
    ShaderProgram* program = ColourProgram();
    auto data = [](float value) { return std::vector<float>(8 * 3, value); };
    // The data changes each frame but key and version do not, so the value in the slot buffer
    // tells which frame's data was last copied there. A caller whose vertices change must
    // therefore pass a new version.
    const std::vector<float> frames[3] = {data(1.0f), data(2.0f), data(3.0f)};
    std::array<float, 3> held{};  // what the frame's slot buffer holds after each draw
    for (int frame = 0; frame < 3; ++frame) {
        Frame();
        renderer_->LoadShader(program);
        ASSERT_TRUE(renderer_->DrawTrianglesCached(42, 7, frames[frame].data(), frames[frame].size(), 1));
        const auto& entry = LegacyDrawAccess::Cache(*renderer_).at(42);
        // Read before the frame ends, while FrameSlot still names the slot this draw used.
        held[static_cast<std::size_t>(frame)] =
            static_cast<const float*>(entry.slots[LegacyDrawAccess::FrameSlot(*renderer_)].mapped)[0];
        EndAndPresent();
    }
    // Frames 1 and 2 copy into a new slot buffer each; frame 3 reuses frame 1's copy.
    EXPECT_EQ(held, (std::array<float, 3>{1.0f, 2.0f, 1.0f}));

    // A new version copies again.
    Frame();
    renderer_->LoadShader(program);
    // The copy this slot holds was made under version 7, so version 8 does not match and 3.0 is
    // copied over it.
    ASSERT_TRUE(renderer_->DrawTrianglesCached(42, 8, frames[2].data(), frames[2].size(), 1));
    const auto& entry = LegacyDrawAccess::Cache(*renderer_).at(42);
    EXPECT_EQ(static_cast<const float*>(entry.slots[LegacyDrawAccess::FrameSlot(*renderer_)].mapped)[0], 3.0f);
    EndAndPresent();
}

TEST_F(GfxVulkanLegacyDrawTest, NewKeyPastCapacityEvictsTheLeastRecentlyUsed) {
    ShaderProgram* program = ColourProgram();
    std::vector<float> vertices(8 * 3, 0.5f);
    Frame();
    renderer_->LoadShader(program);
    for (std::uint64_t key = 1; key <= GfxRenderingAPIVulkan::kMaxCachedVertexBuffers; ++key) {
        ASSERT_TRUE(renderer_->DrawTrianglesCached(key, 1, vertices.data(), vertices.size(), 1));
    }
    auto& cache = LegacyDrawAccess::Cache(*renderer_);
    ASSERT_EQ(cache.size(), GfxRenderingAPIVulkan::kMaxCachedVertexBuffers);
    // The entries were all used in one frame, so their ages are set by hand. Key 500 gets the
    // oldest stamp and 77 the next oldest; evicting by insertion order or by lowest key would
    // remove the wrong entry.
    for (auto& [key, entry] : cache) entry.lastUsedFrame = 100;
    cache.at(500).lastUsedFrame = 3;
    cache.at(77).lastUsedFrame = 4;
    // 5000 has to lie above the capacity, or the key would already be present and nothing would be
    // evicted.
    ASSERT_TRUE(renderer_->DrawTrianglesCached(5000, 1, vertices.data(), vertices.size(), 1));
    EXPECT_EQ(cache.size(), GfxRenderingAPIVulkan::kMaxCachedVertexBuffers);
    EXPECT_FALSE(cache.contains(500));
    EXPECT_TRUE(cache.contains(77));
    EXPECT_TRUE(cache.contains(5000));
    // A known key evicts nothing.
    ASSERT_TRUE(renderer_->DrawTrianglesCached(77, 1, vertices.data(), vertices.size(), 1));
    EXPECT_TRUE(cache.contains(77));
    EXPECT_EQ(cache.size(), GfxRenderingAPIVulkan::kMaxCachedVertexBuffers);
    EndAndPresent();
}

TEST_F(GfxVulkanLegacyDrawTest, StateSettersStoreAndRefuseAsTheyShould) {
    GfxRenderingAPIVulkan& r = *renderer_;
    EXPECT_STREQ(r.GetName(), "Vulkan");
    EXPECT_GE(r.GetMaxTextureSize(), 4096);
    EXPECT_EQ(r.GetClipParameters(), (std::pair<bool, bool>{true, true}));

    std::array<std::uint32_t, 128> first{}, second{};
    first.fill(11);
    second.fill(22);
    // One entry short of 128 is refused, and a refused call must leave both the flip and the table
    // as they were.
    EXPECT_FALSE(r.SetTavroPicaFogShaderParameters(first.data(), 127, true, 1));
    EXPECT_EQ(LegacyDrawAccess::Uniforms(r).fogFlip, 0);
    EXPECT_EQ(LegacyDrawAccess::Uniforms(r).fogLut[0], 0u);
    EXPECT_FALSE(r.SetTavroPicaFogShaderParameters(nullptr, 128, true, 1));
    EXPECT_TRUE(r.SetTavroPicaFogShaderParameters(first.data(), 128, true, 1));
    EXPECT_EQ(LegacyDrawAccess::Uniforms(r).fogLut[127], 11u);
    EXPECT_EQ(LegacyDrawAccess::Uniforms(r).fogFlip, 1);
    // The version guards only the table: under version 1 again the new entries are ignored, yet
    // the flip still goes from 1 to 0.
    EXPECT_TRUE(r.SetTavroPicaFogShaderParameters(second.data(), 128, false, 1));
    EXPECT_EQ(LegacyDrawAccess::Uniforms(r).fogLut[0], 11u) << "the same version copies once";
    EXPECT_EQ(LegacyDrawAccess::Uniforms(r).fogFlip, 0);
    // The count is a minimum. The array has 128 entries, so the setter must read no more than that
    // even when told 200.
    EXPECT_TRUE(r.SetTavroPicaFogShaderParameters(second.data(), 200, false, 2));
    EXPECT_EQ(LegacyDrawAccess::Uniforms(r).fogLut[0], 22u);

    EXPECT_FALSE(r.SetTavroNativeTransform(nullptr));
    std::array<float, 16> rows{};
    for (int i = 0; i < 16; ++i) rows[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
    EXPECT_TRUE(r.SetTavroNativeTransform(rows.data()));
    EXPECT_EQ(LegacyDrawAccess::Transform(r)[4], 2.0f);

    const auto output = LegacyDrawAccess::OutputSize(r);
    // Cleared so that the checks below see only what the following calls do. The 640 x 480 for
    // framebuffer 1 must not reach the output size, which belongs to framebuffer 0.
    LegacyDrawAccess::RecreatePending(r) = false;
    r.UpdateFramebufferParameters(1, 640, 480, 1, false, true, true, false);
    EXPECT_EQ(LegacyDrawAccess::OutputSize(r), output);
    r.UpdateFramebufferParameters(0, output.first, output.second, 1, false, true, true, false);
    EXPECT_FALSE(LegacyDrawAccess::RecreatePending(r));
    r.UpdateFramebufferParameters(0, kDrawWidth, kDrawHeight, 1, false, true, true, false);
    EXPECT_EQ(LegacyDrawAccess::OutputSize(r), (std::pair{kDrawWidth, kDrawHeight}));
    EXPECT_FALSE(LegacyDrawAccess::RecreatePending(r)) << "the surface still has the swap chain's extent";
    EXPECT_TRUE(r.UpdateFramebufferParametersWithColorFormat(0, kDrawWidth, kDrawHeight, 1, false, true, true, false,
                                                             GfxFramebufferColorFormat::Default));
    EXPECT_FALSE(r.UpdateFramebufferParametersWithColorFormat(3, kDrawWidth, kDrawHeight, 1, false, true, true, false,
                                                              GfxFramebufferColorFormat::Default));

    // Id 0 is the default framebuffer, so created ones start at 1 or above and count up by one.
    const int framebuffer = r.CreateFramebuffer();
    EXPECT_GE(framebuffer, 1);
    EXPECT_EQ(r.CreateFramebuffer(), framebuffer + 1);
    // Nothing has been drawn, yet both coordinates get an entry, and the one looked up holds the
    // 16-bit maximum.
    const PixelDepthMap depths = r.GetPixelDepth(0, {{1.0f, 2.0f}, {3.0f, 4.0f}});
    EXPECT_EQ(depths.size(), 2u);
    EXPECT_EQ(depths.at({3.0f, 4.0f}), 0xFFFF);

    // A marker value: with no submitted frame the readback must return without writing to the
    // caller's buffer.
    std::uint16_t untouched = 0x1234;
    std::uint32_t w = 0, h = 0;
    bool bgra = false;
    EXPECT_TRUE(r.ReadSwapchainRgba8(w, h, bgra).empty()) << "no frame was submitted yet";
    r.ReadFramebufferToCPU(0, 1, 1, &untouched);
    EXPECT_EQ(untouched, 0x1234);
}

}  // namespace
}  // namespace Fast
