// Developer dumps of the adapter-produced pass inputs: copies into a host-visible staging buffer while
// the frame records, written to disk once that frame's GPU work has certainly completed.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "fast/tavro/gi/screen_space_gi_provider_impl.h"

namespace Fast::Tavro {

namespace DG = Renderer::DiffuseGi;

namespace {

// The name becomes part of the output file name, so "depth" is written as ssgi_depth.bin.
struct CapturedBuffer {
    const char* name;
    DG::PassResourceId resource;
};

// The order here is also the order of the parts in the staging buffer.
constexpr CapturedBuffer kCaptured[] = {
    {"depth", DG::PassResourceId::Depth},   {"class", DG::PassResourceId::Class},
    {"radiance", DG::PassResourceId::Radiance}, {"normal", DG::PassResourceId::Normal},
    {"motion", DG::PassResourceId::Motion}, {"shading", DG::PassResourceId::ShadingNormal},
};

// Works for any nonzero alignment, not just powers of two: 1000 at 256 gives 1255 / 256 = 4, hence
// 1024. An aligned value is unchanged.
std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

void MemoryBarrier(VkCommandBuffer commands, VkPipelineStageFlags src, VkAccessFlags srcAccess,
                   VkPipelineStageFlags dst, VkAccessFlags dstAccess) {
    // A global memory barrier covers all buffers at once, so the captured ones need not be listed.
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = srcAccess;
    barrier.dstAccessMask = dstAccess;
    vkCmdPipelineBarrier(commands, src, dst, 0, 1, &barrier, 0, nullptr, 0, nullptr);
}

// Accepts a partly built record, as each handle is checked first, and clears the handles so that a
// second call does nothing. The mapping goes before the memory it belongs to.
void ReleaseRecord(VkDevice device, ScreenSpaceGiProvider::DumpState::Record& record) {
    if (device == VK_NULL_HANDLE) return;
    if (record.mapped != nullptr) vkUnmapMemory(device, record.memory);
    if (record.buffer != VK_NULL_HANDLE) vkDestroyBuffer(device, record.buffer, nullptr);
    if (record.memory != VK_NULL_HANDLE) vkFreeMemory(device, record.memory, nullptr);
    record.mapped = nullptr;
    record.buffer = VK_NULL_HANDLE;
    record.memory = VK_NULL_HANDLE;
}

}  // namespace

// Doubles are printed with 17 significant digits and floats with 9, enough to read back the same
// value. The first three uvToRay entries form view_x and the last three view_y.
std::string FormatScreenSpaceGiDumpJson(const ScreenSpaceGiProvider::DumpState::Record& r) {
    const auto& x = r.camera.uvToRay;
    const auto& m = r.currentToPrevious.rotation;
    const auto& t = r.currentToPrevious.translation;
    char text[2048];
    const int n = std::snprintf(
        text, sizeof text,
        "{\n"
        "  \"frame\": %llu,\n"
        "  \"guide\": [%u, %u],\n"
        "  \"buffer\": [%u, %u],\n"
        "  \"work_factor\": %u,\n"
        "  \"work_phase\": %u,\n"
        "  \"encoding\": %d,\n"
        "  \"near\": %.9g,\n"
        "  \"far\": %.9g,\n"
        "  \"view_x\": [%.17g, %.17g, %.17g],\n"
        "  \"view_y\": [%.17g, %.17g, %.17g],\n"
        "  \"jitter_uv\": [%.9g, %.9g],\n"
        "  \"camera_cut\": %d,\n"
        "  \"current_to_previous_r\": [%.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g],\n"
        "  \"current_to_previous_t\": [%.17g, %.17g, %.17g]\n"
        "}\n",
        static_cast<unsigned long long>(r.frame), r.guideWidth, r.guideHeight, r.extent.bufferWidth,
        r.extent.bufferHeight, r.extent.workScale, r.extent.workPhase, static_cast<int>(r.camera.encoding),
        r.camera.near, r.camera.far, x[0], x[1], x[2], x[3], x[4], x[5], static_cast<double>(r.jitterUv[0]),
        static_cast<double>(r.jitterUv[1]), static_cast<int>(r.cameraCut), m[0], m[1], m[2], m[3], m[4], m[5], m[6],
        m[7], m[8], t[0], t[1], t[2]);
    if (n < 0) return {};
    // snprintf returns the length the full text would have had, so it is capped at the 2047
    // characters the array can hold.
    return std::string(text, static_cast<std::size_t>(n) < sizeof text ? static_cast<std::size_t>(n) : sizeof text - 1);
}

// Needs a non-null dump_, which it dereferences unchecked. It only records copy commands: the
// staging memory holds nothing useful until the GPU has run them, which is why the record is
// queued for FinishDump.
void ScreenSpaceGiProvider::RecordDump(VkCommandBuffer_T* commandBuffer, const Instance& instance,
                                       const ScreenSpaceGiFrame& frame, const DG::PassFrame& passFrame) {
    DumpState& dump = *dump_;
    // Counted before anything can fail, so an abandoned attempt still counts as started.
    ++dump.started;

    DumpState::Record record;
    std::uint64_t total = 0;
    for (const CapturedBuffer& captured : kCaptured) {
        const DG::PassBufferRef ref = instance.pass.Buffer(captured.resource);
        // A resource the pass does not have gets no part, and so no file.
        if (ref.bytes == 0 || ref.buffer == VK_NULL_HANDLE) continue;
        record.parts.push_back({captured.name, captured.resource, total, ref.bytes});
        // Each part starts on a 256-byte boundary. Sizes of 1000 and 500 get offsets 0 and 1024,
        // and a total of 1536.
        total = AlignUp(total + ref.bytes, 256);
    }
    // Vulkan does not allow a buffer of size zero.
    if (total == 0) return;

    VkBufferCreateInfo bufferInfo{};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = total;
    bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    bufferInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (vkCreateBuffer(device_, &bufferInfo, nullptr, &record.buffer) != VK_SUCCESS) return;

    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(device_, record.buffer, &requirements);
    VkPhysicalDeviceMemoryProperties properties{};
    vkGetPhysicalDeviceMemoryProperties(physicalDevice_, &properties);
    // Coherent memory lets FinishDump read the mapping without invalidating it first.
    constexpr VkMemoryPropertyFlags kWanted = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    // The count itself serves as "not found", since valid indices lie below it.
    std::uint32_t type = properties.memoryTypeCount;
    for (std::uint32_t i = 0; i < properties.memoryTypeCount; ++i) {
        // Bit i of memoryTypeBits says whether the buffer may live in memory type i.
        if ((requirements.memoryTypeBits & (1u << i)) != 0 &&
            (properties.memoryTypes[i].propertyFlags & kWanted) == kWanted) {
            type = i;
            break;
        }
    }
    bool ok = type < properties.memoryTypeCount;
    if (ok) {
        VkMemoryAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocate.allocationSize = requirements.size;
        allocate.memoryTypeIndex = type;
        ok = vkAllocateMemory(device_, &allocate, nullptr, &record.memory) == VK_SUCCESS;
        // Keeps ReleaseRecord from freeing memory that was never allocated.
        if (!ok) record.memory = VK_NULL_HANDLE;
    }
    // Each step runs only if the previous one succeeded, so a single check below handles every
    // failure.
    ok = ok && vkBindBufferMemory(device_, record.buffer, record.memory, 0) == VK_SUCCESS;
    ok = ok && vkMapMemory(device_, record.memory, 0, VK_WHOLE_SIZE, 0, &record.mapped) == VK_SUCCESS;
    if (!ok) {
        std::fprintf(stderr, "CORVANE_SCREEN_SPACE_GI dump failed: host memory\n");
        // Mapping did not succeed on this path, so the pointer is cleared to stop ReleaseRecord
        // from unmapping.
        record.mapped = nullptr;
        ReleaseRecord(device_, record);
        return;
    }

    // Makes earlier compute shader writes visible to the copies, which would otherwise race with
    // them.
    MemoryBarrier(commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                  VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                  VK_ACCESS_TRANSFER_READ_BIT);
    for (const DumpState::Part& part : record.parts) {
        const VkBufferCopy copy{0, part.offset, part.size};
        vkCmdCopyBuffer(commandBuffer, instance.pass.Buffer(part.resource).buffer, record.buffer, 1, &copy);
    }
    // Makes the copied bytes available to host reads, but does not wait for them; the frame test
    // in FinishDump does that.
    MemoryBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
                  VK_PIPELINE_STAGE_HOST_BIT, VK_ACCESS_HOST_READ_BIT);

