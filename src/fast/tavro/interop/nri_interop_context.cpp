/*
 * Puts an NRI device on top of a Vulkan device that the caller has already created. Initialize
 * describes that device to NRI, fetches the function tables and starts DLSS; Shutdown destroys the
 * wrappers and then the NRI device. Impl holds the shared state, and its device pointer decides
 * whether there is anything to release. GPU waits go through hooks when these are set and
 * otherwise fall back to Vulkan's own idle wait.
 */
#include "fast/tavro/interop/nri_interop_context.h"

#include <exception>
#include <utility>

#include "fast/renderer_validation_telemetry.h"
#include "fast/tavro/interop/nri_interop_state.h"

namespace Fast::Tavro {
namespace {

// These names tell NRI what the existing device has enabled; listing them does not enable them.
// Pass pipelineLibraries as true only for a device created with all three.
constexpr const char* kPipelineLibraryExtensions[] = {"VK_EXT_graphics_pipeline_library", "VK_KHR_pipeline_library",
                                                      "VK_EXT_extended_dynamic_state"};

}  // namespace

NriInteropContext::NriInteropContext() : impl_(std::make_unique<Impl>()) {}

// impl_ is still alive here, since members are destroyed after the destructor body.
NriInteropContext::~NriInteropContext() { Shutdown(); }

bool NriInteropContext::Initialize(VkInstance_T* instance, VkPhysicalDevice_T* physicalDevice, VkDevice_T* device,
                                   std::uint32_t graphicsQueueFamily, bool synchronization2, bool dynamicRendering,
                                   bool /*enableNis*/, bool /*enableFsr*/, bool surfaceCapabilities2,
                                   RendererValidationTelemetry* telemetry, bool pipelineLibraries,
                                   std::span<const char* const> surfaceExtensions) {
    // Makes a repeated call start afresh by releasing the wrappers and device of the previous one.
    Shutdown();
    Impl& state = *impl_;
    state.telemetry = telemetry;
    if (!synchronization2) {
        state.unavailableReason = "VK_KHR_synchronization2 is unavailable";
        return false;
    }
    try {
        state.vkDevice = device;
        // Describes one graphics queue in the given family, so NRI learns of no other queue.
        const nri::QueueFamilyVKDesc family{1, nri::QueueType::GRAPHICS, graphicsQueueFamily};
        std::vector<const char*> deviceExtensions{"VK_KHR_swapchain", "VK_KHR_synchronization2"};
        if (dynamicRendering) deviceExtensions.push_back("VK_KHR_dynamic_rendering");
        if (pipelineLibraries) {
            deviceExtensions.insert(deviceExtensions.end(), std::begin(kPipelineLibraryExtensions),
                                    std::end(kPipelineLibraryExtensions));
        }
        std::vector<const char*> instanceExtensions(surfaceExtensions.begin(), surfaceExtensions.end());
        // This extension depends on the surface extension, so it is left out when no surface
        // extensions are passed.
        if (surfaceCapabilities2 && !instanceExtensions.empty()) {
            instanceExtensions.push_back("VK_KHR_get_surface_capabilities2");
        }

        nri::DeviceCreationVKDesc desc;
        if (telemetry != nullptr) {
            // NRI keeps the address of state as the callback argument, so Impl has to stay in
            // place for as long as the device exists.
            desc.callbackInterface = {&NriValidationMessage, &state};
            telemetry->SetEnabled(RendererValidationSource::Nri, true);
        }
        // The description points into these local vectors and family. Do not add to a vector after
        // its data pointer is taken, as growth would leave that pointer dangling.
        desc.vkExtensions.instanceExtensions = instanceExtensions.data();
        desc.vkExtensions.instanceExtensionNum = static_cast<std::uint32_t>(instanceExtensions.size());
        desc.vkExtensions.deviceExtensions = deviceExtensions.data();
        desc.vkExtensions.deviceExtensionNum = static_cast<std::uint32_t>(deviceExtensions.size());
        desc.vkInstance = instance;
        desc.vkPhysicalDevice = physicalDevice;
        desc.vkDevice = device;
        desc.queueFamilies = &family;
        desc.queueFamilyNum = 1;
        desc.minorVersion = 2;
        // The pointer is reset on failure because Shutdown treats a non-null device as something
        // to destroy.
        if (nri::nriCreateDeviceFromVKDevice(desc, state.device) != nri::Result::SUCCESS || state.device == nullptr) {
            state.device = nullptr;
            state.unavailableReason = "nriCreateDeviceFromVKDevice failed";
            return false;
        }
        state.dynamicRendering = dynamicRendering;
        // The size passed with each table lets NRI detect a struct that differs from its own.
        if (nri::nriGetInterface(state.device, "CoreInterface", sizeof(state.core), &state.core) !=
                nri::Result::SUCCESS ||
            nri::nriGetInterface(state.device, "WrapperVKInterface", sizeof(state.wrapper), &state.wrapper) !=
                nri::Result::SUCCESS) {
            state.unavailableReason = "NRI Vulkan wrapper interfaces are unavailable";
            Shutdown();
            return false;
        }
        // The layer offers no upscaler interface, so neither provider can ever be supported.
        state.nisReason = "NRI was built without a Vulkan NIS provider";
        state.fsrReason = "NRI was built without a Vulkan FSR provider";
        state.InitializeDlss(instance, physicalDevice);
        // Drops the reason left by an earlier failed attempt.
        state.unavailableReason.clear();
        return true;
    } catch (const std::exception& error) {
        // Releases whatever was built before the exception, then records the message.
        Shutdown();
        state.unavailableReason = error.what();
        return false;
    }
}

void NriInteropContext::Shutdown() {
    Impl& state = *impl_;
    // Makes repeated calls harmless, including the one from the destructor after an explicit
    // shutdown.
    if (state.device == nullptr) return;
    state.ShutdownUpscalers();
    for (auto& [image, record] : state.textures) {
        // Views go before the texture they refer to, and every wrapper goes before the device,
        // because destroying them needs the core table.
        state.DestroyViews(record);
        state.core.DestroyTexture(record.texture);
    }
    for (auto& [slot, commandBuffer] : state.frameCommandBuffers) state.core.DestroyCommandBuffer(commandBuffer);
    for (auto& [buffer, wrapper] : state.buffers) state.core.DestroyBuffer(wrapper);
    state.textures.clear();
    state.frameCommandBuffers.clear();
    state.buffers.clear();
    // Forgotten without being destroyed, as the lender owns it.
    state.lentPipelineCache = nullptr;
    nri::nriDestroyDevice(state.device);
    state.device = nullptr;
    state.core = {};
    state.wrapper = {};
}

bool NriInteropContext::Available() const { return impl_->Ready(); }

const std::string& NriInteropContext::UnavailableReason() const { return impl_->unavailableReason; }

// Shutdown leaves the dynamicRendering flag as it was, so availability is tested as well.
bool NriInteropContext::DynamicRenderingAvailable() const { return Available() && impl_->dynamicRendering; }

void NriInteropContext::SetRecordedWorkBoundary(std::function<bool()> boundary) {
    // An empty function restores the fallback to a device idle wait.
    impl_->recordedWorkBoundary = std::move(boundary);
}

bool NriInteropContext::CompleteRecordedWork() { return impl_->DrainGpu(); }

void NriInteropContext::SetDeviceIdleWait(std::function<bool()> wait) { impl_->deviceIdleWait = std::move(wait); }

bool NriInteropContext::WaitForDeviceIdle() { return impl_->WaitForDeviceIdle(); }

// Prefers the boundary hook and waits for the whole device only when none is set.
bool NriInteropContext::Impl::DrainGpu() { return recordedWorkBoundary ? recordedWorkBoundary() : WaitForDeviceIdle(); }

bool NriInteropContext::Impl::WaitForDeviceIdle() {
    // The hook replaces the Vulkan call entirely, and its result is returned as is.
    if (deviceIdleWait) return deviceIdleWait();
    // No renderer drives this context, so no present worker shares the device.
    if (vkDevice == VK_NULL_HANDLE) return true;
    // Any result other than success, such as a lost device, is reported as false.
    return vkDeviceWaitIdle(vkDevice) == VK_SUCCESS;
}

// Returns null for a slot without a wrapped command buffer, which the recording functions turn
// into false.
nri::CommandBuffer* NriInteropContext::Impl::FrameCommandBuffer(std::uint32_t frameSlot) const {
    const auto found = frameCommandBuffers.find(frameSlot);
    return found != frameCommandBuffers.end() ? found->second : nullptr;
}

}  // namespace Fast::Tavro
