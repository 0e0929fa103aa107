/*
 * Tests the bring-up of the Vulkan device, first its helper functions alone and then a renderer's
 * whole Init on an SDL window in a virtual display. The renderer tests set environment variables,
 * run Init with standard error captured, and check the tagged report lines or the exception text.
 * Most then shut the renderer down and require that no validation message was counted. The
 * expected values describe a machine whose one adapter is llvmpipe with a single queue.
 */
#include "fast/backends/vulkan/device/gfx_vulkan_device.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "fast/backends/gfx_sdl2/gfx_window_backend_sdl2.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "scoped_env.h"
#include "tavro_test/virtual_display.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast {
namespace {

using ::testing::HasSubstr;

constexpr std::uint32_t kLlvmpipeDriverId = 13;  // VK_DRIVER_ID_MESA_LLVMPIPE
// Used for the policy rows of a driver on which pipeline libraries stay off unless they are asked
// for explicitly.
constexpr std::uint32_t kMesaIntelDriverId = 6;

TEST(CheckVk, ThrowsTheCallAndTheSignedResult) {
    EXPECT_NO_THROW(CheckVk(VK_SUCCESS, "vkCreateDevice"));
    struct Case {
        VkResult result;
        const char* message;
    };
    // VK_INCOMPLETE is positive, a success code in Vulkan's terms, but throws as well: only
    // VK_SUCCESS passes. A call for which another code is a normal outcome can't go through
    // CheckVk.
    const Case cases[] = {
        {VK_ERROR_INITIALIZATION_FAILED, "vkCreateDevice failed with VkResult -3"},
        {VK_INCOMPLETE, "vkCreateDevice failed with VkResult 5"},
        {VK_ERROR_OUT_OF_DATE_KHR, "vkCreateDevice failed with VkResult -1000001004"},
    };
    for (const Case& c : cases) {
        try {
            CheckVk(c.result, "vkCreateDevice");
            ADD_FAILURE() << c.message;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

// The second name is no Vulkan command, so its lookup fails on any loader and the error path is
// reached without an old driver.
TEST(RequiredInstanceCommand, NamesTheMissingCommandAndTheDriverUpdate) {
    tavro_test::VulkanTestContext vulkan;
    EXPECT_NE(RequiredInstanceCommand(vulkan.Instance(), "vkGetPhysicalDeviceProperties2"), nullptr);
    try {
        RequiredInstanceCommand(vulkan.Instance(), "vkGetPhysicalDeviceFeatures9");
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
                     "vkGetPhysicalDeviceFeatures9 is unavailable: the Vulkan loader predates Vulkan 1.1; update the "
                     "graphics driver");
    }
}

TEST(ResolvePipelineLibraryPolicy, EnvironmentSupportPreparationModeAndDriver) {
    struct Case {
        const char* environment;
        bool supported, dynamicRendering;
        std::uint32_t driver;
        bool librariesPreparation;
        bool requested, enabled, explicitOptIn;
        const char* text;
    };
    // The rows fix an order of precedence. "0" wins even without support; next, missing support or
    // dynamic rendering beats an opt-in, which leaves requested true and enabled false. "1" then
    // overrides both the preparation mode and the driver. Other values count as unset: the
    // preparation mode decides first, then the driver, and only if both allow libraries does the
    // text mention the ignored value.
    const Case cases[] = {
        {nullptr, true, true, kLlvmpipeDriverId, true, true, true, false, "default"},
        {"", true, true, kLlvmpipeDriverId, true, true, true, false, "default"},
        {nullptr, true, true, kLlvmpipeDriverId, false, false, false, false, "preparation_mode"},
        {"0", true, true, kLlvmpipeDriverId, true, false, false, false, "environment_disabled"},
        {"1", true, true, kLlvmpipeDriverId, false, true, true, true, "explicit_opt_in"},
        {"1", true, false, kLlvmpipeDriverId, true, true, false, false, "unsupported"},
        {"1", false, true, kMesaIntelDriverId, true, true, false, false, "unsupported"},
        {"1", true, true, kMesaIntelDriverId, true, true, true, true, "explicit_opt_in"},
        {"2", true, true, kLlvmpipeDriverId, true, true, true, false, "invalid_environment_ignored"},
        {"true", true, true, kLlvmpipeDriverId, false, false, false, false, "preparation_mode"},
        {nullptr, true, true, kMesaIntelDriverId, true, false, false, false, "driver_policy"},
        {"2", true, true, kMesaIntelDriverId, true, false, false, false, "driver_policy"},
        {"0", false, false, kLlvmpipeDriverId, true, false, false, false, "environment_disabled"},
    };
    for (const Case& c : cases) {
        const PipelineLibraryPolicy policy = ResolvePipelineLibraryPolicy(
            c.environment, c.supported, c.dynamicRendering, c.driver, c.librariesPreparation);
        // A null environment stands for an unset variable and must not reach std::string, whose
        // constructor requires a valid pointer.
        const std::string name = std::string(c.environment != nullptr ? c.environment : "(unset)") + " " + c.text;
        EXPECT_EQ(policy.requested, c.requested) << name;
        EXPECT_EQ(policy.enabled, c.enabled) << name;
        EXPECT_EQ(policy.explicitOptIn, c.explicitOptIn) << name;
        EXPECT_STREQ(policy.text, c.text) << name;
    }
}

using vulkan_backend_test::ScopedEnv;

// One X display for the program; an SDL window per test, the renderer's validation layer on.
class GfxVulkanDeviceTest : public ::testing::Test {
protected:
    // The environment is prepared before the display starts, and both are in place before the
    // first window is made.
    static void SetUpTestSuite() {
        tavro_test::PrepareGpuTestEnvironment();
        display_ = std::make_unique<tavro_test::VirtualDisplay>();
    }
    static void TearDownTestSuite() {
        // Released here rather than by static destruction, so the display goes down at a known
        // point, after the last test's window.
        display_.reset();
    }

    void SetUp() override {
        window_ = std::make_unique<GfxWindowBackendSDL2>();
        window_->Init("vk device test", "Vulkan", false, 320, 240, 0, 0);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no renderer is tried on
        // the wrong kind of window.
        ASSERT_TRUE(window_->UsesVulkan());
    }
    // Renderers are locals of the test bodies and are gone by now, so the window outlives each
    // renderer that used it.
    void TearDown() override { window_->Destroy(); }

    // Init's standard error, with the renderer's validation on; the run must raise no message.
    std::string InitCapturingStderr(GfxRenderingAPIVulkan& renderer) {
        ::testing::internal::CaptureStderr();
        // The capture has to be ended on the way out as well: GoogleTest allows one at a time, and
        // the next CaptureStderr would abort. The text is dropped, since callers that expect a
        // throw check the exception.
        try {
            renderer.Init();
        } catch (...) {
            ::testing::internal::GetCapturedStderr();
            throw;
        }
        return ::testing::internal::GetCapturedStderr();
    }

    static void ExpectNoValidationMessages(const GfxRenderingAPIVulkan& renderer) {
        const Tavro::RendererValidationSnapshot counters = renderer.ValidationTelemetry().Snapshot();
        // Checked first, because counts of zero would prove nothing if validation had been off.
        EXPECT_TRUE(counters.vulkan_validation_enabled);
        EXPECT_EQ(counters.vulkan_validation_warning_count, 0u);
        EXPECT_EQ(counters.vulkan_validation_error_count, 0u);
        // The project's NRI layer reports its own errors beside the Vulkan layer's.
        EXPECT_EQ(counters.nri_validation_warning_count, 0u);
        EXPECT_EQ(counters.nri_validation_error_count, 0u);
    }

    // The text of the first line that starts with `tag`.
    static std::string Line(const std::string& output, const std::string& tag) {
        // A missing tag gives an empty string, on which the callers' HasSubstr checks fail. If no
        // newline follows, find returns npos, the length becomes larger than what is left, and
        // substr stops at the end of the output.
        const std::size_t start = output.find(tag);
        if (start == std::string::npos) return "";
        return output.substr(start, output.find('\n', start) - start);
    }

    // Shared by the tests of the suite, whereas the window below is made anew for each.
    static std::unique_ptr<tavro_test::VirtualDisplay> display_;
    std::unique_ptr<GfxWindowBackendSDL2> window_;
    // Set when the fixture is constructed, thus before SetUp and any Init, and kept until the
    // fixture is destroyed after TearDown.
    ScopedEnv validation_{"TAVRO_VULKAN_VALIDATION", "1"};
};

std::unique_ptr<tavro_test::VirtualDisplay> GfxVulkanDeviceTest::display_;

TEST_F(GfxVulkanDeviceTest, DeviceStepsReportTheAdapterLimitsAndPipelineLibraries) {
    // The checks below expect the default choices, so values set in the calling shell must not
    // reach Init.
    ScopedEnv adapter("TAVRO_GRAPHICS_VULKAN_ADAPTER", nullptr);
    ScopedEnv libraries("CORVANE_NRI_PIPELINE_LIBRARIES", nullptr);
    ScopedEnv preparation("CORVANE_SHADER_PREPARATION", nullptr);
    {
        GfxRenderingAPIVulkan renderer(window_.get());
        const std::string output = InitCapturingStderr(renderer);
        // The quote is left open on purpose: the adapter's name continues after "llvmpipe" with
        // details that differ between machines.
        EXPECT_THAT(output, HasSubstr("CORVANE_VULKAN_DEVICE index=0 name=\"llvmpipe"));
        EXPECT_THAT(Line(output, "CORVANE_VULKAN_LIMITS "), HasSubstr(" uniform_alignment="));
        EXPECT_THAT(Line(output, "CORVANE_NRI_GPL_CAPABILITY "), HasSubstr(" driver_id=13 "));
        EXPECT_TRUE(renderer.ValidationEnabled());

        // One family with one queue: one graphics queue presents, without a present worker.
        const TavroVulkanAdapterDiagnostics facts = renderer.AdapterDiagnostics();
        // Equal families, one queue and present index 0 together mean that drawing and presenting
        // share the same queue.
        EXPECT_EQ(facts.adapter_count, 1u);
        EXPECT_EQ(facts.adapter_index, 0u);
        EXPECT_EQ(facts.graphics_queue_family, facts.present_queue_family);
        EXPECT_EQ(facts.graphics_queue_count, 1u);
        EXPECT_EQ(facts.requested_graphics_queue_count, 1u);
        EXPECT_EQ(facts.present_queue_index, 0u);
        EXPECT_FALSE(facts.async_present_supported);
        EXPECT_TRUE(facts.nri_swapchain_queue_eligible);
        EXPECT_NE(facts.vendor_id, 0u);

        // A second Init does nothing at all.
        EXPECT_EQ(InitCapturingStderr(renderer), "");
        // Shutdown is called twice to show that it can be repeated, and HasActiveFrame must still
        // answer afterwards.
        renderer.Shutdown();
        renderer.Shutdown();
        EXPECT_FALSE(renderer.HasActiveFrame());
        ExpectNoValidationMessages(renderer);
    }
}

TEST_F(GfxVulkanDeviceTest, PipelineLibraryPolicyFollowsTheEnvironmentAndThePreparationMode) {
    struct Case {
        const char* libraries;
        const char* preparation;
        const char* expected;
    };
    // Matched by index with the policies list below, so a new row needs an entry in both. "sync"
    // switches the libraries off by default, but an explicit "1" still turns them on.
    const Case cases[] = {
        {nullptr, "sync", "requested=0 enabled=0"}, {nullptr, nullptr, "requested=1 enabled=1"},
        {"0", nullptr, "requested=0 enabled=0"},    {"1", "sync", "requested=1 enabled=1"},
        {"2", nullptr, "requested=1 enabled=1"},
    };
    const char* policies[] = {"policy=preparation_mode", "policy=default", "policy=environment_disabled",
                              "policy=explicit_opt_in", "policy=invalid_environment_ignored"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ScopedEnv libraries("CORVANE_NRI_PIPELINE_LIBRARIES", c.libraries);
        ScopedEnv preparation("CORVANE_SHADER_PREPARATION", c.preparation);
        // Each case needs its own renderer, as a second Init on the same one does nothing and
        // would report no line.
        GfxRenderingAPIVulkan renderer(window_.get());
        const std::string line = Line(InitCapturingStderr(renderer), "CORVANE_NRI_GPL_CAPABILITY ");
        // The match spans three fields in a row, so it depends on their order and spacing in the
        // report line as well as on their values.
        EXPECT_THAT(line, HasSubstr("supported=1 " + std::string(c.expected))) << policies[i];
        EXPECT_THAT(line, HasSubstr(policies[i]));
        renderer.Shutdown();
        ExpectNoValidationMessages(renderer);
    }
}

TEST_F(GfxVulkanDeviceTest, AdapterOverrideSelectsOrFailsWithItsReason) {
    struct Case {
        const char* value;
        const char* error;  // null: selects adapter 0
    };
    // "000" is read as the number 0, and an empty value acts like none at all. "1" is well formed
    // but names an adapter that isn't there, so its message differs from that of "1 " and "-1",
    // which are refused as not numeric.
    const Case cases[] = {
        {"0", nullptr},
        {"000", nullptr},
        {"", nullptr},
        {"1", "requested Vulkan adapter index was not enumerated"},
        {"1 ", "TAVRO_GRAPHICS_VULKAN_ADAPTER must be an enumerated numeric adapter index"},
        {"-1", "TAVRO_GRAPHICS_VULKAN_ADAPTER must be an enumerated numeric adapter index"},
    };
    for (const Case& c : cases) {
        // Lives until the end of the iteration, so the value holds through Init and Shutdown and
        // doesn't leak into the next case.
        ScopedEnv adapter("TAVRO_GRAPHICS_VULKAN_ADAPTER", c.value);
        GfxRenderingAPIVulkan renderer(window_.get());
        if (c.error == nullptr) {
            InitCapturingStderr(renderer);
            EXPECT_EQ(renderer.AdapterDiagnostics().adapter_index, 0u) << c.value;
        } else {
            try {
                InitCapturingStderr(renderer);
                ADD_FAILURE() << '"' << c.value << "\" was accepted";
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), c.error) << c.value;
            }
        }
        // A failed Init leaves what it made to Shutdown, which the destructor runs.
        renderer.Shutdown();
        ExpectNoValidationMessages(renderer);
    }
}

TEST_F(GfxVulkanDeviceTest, PresentDispatchIsCaseSensitive) {
    {
        // Asking for async on a single queue is no error: Init succeeds, and the diagnostics just
        // report that it isn't supported.
        ScopedEnv dispatch("CORVANE_VULKAN_PRESENT_DISPATCH", "async");
        GfxRenderingAPIVulkan renderer(window_.get());
        InitCapturingStderr(renderer);
        // One queue: asynchronous presentation would need a second one.
        EXPECT_FALSE(renderer.AdapterDiagnostics().async_present_supported);
    }
    ScopedEnv dispatch("CORVANE_VULKAN_PRESENT_DISPATCH", "GRAPHICS");
    GfxRenderingAPIVulkan renderer(window_.get());
    try {
        InitCapturingStderr(renderer);
        ADD_FAILURE() << "GRAPHICS was accepted";
    } catch (const std::invalid_argument& error) {
        // This refusal is an invalid_argument, which derives from logic_error, so a handler for
        // runtime_error like those in the other tests would let it escape.
        EXPECT_STREQ(error.what(), "CORVANE_VULKAN_PRESENT_DISPATCH must be auto, async, inline or graphics");
    }
    renderer.Shutdown();
    ExpectNoValidationMessages(renderer);
}

TEST_F(GfxVulkanDeviceTest, InitOnAnOpenGlWindowRefuses) {
    // Replaces the Vulkan window that SetUp made. The old one is destroyed first, and TearDown
    // later destroys the new one through the same pointer.
    window_->Destroy();
    window_ = std::make_unique<GfxWindowBackendSDL2>();
    window_->Init("vk device test", "OpenGL", false, 320, 240, 0, 0);
    // Without this check, a window that came up with Vulkan after all would make the missing
    // refusal look like a renderer error.
    ASSERT_FALSE(window_->UsesVulkan());
    GfxRenderingAPIVulkan renderer(window_.get());
    try {
        renderer.Init();
        ADD_FAILURE() << "Init accepted an OpenGL window";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Vulkan renderer was paired with a non-Vulkan SDL backend");
    }
}

}  // namespace
}  // namespace Fast
