#pragma once

// The process image manifest ("tavro_native_process_manifest_v1"): how the title's process is laid
// out in guest memory, read and validated into one record.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tavro_native/guest/process/native_a32_process.h"

namespace TavroNativeGame {

struct NativeA32ProcessImageSegment {
    std::string name;
    std::uint32_t address = 0;
    std::uint64_t mapped_size = 0;
    std::uint64_t declared_code_size = 0;
    std::uint64_t file_offset = 0;
    std::uint64_t file_size = 0;
    bool writable = false;
    bool executable = false;
};

struct NativeA32ProcessSystemRegion {
    std::string name;
    std::uint32_t address = 0;
    std::uint64_t mapped_size = 0;
    bool writable = false;
    bool executable = false;
    std::vector<std::uint8_t> initial_image;  // up to the last initial value; the rest maps as zero
};

struct NativeA32ProcessImageManifest {
    std::filesystem::path manifest_path;
    std::filesystem::path code_bin_path;
    std::string code_bin_sha256;
    std::uint64_t code_bin_size = 0;
    std::filesystem::path romfs_image_path;
    std::uint64_t romfs_image_file_size = 0;
    std::uint64_t romfs_service_offset = 0;
    std::uint64_t romfs_service_size = 0;
    std::string process_name;
    std::uint32_t entrypoint = 0;
    std::uint32_t page_size = 0;
    std::vector<NativeA32ProcessImageSegment> segments;
    std::vector<NativeA32ProcessSystemRegion> system_regions;
    std::array<std::uint64_t, 10> resource_limit_values{};
    std::array<std::uint64_t, 10> resource_initial_values{};
    std::uint32_t linear_heap_base_address = 0;
    std::uint64_t linear_heap_size = 0;
    std::uint32_t heap_base_address = 0;
    std::uint64_t heap_size = 0;
    NativeA32PrimaryThreadConfig primary_thread{};
};

// Reads the manifest file; the RomFS image it names must exist with the declared size.
std::optional<NativeA32ProcessImageManifest> LoadNativeA32ProcessImageManifest(const std::filesystem::path& manifest,
                                                                               std::string* error);

// Reads a manifest held in memory, as if loaded from "process_manifest"; the RomFS image is not looked at.
std::optional<NativeA32ProcessImageManifest> LoadNativeA32ProcessImageManifest(std::span<const std::uint8_t> bytes,
                                                                               std::string* error);

// An input path of the manifest made into a host path beside the manifest (see the .cpp).
std::filesystem::path ResolvePackagedInputPath(const std::filesystem::path& manifest_path, const std::string& value);

}  // namespace TavroNativeGame
