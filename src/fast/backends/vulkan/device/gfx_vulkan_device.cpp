/*
 * Brings Vulkan up in four steps that build on each other: the instance, the window's surface, the
 * choice of physical device, then the logical device and its queues. Handles go to mCore and the
 * facts learnt on the way go to mAdapter, and later steps read both, so the order CreateInstance,
 * CreateSurface, PickPhysicalDevice, CreateLogicalDevice must hold. Required features that are
 * absent and failed Vulkan or SDL calls end in a std::runtime_error, while optional extensions
 * only switch off the flag that depends on them. Environment variables can steer the adapter
 * choice, the present dispatch and the pipeline library policy.
 */
#include "fast/backends/vulkan/device/gfx_vulkan_device.h"

#include <SDL_video.h>
#include <SDL_vulkan.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fast/backends/gfx_sdl2/gfx_window_backend_sdl2.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/device/gfx_vulkan_presentation_state.h"
#include "fast/backends/vulkan_pica/vulkan_adapter_selection.h"
#include "fast/backends/vulkan_pica/vulkan_queue_selection.h"
#include "fast/tavro/interop/upscaler_types.h"
#include "fast/backends/vulkan/device/tavro_vulkan_validation.h"
#include "fast/backends/vulkan/device/gfx_vulkan_adapter_facts.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_queries.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"
#include "fast/backends/vulkan/device/sdl_window_manager_info.h"

