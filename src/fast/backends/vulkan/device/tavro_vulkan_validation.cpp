/*
 * Turns on the Khronos validation layer when the environment asks for it and routes its messages
 * to the log and the telemetry. The order is fixed by the instance's life:
 * ConfigureFromEnvironment before it exists, ApplyTo on its create info, Initialize on the
 * finished instance, Shutdown before it is destroyed. One messengerInfo_ serves both the
 * create-info chain and the lasting messenger, so both report to the same Callback with the same
 * filter. While enabled_ is false, ApplyTo and Initialize do nothing.
 */
#include "fast/backends/vulkan/device/tavro_vulkan_validation.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "fast/renderer_validation_telemetry.h"

namespace Fast {

namespace {

constexpr const char* kValidationLayer = "VK_LAYER_KHRONOS_validation";
constexpr const char* kDebugUtils = VK_EXT_DEBUG_UTILS_EXTENSION_NAME;

// The comparison is exact: unset, empty, "0", "true" and "01" all leave validation off.
bool ValidationRequested() {
    const char* value = std::getenv("TAVRO_VULKAN_VALIDATION");
    return value != nullptr && std::string_view(value) == "1";
}

void RequireValidationLayer() {
    std::uint32_t count = 0;
    if (vkEnumerateInstanceLayerProperties(&count, nullptr) != VK_SUCCESS) {
        throw std::runtime_error("cannot enumerate Vulkan validation layers");
    }
    std::vector<VkLayerProperties> layers(count);
    // The second call may deliver fewer entries than the first one announced, hence the resize to
    // the updated count. Any result other than VK_SUCCESS, VK_INCOMPLETE included, counts as not
    // found.
    const bool fetched = vkEnumerateInstanceLayerProperties(&count, layers.data()) == VK_SUCCESS;
    layers.resize(count);
    const bool found = fetched && std::any_of(layers.begin(), layers.end(), [](const VkLayerProperties& layer) {
                           return std::strcmp(layer.layerName, kValidationLayer) == 0;
                       });
    if (!found) {
        throw std::runtime_error("TAVRO_VULKAN_VALIDATION requested but VK_LAYER_KHRONOS_validation is unavailable");
    }
}

// A null layer name asks for the extensions of the Vulkan implementation and implicitly enabled
// layers, so debug utils offered by the validation layer alone would not be found here.
void RequireDebugUtils() {
    std::uint32_t count = 0;
    if (vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr) != VK_SUCCESS) {
        throw std::runtime_error("cannot enumerate Vulkan instance extensions");
    }
    std::vector<VkExtensionProperties> extensions(count);
    const bool fetched = vkEnumerateInstanceExtensionProperties(nullptr, &count, extensions.data()) == VK_SUCCESS;
    extensions.resize(count);
    const bool found =
        fetched && std::any_of(extensions.begin(), extensions.end(), [](const VkExtensionProperties& extension) {
            return std::strcmp(extension.extensionName, kDebugUtils) == 0;
        });
    if (!found) {
        throw std::runtime_error("TAVRO_VULKAN_VALIDATION requested but VK_EXT_debug_utils is unavailable");
    }
}

}  // namespace

TavroVulkanValidation::~TavroVulkanValidation() { Shutdown(); }

// Returns to the disabled state and can be repeated. instance_ is set only after the messenger was
// created, so the destroy call runs only for a live messenger, and its instance must still exist.
void TavroVulkanValidation::Reset() {
    if (instance_ != VK_NULL_HANDLE && messenger_ != VK_NULL_HANDLE) {
        const auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance_, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy != nullptr) destroy(instance_, messenger_, nullptr);
    }
    instance_ = VK_NULL_HANDLE;
    messenger_ = VK_NULL_HANDLE;
    messengerInfo_ = {};
    layers_.clear();
    enabled_ = false;
}

