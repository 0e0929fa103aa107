#pragma once

// Mounting a process image: the manifest's system regions and code segments mapped into the guest
// process, then its primary thread created.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace TavroNativeGame {

class NativeA32Process;
struct NativeA32ProcessImageManifest;

// Reads the code image from code_bin, or from the manifest's code_bin_path when code_bin is empty.
bool MountNativeA32ProcessImage(NativeA32Process& process, const NativeA32ProcessImageManifest& manifest,
                                const std::filesystem::path& code_bin, std::string* error);

// Mounts from code-image bytes already in memory.
bool MountNativeA32ProcessImage(NativeA32Process& process, const NativeA32ProcessImageManifest& manifest,
                                std::span<const std::uint8_t> code_image, std::string* error);

}  // namespace TavroNativeGame
