/*
 * Checks how TavroVulkanValidation turns an environment variable into validation of a Vulkan
 * instance, and how its messages reach the telemetry. The calls build on each other:
 * ConfigureFromEnvironment extends the extension list and sets the enabled state, ApplyTo adds the
 * layer and the messenger description to the creation info, Initialize takes the finished
 * instance, and Shutdown comes before that instance is destroyed. The tests look at the settings
 * alone first, then inject messages into a live instance, and last hide the layer in a child
 * process.
 */
#include "fast/backends/vulkan/device/tavro_vulkan_validation.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "fast/renderer_validation_telemetry.h"
#include "tavro_test/child_process.h"
#include "tavro_test/temp_dir.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast {
namespace {

using Tavro::RendererValidationTelemetry;
using Tavro::RendererValidationSnapshot;
using Tavro::RendererValidationSource;

constexpr const char* kDebugUtils = "VK_EXT_debug_utils";

// Compares the text and not the pointers, so a second copy of the name is found even when it is
// another string in memory.
int Count(const std::vector<const char*>& names, const char* name) {
    int count = 0;
    for (const char* n : names) count += std::strcmp(n, name) == 0 ? 1 : 0;
    return count;
}

class TavroVulkanValidationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tavro_test::PrepareGpuTestEnvironment(); }
    // The variable belongs to the whole process; a value left behind would reach the next test.
    void TearDown() override { unsetenv("TAVRO_VULKAN_VALIDATION"); }

    // An instance made the way the renderer makes it, with the validation settings applied.
    VkInstance CreateInstance(std::vector<const char*> extensions) {
        VkApplicationInfo application{};
        application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
        application.apiVersion = VK_API_VERSION_1_2;
        VkInstanceCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
        info.pApplicationInfo = &application;
        info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
        info.ppEnabledExtensionNames = extensions.data();
        // Comes after the other fields are filled, and before the creation call that reads the
        // layer and the chained messenger description.
        validation.ApplyTo(info);
        VkInstance instance = VK_NULL_HANDLE;
        // An ASSERT cannot be used in a function that returns a value. After a failure the caller
        // gets the null handle and has to check it.
        EXPECT_EQ(vkCreateInstance(&info, nullptr, &instance), VK_SUCCESS);
        return instance;
    }

    TavroVulkanValidation validation;
    RendererValidationTelemetry telemetry;
};

TEST_F(TavroVulkanValidationTest, OnlyExactlyOneTurnsValidationOn) {
    // "11" and "1 " would pass a comparison of the first character, and "1 " a conversion to a
    // number as well. The cast gives the list one element type, which nullptr beside literals
    // would not.
    for (const char* value : {static_cast<const char*>(nullptr), "", "0", "true", "11", "1 "}) {
        if (value == nullptr) {
            unsetenv("TAVRO_VULKAN_VALIDATION");
        } else {
            setenv("TAVRO_VULKAN_VALIDATION", value, 1);
        }
        // Set beforehand, so that the false expected below must have been written by the
        // configuration and is not just the initial state.
        telemetry.SetEnabled(RendererValidationSource::Vulkan, true);
        std::vector<const char*> extensions{"VK_KHR_surface"};
        validation.ConfigureFromEnvironment(extensions, telemetry);
        const char* shown = value == nullptr ? "(unset)" : value;
        EXPECT_FALSE(validation.Enabled()) << shown;
        EXPECT_EQ(extensions, std::vector<const char*>{"VK_KHR_surface"}) << shown;
        EXPECT_FALSE(telemetry.Snapshot().vulkan_validation_enabled) << shown;

        // Starts zeroed, so anything that ApplyTo() added while validation is off would show.
        VkInstanceCreateInfo info{};
        validation.ApplyTo(info);
        EXPECT_EQ(info.enabledLayerCount, 0u) << shown;
        EXPECT_EQ(info.pNext, nullptr) << shown;
    }
}

TEST_F(TavroVulkanValidationTest, OneAddsTheLayerAndTheDebugExtensionOnce) {
    setenv("TAVRO_VULKAN_VALIDATION", "1", 1);
    std::vector<const char*> extensions{"VK_KHR_surface"};
    validation.ConfigureFromEnvironment(extensions, telemetry);
    EXPECT_TRUE(validation.Enabled());
    EXPECT_EQ(Count(extensions, kDebugUtils), 1);
    EXPECT_TRUE(telemetry.Snapshot().vulkan_validation_enabled);
    VkInstanceCreateInfo info{};
    validation.ApplyTo(info);
    ASSERT_EQ(info.enabledLayerCount, 1u);
    EXPECT_STREQ(info.ppEnabledLayerNames[0], "VK_LAYER_KHRONOS_validation");
    ASSERT_NE(info.pNext, nullptr);
    // A messenger description chained to the creation info covers messages from creating and
    // destroying the instance, when no messenger object can exist.
    const auto* messenger = static_cast<const VkDebugUtilsMessengerCreateInfoEXT*>(info.pNext);
    // 0x1100 is error (0x1000) plus warning (0x100); the types 0x7 are general (1), validation (2)
    // and performance (4).
    EXPECT_EQ(messenger->messageSeverity, 0x1100u);
    EXPECT_EQ(messenger->messageType, 0x7u);

    // Configuring again, with the name already listed, keeps one copy.
    validation.ConfigureFromEnvironment(extensions, telemetry);
    EXPECT_EQ(Count(extensions, kDebugUtils), 1);
    // Initialize() did not run here, so Shutdown() has to cope with having no messenger, and with
    // being called twice.
    validation.Shutdown();
    validation.Shutdown();
    EXPECT_FALSE(validation.Enabled());
}

