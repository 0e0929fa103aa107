/*
 * Keeps compiled pipeline data from one run to the next, so later starts can hand it back to the
 * driver. Two caches, the plain Vulkan one and the NRI bridge's, share one file format but differ
 * in file name and size limit. At creation a file is read and checked against the current adapter
 * and driver; a refused file just means an empty cache. At storing, the bytes are fetched back,
 * framed with a header and checksum, and written atomically. Storing reads from the live device
 * and bridge, so it has to run before they are torn down.
 */
#include "fast/backends/vulkan/shaders/gfx_vulkan_pipeline_cache.h"

#include <cstring>
#include <exception>
#include <fstream>
#include <system_error>
#include <utility>

#include <spdlog/spdlog.h>

#include <cstdio>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device.h"
#include "fast/backends/vulkan_pica/environment_switch.h"
#include "fast/cache_file_writer.h"
#include "platform/standard_error_echo.h"
#include "fast/backends/vulkan/copies/gfx_vulkan_gpu_texture_copy_tables.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_shader_stores.h"
#include "fast/backends/vulkan/device/gfx_vulkan_adapter_facts.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_pica_pipeline_tables.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_pica_pipeline_steps.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"

namespace Fast::Renderer3ds {

namespace {

constexpr char kMagic[4] = {'P', 'V', 'V', 'T'};
// Loading demands an exact match, so raising this makes existing files count as absent until the
// next store replaces them. Raise it whenever the header layout or the checksum changes.
constexpr std::uint32_t kFormatVersion = 2;
constexpr std::uint64_t kOffsetBasis = 0x14650FB0739D0383ull;
// The 64-bit FNV prime. Changing it or the basis changes the checksums, so files already on disk
// would stop loading.
constexpr std::uint64_t kPrime = 0x100000001B3ull;

// Writes the lowest byte first whatever the host's byte order, so the file layout does not depend
// on the machine: 0x01020304 becomes 04 03 02 01.
void PutU32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutU64(std::uint8_t* out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Inverse of PutU32: starts at the last byte and shifts upwards, so 02 01 00 00 goes 0, 0, 1, then
// 0x0102.
std::uint32_t GetU32(const std::uint8_t* in) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | in[i];
    return value;
}

std::uint64_t GetU64(const std::uint8_t* in) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | in[i];
    return value;
}

}  // namespace

// Leaves headerVersion at its default of 1. Loading and storing both build their header here, so
// the same adapter and driver compare equal on the next run.
VulkanPipelineCacheHeader MakePipelineCacheHeader(const VkPhysicalDeviceProperties& properties) {
    VulkanPipelineCacheHeader header;
    header.vendorId = properties.vendorID;
    header.deviceId = properties.deviceID;
    header.driverVersion = properties.driverVersion;
    std::memcpy(header.pipelineCacheUuid.data(), properties.pipelineCacheUUID, VK_UUID_SIZE);
    return header;
}

// Each byte is mixed in before the multiply, so the order of bytes matters as well as their
// values. The product is meant to wrap modulo 2^64, and an empty payload yields the basis itself.
std::uint64_t PipelineCacheChecksum(std::span<const std::uint8_t> payload) {
    std::uint64_t hash = kOffsetBasis;
    for (const std::uint8_t byte : payload) {
        hash ^= byte;
        hash *= kPrime;
    }
    return hash;
}

