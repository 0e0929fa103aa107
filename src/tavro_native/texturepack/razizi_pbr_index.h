#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "tavro_native/texturepack/pica_pbr_material_parameters.h"

namespace Tavro::Renderer {

// The map kinds in index order; the four map paths and every per-map flag are indexed by it.
enum class PbrMapKind : std::uint8_t { Normal = 0, Orm = 1, Emission = 2, Height = 3 };
inline constexpr std::size_t kPbrMapKinds = 4;

// One material of the pack index: valid when `error` is empty, otherwise never loaded.
struct IndexedRaziziPbrMaterial {
    Fast::Renderer3ds::PicaPbrMaterialParameters parameters;
    std::array<std::filesystem::path, kPbrMapKinds> maps;  // empty: no such map
    std::filesystem::path descriptor;                      // as the scan found it
    std::filesystem::path baseColor;
    std::string error;

    bool operator==(const IndexedRaziziPbrMaterial&) const = default;
};

using RaziziPbrMaterialIndex = std::unordered_map<std::uint64_t, IndexedRaziziPbrMaterial>;

// What a file's name alone says about it.
struct PbrFileDescription {
    std::optional<std::uint64_t> hash;
    std::optional<PbrMapKind> mapKind;
    bool isDescriptor = false;
    bool dottedNormal = false;  // "<tex1_ name>.norm.<extension>"
    bool legacyName = false;    // "<tex1_ name>_n" and the like
};

// A material gathered per hash while indexing, with the conflicts the scan saw.
struct Candidate : IndexedRaziziPbrMaterial {
    std::array<bool, kPbrMapKinds> ambiguous{};
    std::array<bool, kPbrMapKinds> legacyName{};
    bool duplicateDescriptor = false;
};

// Classifies a file by its name; touches no file.
PbrFileDescription Describe(const std::filesystem::path& file);

// Whether a file is a material map or descriptor rather than a replacement.
bool IsRaziziPbrSidecar(const std::filesystem::path& file);

// The materials of a pack: `files` every regular file in it, later files replacing earlier ones
// (the scan passes them sorted); `textures` the pack's lower-case file name assignments. Every hash
// that a PBR file names gets an entry, with an error text when its material is unusable.
RaziziPbrMaterialIndex IndexRaziziPbrMaterials(
    const std::filesystem::path& packRoot, std::span<const std::filesystem::path> files,
    const std::unordered_map<std::string, std::vector<std::uint64_t>>& textures);

}  // namespace Tavro::Renderer