TEST_F(TavroVulkanValidationTest, InjectedMessagesAreCountedByTypeAndSeverity) {
    setenv("TAVRO_VULKAN_VALIDATION", "1", 1);
    std::vector<const char*> extensions;
    // The list starts empty; the debug extension added here is what makes the submission function
    // below available.
    validation.ConfigureFromEnvironment(extensions, telemetry);
    const VkInstance instance = CreateInstance(extensions);
    ASSERT_NE(instance, VK_NULL_HANDLE);
    validation.Initialize(instance);
    const auto submit = reinterpret_cast<PFN_vkSubmitDebugUtilsMessageEXT>(
        vkGetInstanceProcAddr(instance, "vkSubmitDebugUtilsMessageEXT"));
    ASSERT_NE(submit, nullptr);
    // Sends one message through the layer and returns what was printed meanwhile. The callback
    // runs inside the submission, so its output is complete when the capture ends.
    auto inject = [&](VkDebugUtilsMessageSeverityFlagBitsEXT severity, VkDebugUtilsMessageTypeFlagsEXT types,
                      const char* text) {
        VkDebugUtilsMessengerCallbackDataEXT data{};
        data.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CALLBACK_DATA_EXT;
        data.pMessage = text;
        ::testing::internal::CaptureStderr();
        submit(instance, severity, types, &data);
        return ::testing::internal::GetCapturedStderr();
    };

    EXPECT_EQ(inject(VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT, VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT,
                     "injected validation error"),
              "TAVRO Vulkan validation error: injected validation error\n");
    EXPECT_EQ(inject(VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT, VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT,
                     "injected performance warning"),
              "");
    // An error of the general type is not a validation error: it is counted as a warning and
    // prints nothing. With the performance warning before it, that makes the two warnings expected
    // below.
    EXPECT_EQ(inject(VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT, VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT,
                     "injected general error"),
              "");
    // Below the messenger's severities: not delivered at all.
    EXPECT_EQ(inject(VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT, VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT,
                     "injected information"),
              "");
    RendererValidationSnapshot counters = telemetry.Snapshot();
    EXPECT_EQ(counters.vulkan_validation_error_count, 1u);
    EXPECT_EQ(counters.vulkan_validation_warning_count, 2u);
    EXPECT_EQ(counters.vulkan_validation_info_count, 0u);

    // A message without text cannot pass the layer (the text is a required parameter of the submission),
    // so the callback is called as the loader would call it.
    ::testing::internal::CaptureStderr();
    VkDebugUtilsMessengerCallbackDataEXT empty{};
    empty.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CALLBACK_DATA_EXT;
    // False lets the Vulkan call that raised a message go on; true would ask the layer to abort
    // it.
    EXPECT_EQ(TavroVulkanValidation::Callback(VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT,
                                              VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT, &empty, &telemetry),
              VK_FALSE);
    // Neither message data nor telemetry: the fallback text is still printed, but there is nothing
    // to count in. Hence two printed lines, while the error count moves only from 1 to 2.
    TavroVulkanValidation::Callback(VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT,
                                    VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT, nullptr, nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "TAVRO Vulkan validation error: unspecified validation message\n"
              "TAVRO Vulkan validation error: unspecified validation message\n");
    EXPECT_EQ(telemetry.Snapshot().vulkan_validation_error_count, 2u);

    // The messenger is a child of the instance and has to be destroyed first.
    validation.Shutdown();
    vkDestroyInstance(instance, nullptr);
    // Instance creation and destruction themselves raised nothing.
    counters = telemetry.Snapshot();
    EXPECT_EQ(counters.vulkan_validation_error_count, 2u);
    EXPECT_EQ(counters.vulkan_validation_warning_count, 2u);
}

TEST_F(TavroVulkanValidationTest, MissingLayerIsFatal) {
    const tavro_test::TempDir noLayers;
    // Runs in a child because VK_LAYER_PATH is changed, which TearDown() does not restore. The
    // returned text arrives as the outcome's output.
    const tavro_test::ChildOutcome outcome = tavro_test::RunInChild([&]() -> std::string {
        // The loader looks for explicit layers in this folder instead of its usual places, and the
        // folder is empty.
        setenv("VK_LAYER_PATH", noLayers.Path().c_str(), 1);
        setenv("TAVRO_VULKAN_VALIDATION", "1", 1);
        std::vector<const char*> extensions;
        try {
            validation.ConfigureFromEnvironment(extensions, telemetry);
        } catch (const std::runtime_error& error) {
            // The suffix would break the exact comparison below, so that one check also proves
            // that the failure left validation disabled.
            return std::string(error.what()) + (validation.Enabled() ? " (left enabled)" : "");
        }
        return "no failure";
    });
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.output, "TAVRO_VULKAN_VALIDATION requested but VK_LAYER_KHRONOS_validation is unavailable");
}

}  // namespace
}  // namespace Fast
