// The renderer's validation telemetry with the validation layer on the software device: what the
// debug messenger counts, and what a clean frame leaves alone.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "backend_window_fixture.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/renderer_validation_telemetry.h"
#include "gfx_vulkan_test_access.h"

namespace Fast {
namespace {

using Access = GfxRenderingAPIVulkanTestAccess;
using Tavro::RendererValidationSeverity;
using Tavro::RendererValidationSnapshot;
using Tavro::RendererValidationSource;

// Adds nothing of its own; the window and Init() used below come from the base fixture.
class GfxVulkanValidationTelemetryTest : public vulkan_backend_test::BackendWindowTest {};

// Runs one empty frame through to an idle device, so that none of its work is still running when
// the caller takes a snapshot.
void CleanFrame(GfxRenderingAPIVulkan& renderer) {
    renderer.StartFrame();
    renderer.EndFrame();
    renderer.FinishRender();
    renderer.WaitForIdle();
}

TEST_F(GfxVulkanValidationTelemetryTest, AnInvalidCallIsCountedAsAVulkanErrorAndACleanFrameAddsNothing) {
    GfxRenderingAPIVulkan renderer(window_.get());
    Init(renderer);
    CleanFrame(renderer);
    const RendererValidationSnapshot clean = renderer.ValidationTelemetry().Snapshot();
    // Stops here if the layer is off, since the zero counts that follow would then prove nothing.
    ASSERT_TRUE(clean.vulkan_validation_enabled);
    EXPECT_EQ(clean.vulkan_validation_error_count, 0u);
    EXPECT_EQ(clean.vulkan_validation_warning_count, 0u);
    CleanFrame(renderer);
    const RendererValidationSnapshot again = renderer.ValidationTelemetry().Snapshot();
    EXPECT_EQ(again.vulkan_validation_error_count, clean.vulkan_validation_error_count);
    EXPECT_EQ(again.vulkan_validation_warning_count, clean.vulkan_validation_warning_count);
    EXPECT_EQ(again.vulkan_validation_info_count, 0u);

    // A buffer without any usage bit: the layer reports it, the driver still makes the buffer.
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = 64;
    // The other fields are valid, so this zero is the one thing for the layer to report, and the
    // error count below rises by exactly one.
    info.usage = 0;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer buffer = VK_NULL_HANDLE;
    ::testing::internal::CaptureStderr();
    // The result is not looked at: the handle, null beforehand, tells below whether a buffer was
    // made. A buffer left alive would be a further validation error when the device is destroyed.
    vkCreateBuffer(Access::Device(renderer), &info, nullptr, &buffer);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    if (buffer != VK_NULL_HANDLE) vkDestroyBuffer(Access::Device(renderer), buffer, nullptr);
    EXPECT_THAT(printed, ::testing::HasSubstr("TAVRO Vulkan validation error:"));
    const RendererValidationSnapshot raised = renderer.ValidationTelemetry().Snapshot();
    EXPECT_EQ(raised.vulkan_validation_error_count, again.vulkan_validation_error_count + 1);
    EXPECT_EQ(raised.vulkan_validation_info_count, 0u);

    // The messenger never counts info; a severity outside the enumeration is counted as info.
    auto& telemetry = const_cast<Tavro::RendererValidationTelemetry&>(renderer.ValidationTelemetry());
    telemetry.Record(RendererValidationSource::Vulkan, static_cast<RendererValidationSeverity>(3));
    EXPECT_EQ(telemetry.Snapshot().vulkan_validation_info_count, 1u);

    // Clears the enabled flags of both sources as well as their counters.
    telemetry.Reset();
    const RendererValidationSnapshot reset = telemetry.Snapshot();
    EXPECT_FALSE(reset.vulkan_validation_enabled || reset.nri_validation_enabled);
    // One sum checks six counters: unsigned counts this small add up to zero just when each of
    // them is zero.
    EXPECT_EQ(reset.vulkan_validation_error_count + reset.vulkan_validation_warning_count +
                  reset.vulkan_validation_info_count + reset.nri_validation_error_count +
                  reset.nri_validation_warning_count + reset.nri_validation_info_count,
              0u);
    renderer.Shutdown();
    // The reset came before the shut-down, so zero here means that destroying the renderer's
    // objects counted no error. The telemetry stays readable after Shutdown().
    EXPECT_EQ(renderer.ValidationTelemetry().Snapshot().vulkan_validation_error_count, 0u);
}

}  // namespace
}  // namespace Fast