namespace Fast {

namespace {

// Compared with the driverID the device reports. A match keeps pipeline libraries off unless the
// environment forces them.
constexpr std::uint32_t kMesaIntelDriverId = 6;  // VK_DRIVER_ID_INTEL_OPEN_SOURCE_MESA
// All three must be listed before libraries count as supported, and they are enabled together. The
// names are literals, so their pointers stay valid in any extension list.
constexpr std::array kPicaPipelineLibraryExtensions = {"VK_EXT_graphics_pipeline_library", "VK_KHR_pipeline_library",
                                                       "VK_EXT_extended_dynamic_state"};

// Matches the whole name, case included; the extension's spec version is not looked at.
bool Lists(const std::vector<VkExtensionProperties>& extensions, const char* name) {
    return std::any_of(extensions.begin(), extensions.end(),
                       [name](const VkExtensionProperties& e) { return std::strcmp(e.extensionName, name) == 0; });
}

// Compares the text and not the pointers, so the same name from two sources is kept once. Only the
// pointer is stored: the caller keeps the string alive for as long as the list is used.
void AppendUnique(std::vector<const char*>& names, const char* name) {
    const bool present =
        std::any_of(names.begin(), names.end(), [name](const char* n) { return std::strcmp(n, name) == 0; });
    if (!present) names.push_back(name);
}

// Puts the separator between entries only: adding "b" to "a" gives "a; b", adding it to an empty
// reason gives "b".
void AppendReason(std::string& reason, std::string_view addition) {
    if (!reason.empty()) reason += "; ";
    reason += addition;
}

// Vulkan packs the patch in bits 0-11, the minor in bits 12-21 and the major above. 0x00402003
// splits into 1, 2 and 3, which is version 1.2.3.
std::uint32_t ApiMajor(std::uint32_t version) { return version >> 22; }
std::uint32_t ApiMinor(std::uint32_t version) { return (version >> 12) & 0x3FFu; }
std::uint32_t ApiPatch(std::uint32_t version) { return version & 0xFFFu; }

std::vector<VkExtensionProperties> InstanceExtensions() {
    std::uint32_t count = 0;
    CheckVk(vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr), "vkEnumerateInstanceExtensionProperties");
    std::vector<VkExtensionProperties> extensions(count);
    // CheckVk accepts VK_SUCCESS alone, so a list that grew since the count was taken
    // (VK_INCOMPLETE) throws instead of being silently cut short.
    CheckVk(vkEnumerateInstanceExtensionProperties(nullptr, &count, extensions.data()),
            "vkEnumerateInstanceExtensionProperties");
    // The second call rewrites count with the number of entries written. If that is fewer than
    // before, this drops the zeroed tail.
    extensions.resize(count);
    return extensions;
}

// The two labels let the caller decide how a failed count and a failed fill are named in the
// exception.
std::vector<VkExtensionProperties> DeviceExtensions(VkPhysicalDevice device, const char* countCall,
                                                    const char* fillCall) {
    std::uint32_t count = 0;
    CheckVk(vkEnumerateDeviceExtensionProperties(device, nullptr, &count, nullptr), countCall);
    std::vector<VkExtensionProperties> extensions(count);
    CheckVk(vkEnumerateDeviceExtensionProperties(device, nullptr, &count, extensions.data()), fillCall);
    extensions.resize(count);
    return extensions;
}

// An element's position is its queue family index, which callers rely on, so the list must not be
// sorted or filtered. The query returns no VkResult, hence no check.
std::vector<VkQueueFamilyProperties> QueueFamilyProperties(VkPhysicalDevice device) {
    std::uint32_t count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(device, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vkGetPhysicalDeviceQueueFamilyProperties(device, &count, families.data());
    families.resize(count);
    return families;
}

// SDL_GetError gives the latest message, so build this text right after the failing call, before
// another SDL call can replace it.
std::string SdlError(const char* call) { return std::string(call) + " failed: " + SDL_GetError(); }

}  // namespace

// Success codes other than VK_SUCCESS count as failures too: VK_INCOMPLETE throws "<call> failed
// with VkResult 5". Don't use it on calls where such a code is an expected answer.
void CheckVk(VkResult result, const char* call) {
    if (result == VK_SUCCESS) return;
    throw std::runtime_error(std::string(call) + " failed with VkResult " + std::to_string(static_cast<int>(result)));
}

// Looks the command up at run time, so a loader that lacks it gives a readable error and not a
// null call later. The caller casts the result, and the PFN type must be the one that belongs to
// the name.
PFN_vkVoidFunction RequiredInstanceCommand(VkInstance instance, const char* name) {
    const PFN_vkVoidFunction command = vkGetInstanceProcAddr(instance, name);
    if (command == nullptr) {
        throw std::runtime_error(std::string(name) +
                                 " is unavailable: the Vulkan loader predates Vulkan 1.1; update the graphics driver");
    }
    return command;
}

// Decides from its arguments alone whether pipeline libraries are wanted, whether they are used,
// and which word explains it. With no environment value, support present and a preparation mode
// that wants them, the result is enabled with "default"; the same input on driver 6 gives
// "driver_policy" and leaves them off.
PipelineLibraryPolicy ResolvePipelineLibraryPolicy(const char* environment, bool supported,
                                                   bool dynamicRenderingEnabled, std::uint32_t driverId,
                                                   bool librariesPreparation) {
    // A null pointer becomes an empty value, so an unset variable and an empty one behave alike.
    const std::string_view value = environment != nullptr ? environment : "";
    const bool disabled = value == "0";
    const bool forced = value == "1";
    // Any other text, such as "yes", acts as if the variable were unset. It shows only in the
    // text, and only when no earlier reason applies.
    const bool ignored = !value.empty() && !disabled && !forced;

    PipelineLibraryPolicy policy;
    // "1" overrides both the driver exception and the preparation mode; "0" overrides everything.
    // Support is left out here on purpose of reporting: a device without it can show requested=1
    // with enabled=0.
    policy.requested = forced || (!disabled && driverId != kMesaIntelDriverId && librariesPreparation);
    policy.enabled = supported && dynamicRenderingEnabled && policy.requested;
    policy.explicitOptIn = policy.enabled && forced;
    // The first match wins, so the order sets which reason is reported. "0" on an unsupported
    // device says "environment_disabled", while "1" on the same device says "unsupported", as
    // forcing cannot replace missing support.
    if (disabled) {
        policy.text = "environment_disabled";
    } else if (!(supported && dynamicRenderingEnabled)) {
        policy.text = "unsupported";
    } else if (forced) {
        policy.text = "explicit_opt_in";
    } else if (!librariesPreparation) {
        policy.text = "preparation_mode";
    } else if (driverId == kMesaIntelDriverId) {
        policy.text = "driver_policy";
    } else {
        policy.text = ignored ? "invalid_environment_ignored" : "default";
    }
    return policy;
}

// Collects the extension names from SDL, NGX and the surface capabilities query, then creates the
// instance. The list holds bare pointers, so the strings behind them must stay alive and unchanged
// until vkCreateInstance has read them. The native window must exist already.
void GfxRenderingAPIVulkan::CreateInstance() {
    SDL_Window* window = mWindow->GetNativeWindow();
    // SDL names the window system's surface extensions (with "VK_KHR_surface").
    unsigned int sdlCount = 0;
    // With a null array SDL only reports the number of names; the second call fills the array
    // sized from it.
    if (SDL_Vulkan_GetInstanceExtensions(window, &sdlCount, nullptr) != SDL_TRUE) {
        throw std::runtime_error(SdlError("SDL_Vulkan_GetInstanceExtensions"));
    }
    std::vector<const char*> sdlExtensions(sdlCount);
    if (SDL_Vulkan_GetInstanceExtensions(window, &sdlCount, sdlExtensions.data()) != SDL_TRUE) {
        throw std::runtime_error(SdlError("SDL_Vulkan_GetInstanceExtensions"));
    }
    // The surface extension is placed first by hand, and AppendUnique then drops SDL's own copy of
    // it.
    std::vector<const char*> extensions{VK_KHR_SURFACE_EXTENSION_NAME};
    for (const char* name : sdlExtensions) AppendUnique(extensions, name);
    // SDL's names are static strings.
    mAdapter->mSurfaceInstanceExtensions = extensions;

    const Tavro::NriNgxVulkanRequirements& ngx = Tavro::GetNriNgxVulkanRequirements();
    // Starts from the answer NGX gives about itself. From here on, this method and
    // CreateLogicalDevice can only turn availability off and add to the reason.
    mAdapter->mNgxAvailable = ngx.available;
    mAdapter->mNgxUnavailableReason = ngx.reason;
    const std::vector<VkExtensionProperties> available = InstanceExtensions();
    for (const std::string& name : ngx.instanceExtensions) {
        // A missing name is left out, because vkCreateInstance fails on an extension the loader
        // does not list. The renderer still starts; only NGX is lost.
        if (Lists(available, name.c_str())) {
            AppendUnique(extensions, name.c_str());
        } else {
            mAdapter->mNgxAvailable = false;
            AppendReason(mAdapter->mNgxUnavailableReason, "missing NGX instance extension " + name);
        }
    }
    mAdapter->mSurfaceCapabilities2 = Lists(available, VK_KHR_GET_SURFACE_CAPABILITIES_2_EXTENSION_NAME);
    if (mAdapter->mSurfaceCapabilities2) AppendUnique(extensions, VK_KHR_GET_SURFACE_CAPABILITIES_2_EXTENSION_NAME);

    // Receives the list before info takes its size and data pointer. Anything that changes
    // extensions must stay above that point, or info could keep a stale count or a dangling
    // pointer.
    mValidation->ConfigureFromEnvironment(extensions, mValidationTelemetry);

    VkApplicationInfo application{};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.pApplicationName = "Corvane";
    application.applicationVersion = VK_MAKE_API_VERSION(0, 0, 1, 0);
    application.pEngineName = "Quarrow Runtime";
    application.engineVersion = VK_MAKE_API_VERSION(0, 0, 1, 0);
    // Version 1.2 allows the VkPhysicalDeviceVulkan12Features used by CreateLogicalDevice.
    // Synchronization2, dynamic rendering and maintenance4 became core later, so they are
    // requested as KHR extensions.
    application.apiVersion = VK_API_VERSION_1_2;

    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &application;
    info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    // Comes after the other fields of info are filled and before creation, whereas Initialize
    // needs the finished instance handle.
    mValidation->ApplyTo(info);
    CheckVk(vkCreateInstance(&info, nullptr, &mCore->mInstance), "vkCreateInstance");
    mValidation->Initialize(mCore->mInstance);
}

// Needs the instance with SDL's surface extensions enabled. It must run before PickPhysicalDevice,
// since present support, formats and present modes are all asked for this surface.
void GfxRenderingAPIVulkan::CreateSurface() {
    SDL_Window* window = mWindow->GetNativeWindow();
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo reads the version from the struct and refuses one that was not stamped.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) throw std::runtime_error(SdlError("SDL_GetWindowWMInfo"));
    if (SDL_Vulkan_CreateSurface(window, mCore->mInstance, &mCore->mSurface) != SDL_TRUE) {
        // Puts the handle back to null before throwing, so that a later null test tells the truth
        // whatever the failed call left there.
        mCore->mSurface = VK_NULL_HANDLE;
        throw std::runtime_error(SdlError("SDL_Vulkan_CreateSurface"));
    }
}