// Checks run from cheap to costly: file size, then header, then the payload and its checksum. A
// file from another driver is thus turned away before a large buffer is allocated.
bool LoadPipelineCacheData(const std::filesystem::path& path, const VulkanPipelineCacheHeader& expected,
                           std::vector<std::uint8_t>& payload, std::uint64_t limit) {
    payload.clear();
    if (path.empty()) return false;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // The minimum is 57 bytes, the header plus one payload byte. It is tested before the
    // subtraction, which is unsigned and would wrap to a huge number for a shorter file. The error
    // code comes first because the size means nothing once the query has failed.
    if (error || size < kPipelineCacheFileHeaderSize + 1 || size - kPipelineCacheFileHeaderSize > limit) return false;

    std::ifstream file(path, std::ios::binary);
    std::uint8_t header[kPipelineCacheFileHeaderSize];
    if (!file.read(reinterpret_cast<char*>(header), sizeof(header))) return false;
    VulkanPipelineCacheHeader stored;
    // Offsets must mirror StorePipelineCacheData: magic at 0, format at 4, the four header numbers
    // at 8 to 23, the 16-byte UUID at 24, payload length at 40 and checksum at 48, which ends at
    // 56.
    stored.headerVersion = GetU32(header + 8);
    stored.vendorId = GetU32(header + 12);
    stored.deviceId = GetU32(header + 16);
    stored.driverVersion = GetU32(header + 20);
    std::memcpy(stored.pipelineCacheUuid.data(), header + 24, VK_UUID_SIZE);
    if (std::memcmp(header, kMagic, sizeof(kMagic)) != 0 || GetU32(header + 4) != kFormatVersion ||
        !(stored == expected)) {
        return false;
    }
    const std::uint64_t payloadSize = GetU64(header + 40);
    // The stored length must equal what the file holds after the header. As that remainder is
    // already within the limit, the allocation below is bounded too.
    if (payloadSize != size - kPipelineCacheFileHeaderSize) return false;

    std::vector<std::uint8_t> bytes(payloadSize);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) return false;
    // Catches a file that grew after its size was taken: the bytes read would fit the header, yet
    // more would follow.
    if (file.peek() != std::ifstream::traits_type::eof()) return false;
    if (PipelineCacheChecksum(bytes) != GetU64(header + 48)) return false;
    // The caller's vector is filled only after the last check, which is why every earlier return
    // leaves it empty.
    payload = std::move(bytes);
    return true;
}

// The try block turns exceptions, such as a failed allocation or file system error, into a false
// result. The error pointer may be null, in which case the reason is dropped.
bool StorePipelineCacheData(const std::filesystem::path& path, const VulkanPipelineCacheHeader& header,
                            std::span<const std::uint8_t> payload, std::string* error, std::uint64_t limit) {
    try {
        // Same bounds as loading, so a file that the loader would refuse for its size is not
        // written.
        if (path.empty() || payload.empty() || payload.size() > limit) {
            if (error != nullptr) *error = "invalid pipeline cache path or size";
            return false;
        }
        std::uint8_t bytes[kPipelineCacheFileHeaderSize];
        std::memcpy(bytes, kMagic, sizeof(kMagic));
        PutU32(bytes + 4, kFormatVersion);
        PutU32(bytes + 8, header.headerVersion);
        PutU32(bytes + 12, header.vendorId);
        PutU32(bytes + 16, header.deviceId);
        PutU32(bytes + 20, header.driverVersion);
        std::memcpy(bytes + 24, header.pipelineCacheUuid.data(), VK_UUID_SIZE);
        PutU64(bytes + 40, payload.size());
        // Covers the payload alone; the header fields are checked on load by direct comparison
        // instead.
        PutU64(bytes + 48, PipelineCacheChecksum(payload));
        return Renderer::WriteCacheFileAtomically(path, bytes, payload, error);
    } catch (const std::exception& exception) {
        if (error != nullptr) *error = exception.what();
        return false;
    }
}

}  // namespace Fast::Renderer3ds

