#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "backend_window_fixture.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "gfx_vulkan_resource_test_access.h"
#include "gfx_vulkan_test_access.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "tavro_native/ui/tavro_ui_renderer.h"

namespace Fast {
namespace {

using tavro::ui::UiPrimitive;
using vulkan_backend_test::ScopedEnv;

constexpr std::uint32_t kOverlayWidth = 320;
constexpr std::uint32_t kOverlayHeight = 240;

// The fixture's three textures: a 2 x 2 checker and two single white texels, one half transparent.
class FixtureProvider : public tavro::ui::UiTextureProvider {
public:
    bool Resolve(const tavro::ui::UiTextureIdentity& identity, tavro::ui::UiTexturePixels& pixels,
                 std::string*) const override {
        pixels.Reset();
        if (identity.semantic == "test/checker") {
            pixels.width = pixels.height = 2;
            pixels.rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        } else {
            pixels.width = pixels.height = 1;
            const std::uint8_t alpha = identity.semantic == "test/half" ? 128 : 255;
            pixels.rgba = {255, 255, 255, alpha};
        }
        return true;
    }
};

UiPrimitive Quad(const char* semantic, float x, float y, float w, float h, tavro::ui::UiColor color) {
    UiPrimitive p;
    p.texture.semantic = semantic;
    p.destination = {x, y, w, h};
    p.color = color;
    return p;
}

// The list the python model describes, in the same order.
std::vector<UiPrimitive> FixtureList() {
    std::vector<UiPrimitive> list;
    list.push_back(Quad("", 0, 0, 200, 120, {0, 0, 1, 1}));
    list.push_back(Quad("", 200, 0, 200, 120, {0, 1, 0, 0.5f}));
    UiPrimitive turned = Quad("test/checker", 0, 120, 100, 120, {1, 1, 1, 1});
    turned.rotateSource = true;
    list.push_back(turned);
    UiPrimitive column = Quad("test/checker", 100, 120, 100, 120, {1, 1, 1, 1});
    column.source = {0.75f, 0.0f, 0.25f, 1.0f};
    list.push_back(column);
    UiPrimitive corners = Quad("", 0, 0, 0, 0, {1, 1, 0, 1});
    corners.quad = std::array<tavro::ui::UiQuadVertex, 4>{
        {{200, 120, 0, 0}, {200, 240, 0, 1}, {300, 120, 1, 0}, {300, 240, 1, 1}}};
    list.push_back(corners);
    UiPrimitive half = Quad("test/half", 20, 20, 60, 60, {1, 0, 0, 1});
    half.intensity = 2.0f;
    list.push_back(half);
    UiPrimitive opaque = Quad("test/opaque", 120, 20, 60, 60, {1, 0, 0, 1});
    opaque.intensity = 2.0f;
    list.push_back(opaque);
    return list;
}

struct Sample {
    int x, y, r, g, b;
};

std::vector<Sample> ModelSamples() {
    const std::string command = std::string(TAVRO_PYTHON3) + " " + TAVRO_UI_OVERLAY_MODEL;
    FILE* pipe = popen(command.c_str(), "r");
    std::vector<Sample> samples;
    if (pipe == nullptr) return samples;
    Sample s{};
    while (std::fscanf(pipe, "%d %d %d %d %d", &s.x, &s.y, &s.r, &s.g, &s.b) == 5) samples.push_back(s);
    if (pclose(pipe) != 0) samples.clear();
    return samples;
}

class UiOverlayDrawTest : public vulkan_backend_test::WindowedRendererTest {
protected:
    ScopedEnv nriSwapchain_{"TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0"};
    ScopedEnv noPresent_{"CORVANE_BENCHMARK_NO_PRESENT", nullptr};
};

// Solid and textured quads, a turned and a cut source, explicit corners and saturated intensity,
// drawn through the rendering-API backend and read back from the swap chain.
TEST_F(UiOverlayDrawTest, TheFixtureListMatchesThePythonModelAtQuadInteriors) {
    const std::vector<Sample> samples = ModelSamples();
    ASSERT_EQ(samples.size(), 28u);
    FixtureProvider provider;
    tavro::ui::Fast3dUiRenderBackend backend(*renderer_);
    std::vector<std::uint8_t> rgb(kOverlayWidth * kOverlayHeight * 3);
    {
        tavro::ui::VarmoUiFast3dRenderer renderer(backend, &provider);
        const std::vector<UiPrimitive> list = FixtureList();
        renderer_->StartFrame();
        ASSERT_TRUE(renderer_->HasActiveFrame());
        renderer_->StartDrawToFramebuffer(0, 1.0f);
        renderer_->SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        renderer_->ClearFramebuffer(true, true);
        std::string error;
        ASSERT_TRUE(renderer.Render(list, kOverlayWidth, kOverlayHeight, 2, renderer.PrepareTextures(list), &error)) << error;
        EXPECT_EQ(renderer.Stats().primitives_drawn, list.size());
        ASSERT_TRUE(renderer_->ReadFramebufferRgb8ToCPU(kOverlayWidth, kOverlayHeight, rgb.data()));
        renderer_->FinishRender();
    }
    for (const Sample& s : samples) {
        const std::uint8_t* p = &rgb[(static_cast<std::size_t>(s.y) * kOverlayWidth + s.x) * 3];
        EXPECT_NEAR(p[0], s.r, 3) << s.x << ", " << s.y;
        EXPECT_NEAR(p[1], s.g, 3) << s.x << ", " << s.y;
        EXPECT_NEAR(p[2], s.b, 3) << s.x << ", " << s.y;
    }
}

// Interface textures are let go on the recording thread with presents going through the worker: an
// evicted song picture within a frame, every texture between frames after a savestate load. Each goes
// once the fence of the last frame that may draw it was waited, not through a device wait at once. The
// software device's one queue is shared with the worker here, so each present ends before the next
// frame records; a device-wide wait beside a present is the present worker test's.
TEST_F(UiOverlayDrawTest, ADroppedTextureOutlivesItsSlotsFenceWithPresentsThroughTheWorker) {
    using Access = GfxRenderingAPIVulkanTestAccess;
    using Resources = GfxRenderingAPIVulkanResourceTestAccess;
    GfxRenderingAPIVulkan& api = *renderer_;
    Access::AsyncPresent(api) = true;
    api.StartPresentWorker();
    FixtureProvider provider;
    tavro::ui::Fast3dUiRenderBackend backend(api);
    // Room for the checker alone: it is evicted once the half texel has been drawn without it long enough.
    tavro::ui::VarmoUiFast3dRenderer ui(backend, &provider, 16);
    const std::vector<UiPrimitive> checker{Quad("test/checker", 0, 0, 100, 100, {1, 1, 1, 1})};
    const std::vector<UiPrimitive> half{Quad("test/half", 0, 0, 100, 100, {1, 1, 1, 1})};
    std::uint32_t drawnSlot = 0;
    const auto open = [&](const std::vector<UiPrimitive>& list) {
        ui.BeginFrame();
        tavro::ui::UiPreparedTextures prepared = ui.PrepareTextures(list);
        api.StartFrame();
        ASSERT_TRUE(api.HasActiveFrame());
        drawnSlot = Resources::FrameSlot(api);
        api.StartDrawToFramebuffer(0, 1.0f);
        std::string error;
        ASSERT_TRUE(ui.Render(list, kOverlayWidth, kOverlayHeight, 2, prepared, &error)) << error;
    };
    const auto finish = [&] {
        api.EndFrame();
        api.FinishRender();
        // The software device has one queue: the worker presents before the test records on it again.
        api.WaitForAllPresents();
    };
    const auto imageOf = [&](const std::vector<UiPrimitive>& list, std::uint32_t& id) {
        const auto* resident = ui.ResolveTexture(tavro::ui::BuildUiPrimitiveTextureKey(list[0]), nullptr);
        id = resident != nullptr ? resident->textureId : 0;
        return id != 0 ? Resources::Textures(api).at(id).image : VK_NULL_HANDLE;
    };
    const auto retired = [&](std::uint32_t slot, VkImage image) {
        const auto& records = Resources::DeferredTextureDestroys(api, slot);
        return std::any_of(records.begin(), records.end(), [image](const auto& r) { return r.image == image; });
    };
    // Kept through the frame the other slot records next; gone once its own slot's fence was waited.
    const auto expectKeptUntilItsSlotsFence = [&](std::uint32_t slot, VkImage image, const char* when) {
        EXPECT_TRUE(retired(slot, image)) << when << ": destroyed at once";
        if (api.HasActiveFrame()) finish();
        open(half);
        EXPECT_TRUE(retired(slot, image)) << when << ": let go at the other slot's frame start";
        finish();
        open(half);
        EXPECT_FALSE(retired(slot, image)) << when << ": kept after its slot's fence";
        finish();
    };

    open(checker);
    std::uint32_t id = 0;
    const VkImage evicted = imageOf(checker, id);
    ASSERT_NE(evicted, VK_NULL_HANDLE);
    finish();
    for (int frame = 0; Resources::Textures(api).count(id) != 0; ++frame) {
        ASSERT_LT(frame, 8) << "the checker was never evicted";
        if (frame > 0) finish();
        open(half);
    }
    expectKeptUntilItsSlotsFence(drawnSlot, evicted, "evicted");

    const VkImage released = imageOf(half, id);
    ASSERT_NE(released, VK_NULL_HANDLE);
    ui.Release();
    ASSERT_EQ(Resources::Textures(api).count(id), 0u);
    expectKeptUntilItsSlotsFence(drawnSlot, released, "released between frames");
}

}  // namespace
}  // namespace Fast
