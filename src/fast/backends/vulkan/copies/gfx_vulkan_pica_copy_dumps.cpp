/*
 * Writes diagnostic dumps of GPU texture copies when the environment variable
 * CORVANE_GPU_COPY_DUMP holds a non-empty path prefix. One entry point dumps the surface a copy
 * captured, the other an image that is sampled afterwards. Each sets its own static flag before it
 * starts and returns early once that flag is set. Both read the image back through
 * CaptureNativePicaImageBytes and pass the pixels to WriteGpuTextureCopyDump, which writes a raw
 * file and prints a summary to stderr. Standard exceptions are caught and printed, so a failed
 * dump does not unwind into the rendering code.
 */
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/copies/gfx_vulkan_gpu_texture_copy_tables.h"
#include "fast/backends/vulkan/copies/gfx_vulkan_gpu_texture_copy_steps.h"
#include "fast/pica/pica_framebuffer_codec.h"
#include "fast/pica/pica_native_texture_rules.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"

namespace Fast {
namespace {

constexpr std::uint32_t kShaderReadStages = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;

// Gives the whole number of image pixels that cover one native texel along an axis, dropping the
// remainder: 800 over 400 gives 2, and 1000 over 400 also gives 2. An image smaller than native
// would divide to 0 and is raised to 1. A native size of 0 returns 0, which tells
// WriteGpuTextureCopyDump to skip the cell count.
std::uint32_t Cell(std::uint32_t extent, std::uint32_t native) {
    if (native == 0) return 0;
    return std::max<std::uint32_t>(1, extent / native);
}

void PrintDumpFailure(const std::exception& failure) {
    std::fprintf(stderr, "CORVANE_GPU_COPY_DUMP_FAILED %s\n", failure.what());
}

}  // namespace

// The environment is read once, on the first call, so a later change to the variable has no
// effect. An unset variable becomes an empty prefix, which both dump methods treat as switched
// off.
std::string& VulkanGpuTextureCopyTables::GpuTextureCopyDumpPrefix() {
    static std::string prefix = [] {
        const char* value = std::getenv("CORVANE_GPU_COPY_DUMP");
        return std::string(value != nullptr ? value : "");
    }();
    return prefix;
}

// Besides saving the pixels, this counts the cells whose pixels are not all alike. An image that
// merely repeats each native texel over its cell reports zero detailed cells, while one rendered
// at the higher resolution reports some wherever colours change inside a cell. Cells of 1x1 can
// never count as detailed.
void GfxRenderingAPIVulkan::WriteGpuTextureCopyDump(const std::string& prefix, const char* suffix, std::uint32_t width,
                                                    std::uint32_t height, std::uint32_t cellWidth,
                                                    std::uint32_t cellHeight, std::span<const std::uint8_t> rgba8) {
    // The first factor is widened so that the whole product is computed in 64 bits. Input shorter
    // than this returns without a file or a summary line.
    const std::uint64_t size = std::uint64_t{width} * height * 4;
    if (rgba8.size() < size) return;
    std::uint64_t cells = 0;
    std::uint64_t detailed = 0;
    if (cellWidth != 0 && cellHeight != 0) {
        const auto texel = [&](std::uint64_t x, std::uint64_t y) { return rgba8.data() + (y * width + x) * 4; };
        // Only whole cells are visited: with a width of 5 and cells of 2, x takes 0 and 2, and
        // column 4 is left out.
        for (std::uint64_t y = 0; y + cellHeight <= height; y += cellHeight) {
            for (std::uint64_t x = 0; x + cellWidth <= width; x += cellWidth) {
                ++cells;
                const std::uint8_t* corner = texel(x, y);
                bool detail = false;
                for (std::uint64_t cy = 0; cy < cellHeight && !detail; ++cy) {
                    for (std::uint64_t cx = 0; cx < cellWidth && !detail; ++cx) {
                        // All four bytes of a pixel are compared with the cell's top-left pixel,
                        // alpha included, and the first difference ends both inner loops.
                        detail = !std::equal(corner, corner + 4, texel(x + cx, y + cy));
                    }
                }
                if (detail) ++detailed;
            }
        }
    }
    const std::string path = prefix + suffix;
    if (std::ofstream file(path, std::ios::binary); file) {
        // The file starts with one text line, such as "RGBA8 800 480", and the raw rows follow
        // directly after the newline without padding.
        const std::string header = "RGBA8 " + std::to_string(width) + " " + std::to_string(height) + "\n";
        file.write(header.data(), static_cast<std::streamsize>(header.size()));
        file.write(reinterpret_cast<const char*>(rgba8.data()), static_cast<std::streamsize>(size));
    }
    std::fprintf(stderr, "CORVANE_GPU_COPY_DUMP file=%s extent=%ux%u cells=%llu cells_with_internal_detail=%llu\n",
                 path.c_str(), width, height, static_cast<unsigned long long>(cells),
                 static_cast<unsigned long long>(detailed));
}

void GfxRenderingAPIVulkan::DumpGpuTextureCopyCapture(const GpuTextureCopySurface& surface) {
    const std::string& prefix = VulkanGpuTextureCopyTables::GpuTextureCopyDumpPrefix();
    if (prefix.empty() || surface.image == VK_NULL_HANDLE || VulkanGpuTextureCopyTables::sGpuTextureCopyCaptureDumped)
        return;
    // Set before the capture, so a capture that throws is not tried again on the next call.
    VulkanGpuTextureCopyTables::sGpuTextureCopyCaptureDumped = true;
    try {
        const std::vector<std::uint8_t> pixels =
            CaptureNativePicaImageBytes(surface.image, surface.internal_width, surface.internal_height, 4,
                                        VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, kShaderReadStages,
                                        VK_ACCESS_SHADER_READ_BIT, 0);
        WriteGpuTextureCopyDump(prefix, ".capture.raw", surface.internal_width, surface.internal_height,
                                Cell(surface.internal_width, surface.native_width),
                                Cell(surface.internal_height, surface.native_height), pixels);
        const std::vector<std::uint8_t> encoded =
            Renderer3ds::EncodePicaFramebuffer(pixels, surface.internal_width, surface.internal_height,
                                               surface.native_width, surface.native_height, surface.native_format);
        // Maps the surface's format number to the numbering NativePicaEncodedMipSize takes; only 2
        // and 3 trade places. A format of 5 or more would index past the table, so it leaves the
        // size empty and the line below reports the length of the encoded bytes instead.
        static constexpr std::uint8_t kTextureFormats[] = {0, 1, 3, 2, 4};
        std::optional<std::uint64_t> size;
        if (surface.native_format < 5) {
            size = NativePicaEncodedMipSize(kTextureFormats[surface.native_format], surface.native_width,
                                            surface.native_height);
        }
        std::fprintf(stderr, "CORVANE_GPU_COPY_CAPTURE extent=%ux%u native=%ux%u native_bytes=%llu\n",
                     surface.internal_width, surface.internal_height, surface.native_width, surface.native_height,
                     static_cast<unsigned long long>(size.value_or(encoded.size())));
    } catch (const std::exception& failure) {
        PrintDumpFailure(failure);
    }
}

void GfxRenderingAPIVulkan::DumpGpuTextureCopyConsumer(VkImage image, std::uint32_t width, std::uint32_t height,
                                                       const Renderer3ds::PicaTextureView& view, std::uint64_t producer,
                                                       std::uint8_t encoding, bool sceneEffects) {
    const std::string& prefix = VulkanGpuTextureCopyTables::GpuTextureCopyDumpPrefix();
    if (prefix.empty() || image == VK_NULL_HANDLE || VulkanGpuTextureCopyTables::sGpuTextureCopyConsumerDumped) return;
    VulkanGpuTextureCopyTables::sGpuTextureCopyConsumerDumped = true;
    try {
        // Work recorded in an open frame has not run yet, so it has to be submitted and finished
        // before the readback can see its results. The order is fixed: passes end before the
        // command buffer may be closed, the buffer is closed before it is submitted, and the frame
        // is continued only after the wait.
        if (mFrame->mFrameActive) {
            EndNativePicaAndLegacyPasses();
            const VkCommandBuffer commands = mFrame->CommandBuffer();
            RequireCopyVk(vkEndCommandBuffer(commands), "end copy diagnostic prefix");
            SubmitFrameCommandBuffer(commands, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
            RequireCopyVk(WaitForGraphicsQueue(), "wait copy diagnostic prefix");
            VulkanGpuTextureCopySteps::ContinueGpuTextureCopyFrame(*mFrame, mNriInterop, "copy diagnostic");
        }
        const std::vector<std::uint8_t> pixels = CaptureNativePicaImageBytes(
            image, width, height, 4, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, kShaderReadStages,
            VK_ACCESS_SHADER_READ_BIT, 0);
        WriteGpuTextureCopyDump(prefix, ".consumer.raw", width, height, Cell(width, view.width),
                                Cell(height, view.height), pixels);
        // The sampled extent is that of the image and the declared one comes from the view, so
        // 800x480 against 400x240 shows a draw reading the copy at twice its native size.
        std::fprintf(stderr,
                     "CORVANE_GPU_COPY_CONSUMER sampled=%ux%u declared=%ux%u producer=%llu encoding=%u scene_effects=%u\n",
                     width, height, unsigned{view.width}, unsigned{view.height},
                     static_cast<unsigned long long>(producer), unsigned{encoding}, sceneEffects ? 1u : 0u);
    } catch (const std::exception& failure) {
        PrintDumpFailure(failure);
    }
}

}  // namespace Fast
