#pragma once

// What the frontend settings read of the process image manifest.

#include <cstdint>
#include <filesystem>
#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace SondrelFrontend {

// The parsed manifest; throws std::runtime_error when the file cannot be read, the parser's error
// for a malformed one.
nlohmann::json ReadProcessManifest(const std::filesystem::path& path);

// The descriptor member as a guest address; empty unless it is an unsigned number of 32 bits.
std::optional<std::uint32_t> DescriptorAddress(const nlohmann::json& descriptor, const char* member);

// True when the descriptor's "functions" object names the function.
bool DescriptorHasFunction(const nlohmann::json& descriptor, const char* name);

}  // namespace SondrelFrontend
