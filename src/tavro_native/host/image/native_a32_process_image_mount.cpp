/*
 * Turns a manifest record and the bytes of code.bin into a guest process with its memory mapped
 * and its primary thread created. The path overload loads the file into a buffer, the span
 * overload takes bytes as given, and both then go through one helper that maps system regions,
 * then segments, then creates the thread. The first failure ends the mount with a message in
 * error, and nothing here unmaps what was mapped before it.
 */
#include "tavro_native/host/image/native_a32_process_image_mount.h"

#include <fstream>
#include <stdexcept>
#include <vector>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/guest/process/native_a32_process.h"
#include "tavro_native/host/host_failure.h"
#include "tavro_native/host/image/native_a32_process_manifest.h"

namespace TavroNativeGame {
namespace {

// A segment file_size of this value means all bytes from file_offset to the end of the image. The
// manifest parser cannot produce it, since there file_size may not exceed a mapped size that fits
// the guest space, so it comes from records built in code.
constexpr std::uint64_t kWholeRest = 0xFFFFFFFFFFFFFFFFull;

bool MountNativeA32ProcessImageBytes(NativeA32Process& process, const NativeA32ProcessImageManifest& manifest,
                                     std::span<const std::uint8_t> code_image, std::string* error) {
    try {
        if (code_image.size() != manifest.code_bin_size) {
            return FailWith(error, "code.bin size does not match process manifest");
        }
        std::string reason;
        for (const NativeA32ProcessSystemRegion& region : manifest.system_regions) {
            const NativeA32MemoryRegionConfig config{region.name, region.address, region.mapped_size,
                                                     region.writable, region.executable, region.initial_image};
            if (!process.MapRegion(config, &reason)) {
                return FailWith(error, "cannot map " + region.name + ": " + reason);
            }
        }
        // The offset is tested first, so the subtraction after it cannot wrap. With a 0x1000-byte
        // image and offset 0xC00, 0x400 bytes remain and a file_size of 0x600 is refused.
        for (const NativeA32ProcessImageSegment& segment : manifest.segments) {
            // A record built by hand may name bytes beyond the image: check before taking the view.
            if (segment.file_offset > code_image.size() ||
                (segment.file_size != kWholeRest && segment.file_size > code_image.size() - segment.file_offset)) {
                return FailWith(error, "cannot map " + segment.name + ": segment bytes lie outside code.bin");
            }
            // With the whole-rest value, a 0x5000-byte image and offset 0x3000 give a length of
            // 0x2000.
            const std::uint64_t length =
                segment.file_size == kWholeRest ? code_image.size() - segment.file_offset : segment.file_size;
            const NativeA32MemoryRegionConfig config{segment.name, segment.address, segment.mapped_size,
                                                     segment.writable, segment.executable,
                                                     code_image.subspan(segment.file_offset, length)};
            if (!process.MapRegion(config, &reason)) {
                return FailWith(error, "cannot map " + segment.name + ": " + reason);
            }
        }
        // Reached once every region and segment is mapped, since a failure above returns first.
        if (!process.CreatePrimaryThread(manifest.primary_thread, &reason)) {
            return FailWith(error, "cannot create primary thread: " + reason);
        }
        return true;
    } catch (const std::exception& e) {
        return FailWith(error, e.what());
    }
}

}  // namespace

bool MountNativeA32ProcessImage(NativeA32Process& process, const NativeA32ProcessImageManifest& manifest,
                                const std::filesystem::path& code_bin, std::string* error) {
    try {
        const std::filesystem::path& path = code_bin.empty() ? manifest.code_bin_path : code_bin;
        std::ifstream input(path, std::ios::binary | std::ios::ate);
        if (!input.is_open()) {
            return FailWith(error, "cannot open code.bin: " + path.string());
        }
        // The stream was opened at its end, so this position is the file size; tellg gives -1 on a
        // failed stream.
        const std::streamoff size = input.tellg();
        if (size < 0) {
            return FailWith(error, "cannot determine code.bin size");
        }
        // Compared before the buffer is allocated, so a wrong file never costs its whole size in memory.
        if (static_cast<std::uint64_t>(size) != manifest.code_bin_size) {
            return FailWith(error, "code.bin size does not match process manifest");
        }
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        // Reading has to start from byte 0 again after the size query.
        input.seekg(0, std::ios::beg);
        input.read(reinterpret_cast<char*>(bytes.data()), size);
        if (!input || input.gcount() != size) {
            return FailWith(error, "cannot read complete code.bin");
        }
        input.close();
        return MountNativeA32ProcessImageBytes(process, manifest, bytes, error);
    } catch (const std::exception& e) {
        return FailWith(error, e.what());
    }
}

bool MountNativeA32ProcessImage(NativeA32Process& process, const NativeA32ProcessImageManifest& manifest,
                                std::span<const std::uint8_t> code_image, std::string* error) {
    return MountNativeA32ProcessImageBytes(process, manifest, code_image, error);
}

}  // namespace TavroNativeGame
