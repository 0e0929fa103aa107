#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Fast::Tavro {

// The optional DLSS module's interface, as this program passes and expects it. Vulkan handles travel
// as opaque pointers so that this header stays free of the Vulkan headers; the module owns the record
// for the life of the process.
struct DlssVulkanRequirements {
    std::uint32_t instanceExtensionCount = 0;
    const char* const* instanceExtensions = nullptr;
    std::uint32_t deviceExtensionCount = 0;
    const char* const* deviceExtensions = nullptr;
};

using DlssVoidFunction = void (*)();

struct DlssVulkanDevice {
    void* instance = nullptr;        // VkInstance
    void* physicalDevice = nullptr;  // VkPhysicalDevice
    void* device = nullptr;          // VkDevice
    DlssVoidFunction (*getInstanceProcAddr)(void* instance, const char* name) = nullptr;
    DlssVoidFunction (*getDeviceProcAddr)(void* device, const char* name) = nullptr;
};

struct DlssFeatureParameters {
    std::uint32_t outputWidth = 0;
    std::uint32_t outputHeight = 0;
    std::uint32_t qualityMode = 0;
    std::uint32_t preset = 0;
    std::uint32_t hdr = 0;
};

struct DlssImage {
    void* image = nullptr;     // VkImage
    void* view = nullptr;      // VkImageView
    std::uint32_t format = 0;  // VkFormat
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct DlssEvaluation {
    DlssImage color;
    DlssImage output;
    DlssImage depth;
    DlssImage motionVectors;
    DlssImage reactiveMask;
    std::uint32_t renderWidth = 0;
    std::uint32_t renderHeight = 0;
    float jitter[2] = {0.0f, 0.0f};
    float motionVectorScale[2] = {0.0f, 0.0f};
    std::uint32_t reset = 0;
};

inline constexpr std::uint32_t kDlssModuleInterfaceVersion = 1;
inline constexpr std::size_t kDlssErrorBufferBytes = 256;

struct DlssModuleInterface {
    std::uint32_t interfaceVersion;
    const char* versionText;      // may be null
    const char* descriptionText;  // may be null
    // Non-zero on success; on failure a message in the error buffer.
    int (*queryVulkanRequirements)(DlssVulkanRequirements* out, char* error, std::size_t errorBytes);
    // Null on failure, with a message in the error buffer.
    void* (*createContext)(const DlssVulkanDevice* device, char* error, std::size_t errorBytes);
    void (*destroyContext)(void* context);
    void* (*createFeature)(void* context, void* commandBuffer, const DlssFeatureParameters* parameters, char* error,
                           std::size_t errorBytes);
    void (*releaseFeature)(void* feature);
    int (*evaluate)(void* feature, void* commandBuffer, const DlssEvaluation* evaluation);
};
static_assert(offsetof(DlssModuleInterface, versionText) == 8, "the version text follows the version at byte 8");

// The module's export: the record for the requested interface version, or null.
using DlssModuleEntryFunction = const DlssModuleInterface* (*)(std::uint32_t requestedVersion);
inline constexpr const char* kDlssModuleEntryName = "corvane_dlss_module";

// The bound module's record, or null when DLSS is unavailable. The first call of either function loads
// the module, once per process; the outcome never changes afterwards.
const DlssModuleInterface* DlssModule();
// Why DlssModule() is null; empty when the module is bound.
const std::string& DlssModuleUnavailableReason();
// The capability text of a ready DLSS: the module's own description, "unknown" when it gives none.
std::string DlssReadyDetail(const DlssModuleInterface* module);

}  // namespace Fast::Tavro