void TavroVulkanValidation::ConfigureFromEnvironment(std::vector<const char*>& instanceExtensions,
                                                     Tavro::RendererValidationTelemetry& telemetry) {
    Reset();
    telemetry_ = &telemetry;
    // Reported as off before anything can throw, so a failed requirement check leaves both the
    // telemetry and enabled_ at false.
    telemetry.SetEnabled(Tavro::RendererValidationSource::Vulkan, false);
    if (!ValidationRequested()) return;

    RequireValidationLayer();
    RequireDebugUtils();
    // The renderer may have asked for the extension already; comparing by text and not by pointer
    // keeps it from being listed twice.
    const bool listed = std::any_of(instanceExtensions.begin(), instanceExtensions.end(),
                                    [](const char* name) { return std::strcmp(name, kDebugUtils) == 0; });
    if (!listed) instanceExtensions.push_back(kDebugUtils);

    layers_ = {kValidationLayer};
    messengerInfo_.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    messengerInfo_.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    messengerInfo_.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                                 VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                                 VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    messengerInfo_.pfnUserCallback = &TavroVulkanValidation::Callback;
    // The callback gets this raw pointer, so the telemetry object must outlive the messenger and
    // the instance created with these settings.
    messengerInfo_.pUserData = telemetry_;
    enabled_ = true;
    telemetry.SetEnabled(Tavro::RendererValidationSource::Vulkan, true);
}

// info receives pointers into this object and copies nothing, so the object must stay in place,
// without another ConfigureFromEnvironment or Shutdown, until vkCreateInstance has returned.
void TavroVulkanValidation::ApplyTo(VkInstanceCreateInfo& info) {
    if (!enabled_) return;
    info.enabledLayerCount = static_cast<std::uint32_t>(layers_.size());
    info.ppEnabledLayerNames = layers_.data();
    info.pNext = &messengerInfo_;
}

void TavroVulkanValidation::Initialize(VkInstance instance) {
    if (!enabled_) return;
    // Extension functions are looked up at run time, because the Vulkan loader need not export
    // them for linking. A null result means the extension is not enabled on this instance.
    const auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
    if (create == nullptr || create(instance, &messengerInfo_, nullptr, &messenger_) != VK_SUCCESS) {
        // With messenger_ null and instance_ still unset, a later Reset has nothing to destroy.
        messenger_ = VK_NULL_HANDLE;
        throw std::runtime_error("cannot create Vulkan validation debug messenger");
    }
    instance_ = instance;
}

void TavroVulkanValidation::Shutdown() { Reset(); }

// Vulkan calls this on whichever thread made the triggering call, possibly in the middle of
// instance creation. It uses nothing but its arguments, and both data and userData may be null.
VKAPI_ATTR VkBool32 VKAPI_CALL TavroVulkanValidation::Callback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                               VkDebugUtilsMessageTypeFlagsEXT types,
                                                               const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                               void* userData) {
    const char* text = data != nullptr && data->pMessage != nullptr ? data->pMessage : "unspecified validation message";
    auto* telemetry = static_cast<Tavro::RendererValidationTelemetry*>(userData);
    // Both bits are needed to count as an error. An error-severity message of the performance type
    // alone is recorded as a warning, as is a validation message of warning severity.
    const bool validationError = (types & VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT) != 0 &&
                                 (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) != 0;
    if (validationError) {
        if (telemetry != nullptr) {
            telemetry->Record(Tavro::RendererValidationSource::Vulkan,
                              Tavro::RendererValidationSeverity::Error);
        }
        std::fprintf(stderr, "TAVRO Vulkan validation error: %s\n", text);
        SPDLOG_ERROR("TAVRO Vulkan validation: {}", text);
    } else {
        if (telemetry != nullptr) {
            telemetry->Record(Tavro::RendererValidationSource::Vulkan,
                              Tavro::RendererValidationSeverity::Warning);
        }
        SPDLOG_WARN("TAVRO Vulkan validation: {}", text);
    }
    // VK_FALSE lets the Vulkan call that triggered the message carry on; VK_TRUE would ask the
    // layer to abort it.
    return VK_FALSE;
}

}  // namespace Fast
