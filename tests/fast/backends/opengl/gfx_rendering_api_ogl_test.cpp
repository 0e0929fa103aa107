#include "fast/backends/opengl/gfx_rendering_api_ogl.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Fast::GfxRenderingAPIOGL;

constexpr const char* kUnavailable = "OpenGL rendering backend is not available in this build";

TEST(GfxRenderingAPIOGL, IsNamedOpenGLAndRefusesToInitialise) {
    // Created and deleted as the application window does, through the interface.
    std::unique_ptr<Fast::GfxRenderingAPI> api = std::make_unique<GfxRenderingAPIOGL>();
    EXPECT_STREQ(api->GetName(), "OpenGL");
    try {
        api->Init();
        FAIL() << "Init returned";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), kUnavailable);
    }
}

TEST(GfxRenderingAPIOGL, NothingAnswersAsAWorkingBackend) {
    GfxRenderingAPIOGL api;
    api.StartFrame();
    EXPECT_FALSE(api.HasActiveFrame());
    EXPECT_EQ(api.CreateAndLoadNewShader(0x01080108, 1), nullptr);
    EXPECT_EQ(api.LookupShader(0x01080108, 1), nullptr);
    EXPECT_EQ(api.NewTexture(), 0u);
    EXPECT_EQ(api.CreateFramebuffer(), 0);
    EXPECT_EQ(api.GetMaxTextureSize(), 0);
    EXPECT_FALSE(api.SetNativeSamplerParameters(0, {}));
    EXPECT_FALSE(api.SupportsTavroPicaFogLut());
    EXPECT_FALSE(api.ReadFramebufferRgb8ToCPU(1, 1, nullptr));
    EXPECT_EQ(api.GetFramebufferTextureId(0), nullptr);
    EXPECT_EQ(api.GetPixelDepth(0, {{0.5f, 0.5f}}).at({0.5f, 0.5f}), 65535);

    std::uint8_t inputs = 9;
    bool used[2] = {true, true};
    api.ShaderGetInfo(nullptr, &inputs, used);
    EXPECT_EQ(inputs, 0);
    EXPECT_FALSE(used[0] || used[1]);
}

TEST(GfxRenderingAPIOGL, PicaWorkIsRefusedWithTheUnavailabilityReason) {
    GfxRenderingAPIOGL api;
    Fast::Renderer3ds::PicaDisplayTransferView transfer;
    std::string message;
    EXPECT_FALSE(api.SubmitPicaDisplayTransfer(transfer, &message));
    EXPECT_EQ(message, kUnavailable);
    message.clear();
    EXPECT_FALSE(api.ClearPicaRenderTarget(1, 2, &message));
    EXPECT_EQ(message, kUnavailable);
    EXPECT_FALSE(api.SubmitPicaDisplayTransfer(transfer, nullptr));
    // The optional operations keep the interface's own refusals.
    EXPECT_FALSE(api.ResetPicaState(&message));
    EXPECT_EQ(message, "rendering backend cannot reset PICA state");
}

TEST(GfxRenderingAPIOGL, KeepsTheTextureFilterItIsGiven) {
    GfxRenderingAPIOGL api;
    EXPECT_EQ(api.GetTextureFilter(), Fast::FilteringMode::ThreePoint);
    api.SetTextureFilter(Fast::FilteringMode::Linear);
    EXPECT_EQ(api.GetTextureFilter(), Fast::FilteringMode::Linear);
}

}  // namespace