    // The frame's description is stored now because the files are written frames later.
    // record.frame also decides when that happens.
    record.frame = frame.frame;
    record.extent = instance.extent;
    record.camera = passFrame.camera;
    record.currentToPrevious = passFrame.currentToPrevious;
    record.cameraCut = passFrame.cameraCut ? 1 : 0;
    record.jitterUv = frame.jitterUv;
    record.guideWidth = frame.surfaceWidth;
    record.guideHeight = frame.surfaceHeight;
    // From here the list owns the Vulkan handles, until FinishDump or ReleaseDumps frees them.
    dump.records.push_back(std::move(record));
}

void ScreenSpaceGiProvider::FinishDump(std::uint64_t currentFrame) {
    if (dump_ == nullptr || dump_->records.empty()) return;
    DumpState& dump = *dump_;
    for (std::size_t i = 0; i < dump.records.size();) {
        DumpState::Record& record = dump.records[i];
        // Keeps a record until framesInFlight_ + 1 frames have passed: with 2 in flight, frame 10
        // is written at frame 13 or later. The index advances only here, because erasing moves the
        // next record into the current slot.
        if (currentFrame < record.frame + framesInFlight_ + 1) {
            ++i;
            continue;
        }
        // One directory per capture; a second capture of one frame gets "-2", then "-3".
        std::filesystem::path directory = dump.directory;
        // A single capture goes straight into the configured directory, while several need
        // subdirectories to avoid overwriting one another.
        if (dump.count >= 2) {
            std::uint32_t seen = 0;
            // The stored count goes up with each capture of the same frame, so frame 120 yields
            // f120 and then f120-2.
            for (auto& [frame, captures] : dump.writtenFrames)
                if (frame == record.frame) seen = ++captures;
            if (seen == 0) dump.writtenFrames.emplace_back(record.frame, seen = 1);
            std::string name = "f" + std::to_string(record.frame);
            if (seen > 1) name += "-" + std::to_string(seen);
            directory /= name;
        }
        // The error_code overload reports failure without throwing, and an existing directory is
        // not an error.
        std::error_code error;
        std::filesystem::create_directories(directory, error);
        bool written = !error;
        if (written) {
            for (const DumpState::Part& part : record.parts) {
                std::ofstream file(directory / (std::string("ssgi_") + part.name + ".bin"), std::ios::binary);
                file.write(static_cast<const char*>(record.mapped) + part.offset,
                           static_cast<std::streamsize>(part.size));
                file.close();
                // Checked after close, so a failed open, write or final flush all show up. One
                // failure marks the whole dump but the remaining files are still attempted.
                written = written && !file.fail();
            }
            const std::string json = FormatScreenSpaceGiDumpJson(record);
            std::ofstream file(directory / "ssgi_dump.json", std::ios::binary);
            file << json;
            file.close();
            written = written && !file.fail();
        }
        std::fprintf(stderr, "CORVANE_SCREEN_SPACE_GI dump frame=%llu work=%ux%u factor=%u written=%d dir=%s\n",
                     static_cast<unsigned long long>(record.frame), record.extent.bufferWidth,
                     record.extent.bufferHeight, record.extent.workScale, written ? 1 : 0,
                     directory.string().c_str());
        // Released even when writing failed, so there is no retry. The report above has to come
        // first, as record refers into the vector being erased from.
        ReleaseRecord(device_, record);
        dump.records.erase(dump.records.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// Discards pending captures without writing them. dump_ itself survives, and with it the started
// count and the per-frame capture counts.
void ScreenSpaceGiProvider::ReleaseDumps() {
    if (dump_ == nullptr) return;
    for (DumpState::Record& record : dump_->records) ReleaseRecord(device_, record);
    dump_->records.clear();
}

}  // namespace Fast::Tavro
