#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tavro::Renderer {

// A pack material found by the scan. Materials are not indexed yet: the index is always empty.
struct IndexedRaziziPbrMaterial {
    std::uint64_t hash = 0;
    std::string error;
};

using RaziziPbrMaterialIndex = std::unordered_map<std::uint64_t, IndexedRaziziPbrMaterial>;

// Whether a file is a material map or descriptor rather than a replacement; no file is yet.
bool IsRaziziPbrSidecar(const std::filesystem::path& file);

// The materials of a pack's sorted files; empty until materials are supported.
RaziziPbrMaterialIndex IndexRaziziPbrMaterials(
    const std::filesystem::path& packFolder, std::span<const std::filesystem::path> sortedFiles,
    const std::unordered_map<std::string, std::vector<std::uint64_t>>& textureNames);

}  // namespace Tavro::Renderer
