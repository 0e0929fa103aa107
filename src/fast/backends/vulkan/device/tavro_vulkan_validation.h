#pragma once

#include <vulkan/vulkan.h>

#include <vector>

namespace Fast::Tavro {
class RendererValidationTelemetry;
}

namespace Fast {

// The Khronos validation layer on request ("TAVRO_VULKAN_VALIDATION" exactly "1"): its layer and
// messenger for the renderer's instance, with every warning and error counted in the telemetry.
class TavroVulkanValidation {
public:
    TavroVulkanValidation() = default;
    TavroVulkanValidation(const TavroVulkanValidation&) = delete;
    TavroVulkanValidation& operator=(const TavroVulkanValidation&) = delete;
    ~TavroVulkanValidation();

    // Decides from the environment, before the instance exists; may add "VK_EXT_debug_utils" to the
    // extensions. Throws std::runtime_error when validation is asked for but cannot be had.
    void ConfigureFromEnvironment(std::vector<const char*>& instanceExtensions,
                                  Tavro::RendererValidationTelemetry& telemetry);
    // Adds the layer, and the messenger settings so that instance creation and destruction report too.
    void ApplyTo(VkInstanceCreateInfo& info);
    // Creates the messenger on the new instance; throws std::runtime_error on failure.
    void Initialize(VkInstance instance);
    // Before the instance is destroyed.
    void Shutdown();
    bool Enabled() const { return enabled_; }

    static VKAPI_ATTR VkBool32 VKAPI_CALL Callback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                   VkDebugUtilsMessageTypeFlagsEXT types,
                                                   const VkDebugUtilsMessengerCallbackDataEXT* data, void* userData);

private:
    void Reset();

    Tavro::RendererValidationTelemetry* telemetry_ = nullptr;
    VkInstance instance_ = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
    VkDebugUtilsMessengerCreateInfoEXT messengerInfo_{};
    std::vector<const char*> layers_;
    bool enabled_ = false;
};

}  // namespace Fast