// Gathers the graphics and present ability of each family and leaves the choice to
// SelectVulkanQueueFamilies. Present support is a property of device, family and surface together,
// so mSurface must be valid.
GfxRenderingAPIVulkan::QueueFamilies GfxRenderingAPIVulkan::FindQueueFamilies(VkPhysicalDevice device) const {
    const std::vector<VkQueueFamilyProperties> properties = QueueFamilyProperties(device);
    std::vector<Tavro::VulkanQueueFamilyCandidate> candidates;
    candidates.reserve(properties.size());
    for (std::uint32_t i = 0; i < properties.size(); ++i) {
        VkBool32 present = VK_FALSE;
        CheckVk(vkGetPhysicalDeviceSurfaceSupportKHR(device, i, mCore->mSurface, &present),
                "vkGetPhysicalDeviceSurfaceSupportKHR");
        candidates.push_back(
            {i, properties[i].queueCount, (properties[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0, present == VK_TRUE});
    }
    const Tavro::VulkanQueueFamilySelection selection = Tavro::SelectVulkanQueueFamilies(candidates);
    QueueFamilies families;
    families.graphicsFound = selection.graphics_family.has_value();
    // A family that was not found also yields 0, which is a real index. Read the found flag before
    // trusting the number.
    families.graphicsFamily = selection.graphics_family.value_or(0);
    families.presentFound = selection.present_family.has_value();
    families.presentFamily = selection.present_family.value_or(0);
    return families;
}

// The first label carries "(count)", so an exception tells which of the two enumeration calls
// failed.
bool GfxRenderingAPIVulkan::DeviceSupportsSwapchain(VkPhysicalDevice device) const {
    return Lists(
        DeviceExtensions(device, "vkEnumerateDeviceExtensionProperties(count)", "vkEnumerateDeviceExtensionProperties"),
        VK_KHR_SWAPCHAIN_EXTENSION_NAME);
}

// Reads capabilities, formats and present modes for mSurface. An empty list is a valid answer and
// not an error. The device must be able to present to the surface, which PickPhysicalDevice checks
// before it calls this.
GfxRenderingAPIVulkan::SwapchainSupport GfxRenderingAPIVulkan::QuerySwapchainSupport(VkPhysicalDevice device) const {
    SwapchainSupport support;
    CheckVk(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device, mCore->mSurface, &support.capabilities),
            "vkGetPhysicalDeviceSurfaceCapabilitiesKHR");
    std::uint32_t count = 0;
    CheckVk(vkGetPhysicalDeviceSurfaceFormatsKHR(device, mCore->mSurface, &count, nullptr),
            "vkGetPhysicalDeviceSurfaceFormatsKHR(count)");
    // With no formats the fill call is skipped and the list stays empty; the present modes below
    // follow the same pattern.
    if (count != 0) {
        support.formats.resize(count);
        CheckVk(vkGetPhysicalDeviceSurfaceFormatsKHR(device, mCore->mSurface, &count, support.formats.data()),
                "vkGetPhysicalDeviceSurfaceFormatsKHR");
        support.formats.resize(count);
    }
    count = 0;
    CheckVk(vkGetPhysicalDeviceSurfacePresentModesKHR(device, mCore->mSurface, &count, nullptr),
            "vkGetPhysicalDeviceSurfacePresentModesKHR(count)");
    if (count != 0) {
        support.presentModes.resize(count);
        CheckVk(vkGetPhysicalDeviceSurfacePresentModesKHR(device, mCore->mSurface, &count, support.presentModes.data()),
                "vkGetPhysicalDeviceSurfacePresentModesKHR");
        support.presentModes.resize(count);
    }
    return support;
}

// Describes every device as a candidate, lets SelectVulkanAdapter choose, and stores the chosen
// device with its queue families, limits and depth resolve mode. It needs the instance and the
// surface. CreateLogicalDevice depends on the results.
void GfxRenderingAPIVulkan::PickPhysicalDevice() {
    std::uint32_t count = 0;
    CheckVk(vkEnumeratePhysicalDevices(mCore->mInstance, &count, nullptr), "vkEnumeratePhysicalDevices");
    if (count == 0) throw std::runtime_error("no Vulkan physical device is available");
    std::vector<VkPhysicalDevice> devices(count);
    CheckVk(vkEnumeratePhysicalDevices(mCore->mInstance, &count, devices.data()), "vkEnumeratePhysicalDevices");
    devices.resize(count);

    std::vector<Tavro::VulkanAdapterCandidate> candidates;
    // Each device gets a candidate, unsuitable ones included, so both vectors share positions.
    // Skipping one here would make selection.position point at the wrong device further down.
    for (std::uint32_t i = 0; i < devices.size(); ++i) {
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(devices[i], &properties);
        const QueueFamilies families = FindQueueFamilies(devices[i]);
        Tavro::VulkanAdapterCandidate candidate;
        candidate.index = i;
        candidate.name = properties.deviceName;
        // The core device types are 0 to 4. A larger value becomes 0 (other) before it is
        // narrowed: 2, a discrete GPU, stays 2, while 1000 becomes 0 instead of wrapping to 232.
        candidate.device_type = properties.deviceType < 5 ? static_cast<std::uint8_t>(properties.deviceType) : 0;
        candidate.max_image_dimension_2d = properties.limits.maxImageDimension2D;
        candidate.graphics_queue = families.graphicsFound;
        candidate.present_queue = families.presentFound;
        candidate.swapchain_extension = DeviceSupportsSwapchain(devices[i]);
        // The surface may only be queried on a device that can present to it. Otherwise both flags
        // keep the candidate's initial values.
        if (candidate.graphics_queue && candidate.present_queue && candidate.swapchain_extension) {
            const SwapchainSupport support = QuerySwapchainSupport(devices[i]);
            candidate.surface_formats = !support.formats.empty();
            candidate.present_modes = !support.presentModes.empty();
        }
        candidate.api_major = ApiMajor(properties.apiVersion);
        candidate.api_minor = ApiMinor(properties.apiVersion);
        // Logged before the move below, which may take the name out of candidate.
        SPDLOG_INFO("TAVRO Vulkan adapter [{}]: {} (suitable={}, score={})", i, candidate.name,
                    Tavro::IsVulkanAdapterSuitable(candidate), Tavro::ScoreVulkanAdapter(candidate));
        candidates.push_back(std::move(candidate));
    }

    std::optional<std::uint32_t> requested;
    const char* override = std::getenv("TAVRO_GRAPHICS_VULKAN_ADAPTER");
    // An unset or empty variable leaves the choice automatic. Text that does not parse stops
    // start-up with the parser's message and does not fall back to another adapter.
    if (override != nullptr && override[0] != '\0') {
        const Tavro::VulkanAdapterIndex parsed = Tavro::ParseVulkanAdapterIndex(override);
        if (!parsed.valid) throw std::runtime_error(parsed.error);
        requested = parsed.index;
    }
    const Tavro::VulkanAdapterSelection selection = Tavro::SelectVulkanAdapter(candidates, requested);
    if (!selection.found) throw std::runtime_error(selection.error);

    const Tavro::VulkanAdapterCandidate& chosen = candidates[selection.position];
    mCore->mPhysicalDevice = devices[selection.position];
    mAdapter->mAdapterCount = count;
    mAdapter->mAdapterIndex = chosen.index;
    // The candidates recorded only whether the families exist, so their indices are looked up
    // again for the chosen device.
    const QueueFamilies families = FindQueueFamilies(mCore->mPhysicalDevice);
    mCore->mGraphicsQueueFamily = families.graphicsFamily;
    mCore->mPresentQueueFamily = families.presentFamily;

    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(mCore->mPhysicalDevice, &properties);
    mAdapter->mVendorId = properties.vendorID;
    mAdapter->mDeviceId = properties.deviceID;
    // Keeps the sample counts that colour and depth attachments both support, as one pass uses
    // them together. Colour 0xF (1, 2, 4, 8) and depth 0x5 (1, 4) leave 0x5.
    mAdapter->mSupportedSampleCounts =
        properties.limits.framebufferColorSampleCounts & properties.limits.framebufferDepthSampleCounts;
    // The storage alignment is at least 16 and the uniform alignment at least the storage one.
    // Vulkan's alignment limits are powers of two, so the larger is a multiple of the smaller, and
    // an offset that fits the uniform value fits both uses. Limits of 4 for storage and 64 for
    // uniform give 16 and 64.
    mAdapter->mStorageBufferAlignment = std::max<std::uint64_t>(16, properties.limits.minStorageBufferOffsetAlignment);
    mAdapter->mUniformBufferAlignment =
        std::max<std::uint64_t>(mAdapter->mStorageBufferAlignment, properties.limits.minUniformBufferOffsetAlignment);

    const auto getProperties2 = reinterpret_cast<PFN_vkGetPhysicalDeviceProperties2>(
        RequiredInstanceCommand(mCore->mInstance, "vkGetPhysicalDeviceProperties2"));
    // The driver fills this struct through the pNext chain of properties2, so both sType values
    // and the link must be set before the call.
    VkPhysicalDeviceDepthStencilResolveProperties resolve{};
    resolve.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DEPTH_STENCIL_RESOLVE_PROPERTIES;
    VkPhysicalDeviceProperties2 properties2{};
    properties2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
    properties2.pNext = &resolve;
    getProperties2(mCore->mPhysicalDevice, &properties2);
    // Prefers the minimum of the samples, then sample zero. If neither is offered, the field keeps
    // its earlier value, which VulkanAdapterFacts initialises to VK_RESOLVE_MODE_NONE.
    if ((resolve.supportedDepthResolveModes & VK_RESOLVE_MODE_MIN_BIT) != 0) {
        mAdapter->mDepthResolveMode = VK_RESOLVE_MODE_MIN_BIT;
    } else if ((resolve.supportedDepthResolveModes & VK_RESOLVE_MODE_SAMPLE_ZERO_BIT) != 0) {
        mAdapter->mDepthResolveMode = VK_RESOLVE_MODE_SAMPLE_ZERO_BIT;
    }

    SPDLOG_WARN("TAVRO Vulkan device [{}]: {} (api {}.{}.{}, vendor 0x{:04X}, driver 0x{:08X})",
                mAdapter->mAdapterIndex, properties.deviceName, ApiMajor(properties.apiVersion),
                ApiMinor(properties.apiVersion), ApiPatch(properties.apiVersion), mAdapter->mVendorId,
                properties.driverVersion);
    // Repeats the log entry as key=value text straight to stderr, where spdlog's level and sinks
    // have no influence.
    std::fprintf(stderr, "CORVANE_VULKAN_DEVICE index=%u name=\"%s\" api=%u.%u.%u vendor=0x%04X driver=0x%08X\n",
                 mAdapter->mAdapterIndex, properties.deviceName, ApiMajor(properties.apiVersion),
                 ApiMinor(properties.apiVersion), ApiPatch(properties.apiVersion), mAdapter->mVendorId,
                 properties.driverVersion);
}

// Works out the queue layout, asks the device what it supports, enables a chosen subset and
// creates the device. It reads the device and families stored by PickPhysicalDevice as well as
// mShaderPreparationMode, which must be set by then.
void GfxRenderingAPIVulkan::CreateLogicalDevice() {
    const std::vector<VkQueueFamilyProperties> families = QueueFamilyProperties(mCore->mPhysicalDevice);
    // A family index beyond the list gives a count of 0 instead of an out-of-range read.
    mAdapter->mGraphicsFamilyQueueCount =
        mCore->mGraphicsQueueFamily < families.size() ? families[mCore->mGraphicsQueueFamily].queueCount : 0;

    const char* dispatch = std::getenv("CORVANE_VULKAN_PRESENT_DISPATCH");
    const Tavro::VulkanPresentDispatchMode mode =
        Tavro::ParseVulkanPresentDispatchMode(dispatch != nullptr ? dispatch : "");
    const char* videoDriver = SDL_GetCurrentVideoDriver();
    // The topology settles how many graphics queues to create, which queue presents and whether
    // presents are dispatched, based on the families, the queue count, the requested mode and
    // SDL's video driver.
    const Tavro::VulkanQueueTopology topology = Tavro::ResolveVulkanQueueTopology(
        mCore->mGraphicsQueueFamily, mCore->mPresentQueueFamily, mAdapter->mGraphicsFamilyQueueCount, mode,
        videoDriver != nullptr ? videoDriver : "");
    mAdapter->mNriSwapchainQueueEligible = topology.nri_swapchain_allowed;
    mAdapter->mRequestedGraphicsQueueCount = topology.graphics_queues;
    mAdapter->mPresentQueueIndex = topology.present_queue_index;

    // Vulkan reads one priority for each queue requested, so these two entries cover at most two
    // queues in a family. A topology with more would need a longer array.
    const std::array<float, 2> priorities = {1.0f, 1.0f};
    std::vector<VkDeviceQueueCreateInfo> queues;
    // The set merges equal indices, since a family may appear only once in the create information.
    // Graphics 0 and present 0 give one entry; graphics 0 and present 2 give two, the second with
    // a single queue.
    for (const std::uint32_t family :
         std::set<std::uint32_t>{mCore->mGraphicsQueueFamily, mCore->mPresentQueueFamily}) {
        VkDeviceQueueCreateInfo queue{};
        queue.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
        queue.queueFamilyIndex = family;
        queue.queueCount = family == mCore->mGraphicsQueueFamily ? topology.graphics_queues : 1;
        queue.pQueuePriorities = priorities.data();
        queues.push_back(queue);
    }

    const std::vector<VkExtensionProperties> available = DeviceExtensions(
        mCore->mPhysicalDevice, "vkEnumerateDeviceExtensionProperties", "vkEnumerateDeviceExtensionProperties");

    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(mCore->mPhysicalDevice, &properties);
    const VkPhysicalDeviceLimits& limits = properties.limits;
    std::fprintf(stderr,
                 "CORVANE_VULKAN_LIMITS push_constants=%u color_attachments=%u sampled_images=%u samplers=%u "
                 "uniform_buffers=%u storage_images=%u uniform_alignment=%llu storage_alignment=%llu\n",
                 limits.maxPushConstantsSize, limits.maxColorAttachments, limits.maxPerStageDescriptorSampledImages,
                 limits.maxPerStageDescriptorSamplers, limits.maxPerStageDescriptorUniformBuffers,
                 limits.maxPerStageDescriptorStorageImages,
                 static_cast<unsigned long long>(limits.minUniformBufferOffsetAlignment),
                 static_cast<unsigned long long>(limits.minStorageBufferOffsetAlignment));

    // The query chain is built from its tail, each struct pointing at the one before it: features,
    // vulkan12, maintenance4 if listed, synchronization2, dynamicRendering, pipelineLibrary,
    // extendedDynamicState. All start zeroed, so a feature the driver does not fill in reads as
    // false.
    VkPhysicalDeviceExtendedDynamicStateFeaturesEXT extendedDynamicState{};
    extendedDynamicState.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_EXTENDED_DYNAMIC_STATE_FEATURES_EXT;
    VkPhysicalDeviceGraphicsPipelineLibraryFeaturesEXT pipelineLibrary{};
    pipelineLibrary.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_GRAPHICS_PIPELINE_LIBRARY_FEATURES_EXT;
    pipelineLibrary.pNext = &extendedDynamicState;
    VkPhysicalDeviceDynamicRenderingFeaturesKHR dynamicRendering{};
    dynamicRendering.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DYNAMIC_RENDERING_FEATURES_KHR;
    dynamicRendering.pNext = &pipelineLibrary;
    VkPhysicalDeviceSynchronization2FeaturesKHR synchronization2{};
    synchronization2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SYNCHRONIZATION_2_FEATURES_KHR;
    synchronization2.pNext = &dynamicRendering;
    // Relaxed stage interfaces: depth-only shadow casters leave the vertex outputs unread.
    const bool maintenance4Listed = Lists(available, VK_KHR_MAINTENANCE_4_EXTENSION_NAME);
    VkPhysicalDeviceMaintenance4FeaturesKHR maintenance4{};
    maintenance4.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_4_FEATURES_KHR;
    maintenance4.pNext = &synchronization2;
    VkPhysicalDeviceVulkan12Features vulkan12{};
    vulkan12.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES;
    // Maintenance4 already points at synchronization2, so choosing the head here either includes
    // or bypasses it without touching the rest of the chain.
    vulkan12.pNext = maintenance4Listed ? static_cast<void*>(&maintenance4) : static_cast<void*>(&synchronization2);
    VkPhysicalDeviceFeatures2 features{};
    features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    features.pNext = &vulkan12;
    const auto getFeatures2 = reinterpret_cast<PFN_vkGetPhysicalDeviceFeatures2>(
        RequiredInstanceCommand(mCore->mInstance, "vkGetPhysicalDeviceFeatures2"));
    getFeatures2(mCore->mPhysicalDevice, &features);

    // Listing an extension does not mean its feature is on offer, so both are required. The same
    // holds for dynamic rendering below.
    mAdapter->mSynchronization2Enabled =
        Lists(available, VK_KHR_SYNCHRONIZATION_2_EXTENSION_NAME) && synchronization2.synchronization2 == VK_TRUE;
    mAdapter->mDynamicRenderingEnabled =
        Lists(available, VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME) && dynamicRendering.dynamicRendering == VK_TRUE;
    // Besides the three extensions and their features, this asks for fragmentStoresAndAtomics,
    // which is enabled further down whenever it is reported.
    const bool librariesSupported =
        std::all_of(kPicaPipelineLibraryExtensions.begin(), kPicaPipelineLibraryExtensions.end(),
                    [&available](const char* name) { return Lists(available, name); }) &&
        pipelineLibrary.graphicsPipelineLibrary == VK_TRUE && extendedDynamicState.extendedDynamicState == VK_TRUE &&
        features.features.fragmentStoresAndAtomics == VK_TRUE;

    // The library properties only feed the capability line on stderr. The driver struct supplies
    // the driverID that the policy depends on.
    VkPhysicalDeviceGraphicsPipelineLibraryPropertiesEXT libraryProperties{};
    libraryProperties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_GRAPHICS_PIPELINE_LIBRARY_PROPERTIES_EXT;
    VkPhysicalDeviceDriverProperties driver{};
    driver.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES;
    driver.pNext = &libraryProperties;
    VkPhysicalDeviceProperties2 properties2{};
    properties2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
    properties2.pNext = &driver;
    const auto getProperties2 = reinterpret_cast<PFN_vkGetPhysicalDeviceProperties2>(
        RequiredInstanceCommand(mCore->mInstance, "vkGetPhysicalDeviceProperties2"));
    getProperties2(mCore->mPhysicalDevice, &properties2);

    // Modes other than these two leave libraries off with "preparation_mode", unless the
    // environment forces them.
    const bool librariesPreparation = mShaderPreparationMode == ShaderPreparationMode::Hybrid ||
                                      mShaderPreparationMode == ShaderPreparationMode::Uber;
    // mDynamicRenderingEnabled is an input, so it has to be settled before this call.
    const PipelineLibraryPolicy policy =
        ResolvePipelineLibraryPolicy(std::getenv("CORVANE_NRI_PIPELINE_LIBRARIES"), librariesSupported,
                                     mAdapter->mDynamicRenderingEnabled, driver.driverID, librariesPreparation);
    mAdapter->mPipelineLibrariesEnabled = policy.enabled;
    mAdapter->mPipelineLibrariesExplicit = policy.explicitOptIn;
    std::fprintf(stderr,
                 "CORVANE_NRI_GPL_CAPABILITY supported=%u requested=%u enabled=%u fast_link=%u "
                 "independent_interpolation=%u driver_id=%u policy=%s\n",
                 librariesSupported ? 1u : 0u, policy.requested ? 1u : 0u, policy.enabled ? 1u : 0u,
                 libraryProperties.graphicsPipelineLibraryFastLinking == VK_TRUE ? 1u : 0u,
                 libraryProperties.graphicsPipelineLibraryIndependentInterpolationDecoration == VK_TRUE ? 1u : 0u,
                 static_cast<unsigned>(driver.driverID), policy.text);

    // Optional names are added only after their support was established, because vkCreateDevice
    // fails as a whole on one unknown extension.
    std::vector<const char*> extensions{VK_KHR_SWAPCHAIN_EXTENSION_NAME};
    if (mAdapter->mPipelineLibrariesEnabled) {
        extensions.insert(extensions.end(), kPicaPipelineLibraryExtensions.begin(),
                          kPicaPipelineLibraryExtensions.end());
    }
    if (mAdapter->mSynchronization2Enabled) extensions.push_back(VK_KHR_SYNCHRONIZATION_2_EXTENSION_NAME);
    if (mAdapter->mDynamicRenderingEnabled) extensions.push_back(VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME);
    const bool maintenance4Enabled = maintenance4Listed && maintenance4.maintenance4 == VK_TRUE;
    if (maintenance4Enabled) extensions.push_back(VK_KHR_MAINTENANCE_4_EXTENSION_NAME);
    for (const std::string& name : Tavro::GetNriNgxVulkanRequirements().deviceExtensions) {
        // Buffer device addresses come from the Vulkan 1.2 feature, never from the extension.
        if (name == VK_EXT_BUFFER_DEVICE_ADDRESS_EXTENSION_NAME) continue;
        // NGX may name an extension that is already in the list, so duplicates are filtered here.
        // A missing one disables NGX and adds to its reason, but the device is still created.
        if (Lists(available, name.c_str())) {
            AppendUnique(extensions, name.c_str());
        } else {
            mAdapter->mNgxAvailable = false;
            AppendReason(mAdapter->mNgxUnavailableReason, "missing NGX device extension " + name);
        }
    }

    const VkPhysicalDeviceFeatures& reported = features.features;
    // Every converted PICA state may use logic operations and per-attachment blending.
    if (reported.logicOp != VK_TRUE || reported.independentBlend != VK_TRUE) {
        throw std::runtime_error("Vulkan device lacks the logicOp and independentBlend features of PICA pipelines");
    }
    // Starts with everything off, and other features are copied from the report, as asking for an
    // unsupported feature makes vkCreateDevice fail. A shader or pipeline that needs a further
    // feature needs a line here.
    VkPhysicalDeviceFeatures core{};
    core.logicOp = VK_TRUE;
    core.independentBlend = VK_TRUE;
    core.geometryShader = reported.geometryShader;
    core.multiViewport = reported.multiViewport;
    core.fragmentStoresAndAtomics = reported.fragmentStoresAndAtomics;
    core.shaderImageGatherExtended = reported.shaderImageGatherExtended;
    core.shaderStorageImageExtendedFormats = reported.shaderStorageImageExtendedFormats;
    core.shaderStorageImageWriteWithoutFormat = reported.shaderStorageImageWriteWithoutFormat;
    core.shaderInt16 = reported.shaderInt16;
    // A new struct is used because vulkan12 holds everything the driver reports and still points
    // into the query chain. Passing it on would enable far more than the features picked here.
    VkPhysicalDeviceVulkan12Features enabled12{};
    enabled12.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES;
    enabled12.shaderFloat16 = vulkan12.shaderFloat16;
    enabled12.shaderSampledImageArrayNonUniformIndexing = vulkan12.shaderSampledImageArrayNonUniformIndexing;
    enabled12.shaderStorageBufferArrayNonUniformIndexing = vulkan12.shaderStorageBufferArrayNonUniformIndexing;
    enabled12.shaderStorageImageArrayNonUniformIndexing = vulkan12.shaderStorageImageArrayNonUniformIndexing;
    enabled12.descriptorBindingSampledImageUpdateAfterBind = vulkan12.descriptorBindingSampledImageUpdateAfterBind;
    enabled12.descriptorBindingStorageImageUpdateAfterBind = vulkan12.descriptorBindingStorageImageUpdateAfterBind;
    enabled12.descriptorBindingPartiallyBound = vulkan12.descriptorBindingPartiallyBound;
    enabled12.runtimeDescriptorArray = vulkan12.runtimeDescriptorArray;
    enabled12.timelineSemaphore = vulkan12.timelineSemaphore;
    enabled12.bufferDeviceAddress = vulkan12.bufferDeviceAddress;

    // Each feature tested for these two flags is also copied into core or enabled12 above, so a
    // true flag means the feature is really enabled. Keep the two in step when one changes.
    mAdapter->mNisCapable = reported.shaderStorageImageWriteWithoutFormat == VK_TRUE &&
                            vulkan12.timelineSemaphore == VK_TRUE &&
                            vulkan12.descriptorBindingSampledImageUpdateAfterBind == VK_TRUE &&
                            vulkan12.descriptorBindingStorageImageUpdateAfterBind == VK_TRUE;
    mAdapter->mFsrCapable = reported.shaderInt16 == VK_TRUE && vulkan12.timelineSemaphore == VK_TRUE;

    // The chain, from the create information outward, ends with the Vulkan 1.2 features.
    void* chain = &enabled12;
    // Each enabled block puts itself in front of chain. The structs are declared outside their if
    // blocks because vkCreateDevice reads them through pointers later.
    VkPhysicalDeviceSynchronization2FeaturesKHR enableSynchronization2{};
    if (mAdapter->mSynchronization2Enabled) {
        enableSynchronization2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SYNCHRONIZATION_2_FEATURES_KHR;
        enableSynchronization2.synchronization2 = VK_TRUE;
        enableSynchronization2.pNext = chain;
        chain = &enableSynchronization2;
    }
    VkPhysicalDeviceDynamicRenderingFeaturesKHR enableDynamicRendering{};
    if (mAdapter->mDynamicRenderingEnabled) {
        enableDynamicRendering.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DYNAMIC_RENDERING_FEATURES_KHR;
        enableDynamicRendering.dynamicRendering = VK_TRUE;
        enableDynamicRendering.pNext = chain;
        chain = &enableDynamicRendering;
    }
    VkPhysicalDeviceMaintenance4FeaturesKHR enableMaintenance4{};
    if (maintenance4Enabled) {
        enableMaintenance4.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_4_FEATURES_KHR;
        enableMaintenance4.maintenance4 = VK_TRUE;
        enableMaintenance4.pNext = chain;
        chain = &enableMaintenance4;
    }
    // Reuses the two query structs, whose feature flags are known to be true when the policy
    // enables libraries. Their links are rewritten to lead into the new chain. With everything
    // enabled the order is pipelineLibrary, extendedDynamicState, maintenance4, dynamic rendering,
    // synchronization2, Vulkan 1.2.
    if (mAdapter->mPipelineLibrariesEnabled) {
        extendedDynamicState.pNext = chain;
        pipelineLibrary.pNext = &extendedDynamicState;
        chain = &pipelineLibrary;
    }

    VkDeviceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    info.pNext = chain;
    info.queueCreateInfoCount = static_cast<std::uint32_t>(queues.size());
    info.pQueueCreateInfos = queues.data();
    info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    // Allowed only while the chain holds no VkPhysicalDeviceFeatures2; Vulkan forbids giving the
    // core features both ways.
    info.pEnabledFeatures = &core;
    CheckVk(vkCreateDevice(mCore->mPhysicalDevice, &info, nullptr, &mCore->mDevice), "vkCreateDevice");

    vkGetDeviceQueue(mCore->mDevice, mCore->mGraphicsQueueFamily, 0, &mCore->mGraphicsQueue);
    // The index must be below the number of queues requested for this family. When presentation
    // has its own family, one queue was requested, so only index 0 is valid.
    vkGetDeviceQueue(mCore->mDevice, mCore->mPresentQueueFamily, topology.present_queue_index, &mCore->mPresentQueue);
    // If both names refer to the same queue, asynchronous presentation stays off even when the
    // topology asks for it, because access to one VkQueue must be synchronised by the application.
    mPresentation->mAsyncPresent = topology.dispatch_presents && mCore->mGraphicsQueue != mCore->mPresentQueue;
    // Comes last, once the adapter facts and the queues above are in place for the diagnostics.
    mDiagnostics->SetVulkanAdapter(AdapterDiagnostics());
}

}  // namespace Fast