namespace Fast {

namespace {

using ULL = unsigned long long;

}  // namespace

// With no cache directory the result is an empty path, which loading treats as no cache and
// storing reports as an error. The flag picks the file name, keeping the two caches from
// overwriting each other.
std::filesystem::path GfxRenderingAPIVulkan::VulkanPipelineCachePath(bool nri) {
    const std::filesystem::path directory = VulkanShaderCacheDirectory();
    if (directory.empty()) return {};
    return directory / (nri ? Renderer3ds::kNriPipelineCacheFilename : Renderer3ds::kVulkanPipelineCacheFilename);
}

// Fills mPipelineCache, seeded from disk if a matching file exists. The load result is ignored on
// purpose: a refused file leaves the payload empty, and that alone selects an empty cache.
void GfxRenderingAPIVulkan::CreatePipelineCache() {
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(mCore->mPhysicalDevice, &properties);
    std::vector<std::uint8_t> payload;
    Renderer3ds::LoadPipelineCacheData(VulkanPipelineCachePath(false), Renderer3ds::MakePipelineCacheHeader(properties),
                                       payload, Renderer3ds::kVulkanPipelineCacheLimit);

    VkPipelineCacheCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO;
    info.initialDataSize = payload.size();
    info.pInitialData = payload.empty() ? nullptr : payload.data();
    VkResult result = vkCreatePipelineCache(mCore->mDevice, &info, nullptr, &mCore->mPipelineCache);
    // Retries without data only if data was given, since repeating an identical empty request
    // would gain nothing. Clearing the payload also makes the log below say "new".
    if (result != VK_SUCCESS && !payload.empty()) {
        SPDLOG_WARN("TAVRO Vulkan rejected the persisted pipeline cache (VkResult {}); rebuilding it",
                    static_cast<int>(result));
        payload.clear();
        info.initialDataSize = 0;
        info.pInitialData = nullptr;
        result = vkCreatePipelineCache(mCore->mDevice, &info, nullptr, &mCore->mPipelineCache);
    }
    CheckVk(result, "vkCreatePipelineCache");
    // A non-empty payload means the driver took the bytes without an error. Vulkan may still start
    // the cache empty if it finds the data incompatible.
    if (payload.empty()) {
        SPDLOG_INFO("TAVRO Vulkan pipeline cache: {}{}", "new", "");
    } else {
        SPDLOG_INFO("TAVRO Vulkan pipeline cache: {}{}", "loaded ", "(" + std::to_string(payload.size()) + " bytes)");
    }
}

// A bridge that does not start leaves every draw on the plain Vulkan pipelines; nothing is built here.
void VulkanPicaPipelineTables::StartBridge(Tavro::NriInteropContext& interop, VkPhysicalDevice physicalDevice,
                                           bool librariesExplicit, bool librariesEnabled) {
    // Tested before Initialize, so the environment switch keeps the bridge from being set up at
    // all.
    if (Renderer3ds::DisabledByEnvironment("TAVRO_GRAPHICS_NRI_PICA_PIPELINES")) {
        SPDLOG_INFO("TAVRO Vulkan NRI PICA pipeline bridge unavailable: {}", "disabled by environment");
        return;
    }
    if (!mNriPicaPipelineBridge.Initialize(interop, librariesExplicit, librariesEnabled)) {
        SPDLOG_INFO("TAVRO Vulkan NRI PICA pipeline bridge unavailable: {}",
                    mNriPicaPipelineBridge.UnavailableReason());
        return;
    }
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    std::vector<std::uint8_t> payload;
    Renderer3ds::LoadPipelineCacheData(GfxRenderingAPIVulkan::VulkanPipelineCachePath(true),
                                       Renderer3ds::MakePipelineCacheHeader(properties), payload,
                                       Renderer3ds::kNriPipelineCacheLimit);
    // Called even with an empty payload, when no file was usable. The result is only logged, so a
    // failure here does not undo the bridge's start.
    const bool initialized = mNriPicaPipelineBridge.InitializePipelineCache(payload);
    SPDLOG_INFO("NRI PICA pipeline cache: initialized={}, accepted {} bytes", initialized,
                mNriPicaPipelineBridge.PipelineStatistics().initial_cache_bytes);
}

// Writes the bridge's cache under its own name and limit. If the bridge returns no bytes, the file
// on disk is left as it is.
void VulkanPicaPipelineTables::StoreBridgeCache(VkPhysicalDevice physicalDevice) {
    const std::vector<std::uint8_t> payload = mNriPicaPipelineBridge.GetPipelineCacheData();
    if (payload.empty()) return;
    std::string error;
    std::filesystem::path path;
    // Finding the path can throw. The text is kept in error, which skips both the size branch and
    // the write and ends in the failure report below.
    try {
        path = GfxRenderingAPIVulkan::VulkanPipelineCachePath(true);
    } catch (const std::exception& exception) {
        error = exception.what();
    }
    // The loader would refuse a file this large, so the old one is removed and the next start
    // begins empty. The limit is inclusive: 536870912 bytes are stored, one more is dropped. A
    // failed removal is ignored.
    if (error.empty() && payload.size() > Renderer3ds::kNriPipelineCacheLimit) {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove(path, ignored);
        std::fprintf(stderr, "CORVANE_NRI_PIPELINE_CACHE_STORE result=dropped bytes=%zu limit=%llu\n", payload.size(),
                     ULL(Renderer3ds::kNriPipelineCacheLimit));
        SPDLOG_WARN("NRI PICA pipeline cache: {} bytes over the limit, dropped", payload.size());
        return;
    }
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    // Testing error first keeps the path failure's text from being replaced by the complaint about
    // an empty path.
    if (error.empty() && Renderer3ds::StorePipelineCacheData(path, Renderer3ds::MakePipelineCacheHeader(properties),
                                                             payload, &error, Renderer3ds::kNriPipelineCacheLimit)) {
        std::fprintf(stderr, "CORVANE_NRI_PIPELINE_CACHE_STORE result=stored bytes=%zu\n", payload.size());
        SPDLOG_INFO("NRI PICA pipeline cache: stored {} bytes", payload.size());
    } else {
        std::fprintf(stderr, "CORVANE_NRI_PIPELINE_CACHE_STORE result=failed bytes=%zu error=%s\n", payload.size(),
                     error.c_str());
        const std::string line = "NRI PICA pipeline cache: " + error;
        tavro_platform::EchoToStandardError(line);
        SPDLOG_WARN("{}", line);
    }
}

// Reports the run's counters, then stores the bridge's cache and finally the plain Vulkan one. The
// counters come first because the later steps can return early.
void GfxRenderingAPIVulkan::StorePipelineCache() {
    // One snapshot feeds both the diagnostics and the printed line, so the two agree. The flush
    // follows the set so that these numbers are in place when it runs.
    const Renderer3ds::NriPicaPipelineStatistics statistics =
        mPicaPipelines->mNriPicaPipelineBridge.PipelineStatistics();
    mDiagnostics->SetNriPipelineStatistics(statistics.initial_cache_bytes, statistics.creation_attempts,
                                           statistics.created, statistics.creation_nanoseconds);
    mDiagnostics->Flush();

    // The casts match %llu on platforms where a 64-bit integer is a different type from unsigned
    // long long.
    std::fprintf(stderr,
                 "CORVANE_NRI_PIPELINE_CACHE {\"created\":%llu,\"creation_attempts\":%llu,\"creation_failures\":%llu,"
                 "\"creation_nanoseconds\":%llu,\"initial_cache_bytes\":%llu,\"library_fallbacks\":%llu,"
                 "\"owned_reuses\":%llu}\n",
                 ULL(statistics.created), ULL(statistics.creation_attempts), ULL(statistics.creation_failures),
                 ULL(statistics.creation_nanoseconds), ULL(statistics.initial_cache_bytes),
                 ULL(statistics.library_fallbacks), ULL(statistics.owned_reuses));
    std::fprintf(stderr, "CORVANE_PICA_VULKAN_PIPELINES created=%llu\n",
                 ULL(mShaderStores->mNativePicaPipelinesCreated));
    std::fprintf(stderr, "CORVANE_PICA_VULKAN_SHADER_PAIRS created=%llu\n",
                 ULL(mShaderStores->mNativePicaShaderPairsCreated));
    const PicaCopyCounters& c = mGpuCopies->mPicaCopyCounters;
    // Printed only if something was resolved. These two times are held in seconds, so 0.0125
    // prints as 12.500 ms, while the raw copy times further down are already in milliseconds.
    if (c.gpuCopyResolutions != 0) {
        std::fprintf(stderr,
                     "CORVANE_GPU_COPY_SAMPLER resolutions=%llu producer=%llu gpu_bound=%llu gpu_bytes=%llu "
                     "gpu_pixels=%llu native_pixels=%llu regions=%llu producer_restores=%llu fallback_unknown=%llu "
                     "fallback_uncaptured=%llu fallback_layout=%llu fallback_mips=%llu resolve_ms=%.3f bind_ms=%.3f\n",
                     ULL(c.gpuCopyResolutions), ULL(c.gpuCopyProducer), ULL(c.gpuCopyBound), ULL(c.gpuCopyBytes),
                     ULL(c.gpuCopyPixels), ULL(c.gpuCopyNativePixels), ULL(c.gpuCopyRegions),
                     ULL(c.gpuCopyProducerRestores), ULL(c.gpuCopyFallbackUnknown), ULL(c.gpuCopyFallbackUncaptured),
                     ULL(c.gpuCopyFallbackLayout), ULL(c.gpuCopyFallbackMips), c.gpuCopyResolveSeconds * 1000.0,
                     c.gpuCopyBindSeconds * 1000.0);
    }
    if (c.rawEncodeComparedBytes != 0) {
        std::fprintf(stderr, "CORVANE_RAW_COPY_ENCODE_DIFF bytes=%llu mismatches=%llu\n", ULL(c.rawEncodeComparedBytes),
                     ULL(c.rawEncodeMismatches));
    }
    // Printed even when all counts are zero. The total is not a counter of its own but the sum of
    // the five times before it, so a new phase must be added there too.
    std::fprintf(stderr,
                 "CORVANE_RAW_COPY copies=%llu spans=%llu invalidated_textures=%llu readback_bytes=%llu "
                 "writeback_bytes=%llu readback_ms=%.3f encode_ms=%.3f invalidate_ms=%.3f span_ms=%.3f "
                 "commit_ms=%.3f total_ms=%.3f\n",
                 ULL(c.rawCopies), ULL(c.rawSpans), ULL(c.rawInvalidatedTextures), ULL(c.rawReadbackBytes),
                 ULL(c.rawWritebackBytes), c.rawReadbackMs, c.rawEncodeMs, c.rawInvalidateMs, c.rawSpanMs,
                 c.rawCommitMs, c.rawReadbackMs + c.rawEncodeMs + c.rawInvalidateMs + c.rawSpanMs + c.rawCommitMs);
    std::fprintf(stderr,
                 "CORVANE_DEFERRED_COPY deferred=%llu materializations=%llu prefix_waits=%llu peak_producers=%llu\n",
                 ULL(c.deferredCopies), ULL(c.deferredMaterializations), ULL(c.deferredPrefixWaits),
                 ULL(c.deferredPeakProducers));

    // Placed before the handle check so that the bridge's cache is stored even if no plain Vulkan
    // cache exists.
    mPicaPipelines->StoreBridgeCache(mCore->mPhysicalDevice);

    if (mCore->mPipelineCache == VK_NULL_HANDLE) return;
    std::size_t size = 0;
    // Passing no buffer asks only for the size; the second call below fetches the data.
    VkResult result = vkGetPipelineCacheData(mCore->mDevice, mCore->mPipelineCache, &size, nullptr);
    // The limit is applied before allocating. Unlike the bridge's store, an oversized cache here
    // leaves the existing file in place.
    if (result != VK_SUCCESS || size == 0 || size > Renderer3ds::kVulkanPipelineCacheLimit) {
        SPDLOG_WARN("TAVRO Vulkan could not size the pipeline cache (VkResult {}, {} bytes)", static_cast<int>(result),
                    size);
        return;
    }
    std::vector<std::uint8_t> payload(size);
    // Goes in as the buffer's capacity and comes back as the bytes written. If the cache grew
    // since the first call, Vulkan returns VK_INCOMPLETE, which is not VK_SUCCESS, so the partial
    // data is not stored.
    std::size_t fetched = size;
    result = vkGetPipelineCacheData(mCore->mDevice, mCore->mPipelineCache, &fetched, payload.data());
    if (result != VK_SUCCESS || fetched == 0 || fetched > size) {
        SPDLOG_WARN("TAVRO Vulkan could not read the pipeline cache (VkResult {}, {} bytes)", static_cast<int>(result),
                    fetched);
        return;
    }
    // The driver may write less than it announced. With 1000 bytes sized and 900 fetched, this
    // keeps the 100 trailing zeros out of the file and its checksum.
    payload.resize(fetched);
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(mCore->mPhysicalDevice, &properties);
    std::string error;
    std::filesystem::path path;
    try {
        path = VulkanPipelineCachePath(false);
    } catch (const std::exception& exception) {
        error = exception.what();
    }
    if (error.empty() && Renderer3ds::StorePipelineCacheData(path, Renderer3ds::MakePipelineCacheHeader(properties),
                                                             payload, &error, Renderer3ds::kVulkanPipelineCacheLimit)) {
        SPDLOG_INFO("TAVRO Vulkan pipeline cache: stored {} bytes", payload.size());
    } else {
        const std::string line = "TAVRO Vulkan pipeline cache: " + error;
        tavro_platform::EchoToStandardError(line);
        SPDLOG_WARN("{}", line);
    }
}

}  // namespace Fast
