#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace Fast::Renderer3ds {

inline constexpr const char* kVulkanPipelineCacheFilename = "pipeline_cache.bin";
inline constexpr const char* kNriPipelineCacheFilename = "nri_pipeline_cache.bin";
inline constexpr std::uint64_t kVulkanPipelineCacheLimit = 64ull * 1024 * 1024;
inline constexpr std::uint64_t kNriPipelineCacheLimit = 512ull * 1024 * 1024;
// "PVVT", format 2: the 56-byte header, then the payload.
inline constexpr std::size_t kPipelineCacheFileHeaderSize = 56;

// What ties a cache file to one adapter and driver.
struct VulkanPipelineCacheHeader {
    std::uint32_t headerVersion = 1;
    std::uint32_t vendorId = 0;
    std::uint32_t deviceId = 0;
    std::uint32_t driverVersion = 0;
    std::array<std::uint8_t, VK_UUID_SIZE> pipelineCacheUuid{};

    friend bool operator==(const VulkanPipelineCacheHeader&, const VulkanPipelineCacheHeader&) = default;
};

VulkanPipelineCacheHeader MakePipelineCacheHeader(const VkPhysicalDeviceProperties& properties);
// FNV-1a 64 from this format's offset basis 0x14650FB0739D0383.
std::uint64_t PipelineCacheChecksum(std::span<const std::uint8_t> payload);
// True with the payload when the file at `path` is a complete cache of 1 to `limit` payload bytes for
// `expected` whose checksum matches; `payload` is emptied first and stays empty otherwise.
bool LoadPipelineCacheData(const std::filesystem::path& path, const VulkanPipelineCacheHeader& expected,
                           std::vector<std::uint8_t>& payload, std::uint64_t limit);
// Replaces the file atomically; false with the reason in `error`. Never throws.
bool StorePipelineCacheData(const std::filesystem::path& path, const VulkanPipelineCacheHeader& header,
                            std::span<const std::uint8_t> payload, std::string* error, std::uint64_t limit);

}  // namespace Fast::Renderer3ds
