#pragma once

#include <vulkan/vulkan_core.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace Fast {

// Opt-in read-back of the presented images ("CORVANE_VULKAN_SCANOUT_PROBE" names a CSV file): each
// frame's swap-chain image is copied into a host-visible buffer of its slot, and once the slot's fence
// has been waited for, a 1-in-64 sample of it becomes one line (samples, black samples, mean colour
// byte, FNV-1a-64 of the sampled colour bytes). When "CORVANE_VULKAN_SCANOUT_PROBE_PICTURES" names a
// folder as well, the samples of each line are also written there as a picture, "<frame>.ppm" (binary
// PPM, red, green, blue), so a check can look at what the window showed without whole read-backs.
// Without the first variable every operation does nothing. One thread only.
class VulkanScanoutProbe {
public:
    struct Slot {
        VkBuffer buffer = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        void* mapped = nullptr;
        std::uint64_t capacity = 0;
        VkExtent2D extent{0, 0};
        std::uint64_t frame = 0;
        std::uint32_t image = 0;
        bool nativePresented = false;
        bool bgra = false;  // blue first in the copy's bytes
        bool pending = false;
    };

    VulkanScanoutProbe() = default;
    VulkanScanoutProbe(const VulkanScanoutProbe&) = delete;
    VulkanScanoutProbe& operator=(const VulkanScanoutProbe&) = delete;

    // Throws std::runtime_error when the named file cannot be opened or is open already, or the named
    // picture folder is not a folder.
    void Initialize(VkPhysicalDevice physicalDevice, VkDevice device, std::uint32_t slotCount);
    // Records the copy of a swap-chain image in the present layout; the image goes back to that layout.
    // Only the four 8-bit RGBA/BGRA formats are probed. Throws when the read-back buffer cannot be made.
    void Record(VkCommandBuffer cmd, VkImage image, VkFormat format, VkExtent2D extent, std::uint32_t slot,
                std::uint32_t imageIndex, std::uint64_t frame, bool nativePresented);
    // Writes the slot's line (and picture) when a copy is pending; call after the slot's fence was waited
    // for. Throws when a picture cannot be written.
    void Consume(std::uint32_t slot);
    void Destroy(Slot& slot);
    // Writes what is pending (slot order), releases the slots and closes the file; after device idle.
    void Shutdown();

    const std::vector<Slot>& Slots() const { return slots_; }

private:
    void Allocate(Slot& slot, std::uint64_t size);
    void WritePicture(const Slot& slot, const std::vector<std::uint8_t>& rgb, std::uint32_t width,
                      std::uint32_t height) const;

    VkDevice device_ = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties memoryProperties_{};
    std::vector<Slot> slots_;
    std::ofstream output_;
    std::filesystem::path pictures_;  // empty: no pictures
};

}  // namespace Fast
