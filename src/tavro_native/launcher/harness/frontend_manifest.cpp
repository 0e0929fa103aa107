/*
 * Reads the process image manifest and looks up single entries of a descriptor in it. The file
 * reader throws, while the two lookups answer a missing or unsuitable entry with an empty or false
 * result, so the caller decides whether that is an error.
 */
#include "tavro_native/launcher/harness/frontend_manifest.h"

#include <fstream>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace SondrelFrontend {

nlohmann::json ReadProcessManifest(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot open process image manifest " + path.string());
    return nlohmann::json::parse(in);
}

std::optional<std::uint32_t> DescriptorAddress(const nlohmann::json& descriptor, const char* member) {
    if (!descriptor.is_object()) return std::nullopt;
    const auto found = descriptor.find(member);
    if (found == descriptor.end() || !found->is_number_unsigned()) return std::nullopt;
    const std::uint64_t value = found->get<std::uint64_t>();
    // Tested at 64 bits before narrowing: 4294967296 is refused here, where the cast alone would
    // turn it into address 0.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

bool DescriptorHasFunction(const nlohmann::json& descriptor, const char* name) {
    if (!descriptor.is_object()) return false;
    const auto functions = descriptor.find("functions");
    return functions != descriptor.end() && functions->is_object() && functions->contains(name);
}

}  // namespace SondrelFrontend
