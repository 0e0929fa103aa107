#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tavro_native/texturepack/pica_pbr_material_parameters.h"

namespace Tavro::Renderer {

// Folders and switches of the texture packs; empty folders are looked up.
struct RaziziTexturePackConfiguration {
    bool dumpTextures = false;
    bool loadCustomTextures = false;
    std::uint64_t titleId = 0;
    std::filesystem::path userDirectory;
    std::filesystem::path loadDirectory;
    std::filesystem::path dumpDirectory;

    // Folders compare as paths, element by element.
    bool operator==(const RaziziTexturePackConfiguration&) const = default;
};

// A pack replacement stored under another hash than the renderer computes.
struct TextureHashAlias {
    std::uint64_t native = 0;
    std::uint64_t original = 0;
    bool modern = false;  // both hashes are of the new flavour
};

// A texture as the renderer holds it; the byte ranges are borrowed for the call.
struct RaziziTextureRequest {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t format = 0;  // PICA texture format
    std::uint32_t mipLevel = 0;
    std::span<const std::uint8_t> nativeBytes;
    std::span<const std::uint8_t> rgba8Bytes;  // may be empty
};

enum class RaziziResolveStatus : std::uint8_t {
    Disabled = 0,
    Missing = 1,
    Pending = 2,
    Ready = 3,
    Failed = 4,
};

// A decoded RGBA8 image, immutable once published.
struct RaziziTextureReplacement {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t hash = 0;
    std::uint64_t contentHash = 0;  // identity of the pixels
    std::uint64_t generation = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> rgba8;
    std::filesystem::path source;
};

struct RaziziTextureResolveResult {
    RaziziResolveStatus status = RaziziResolveStatus::Disabled;
    std::uint64_t hash = 0;
    std::shared_ptr<const RaziziTextureReplacement> replacement;  // only when Ready
    bool hashKnown = false;
    bool newHash = false;
};

// A pack material, immutable once published.
struct RaziziPbrMaterial {
    std::uint64_t titleId = 0;
    std::uint64_t hash = 0;
    bool newHash = false;
    std::uint64_t generation = 0;
    Fast::Renderer3ds::PicaPbrMaterialParameters parameters;
    // normal, occlusion-roughness-metallic, emission, height
    std::array<std::shared_ptr<const RaziziTextureReplacement>, 4> maps;
    std::shared_ptr<const RaziziTextureReplacement> baseColor;
};

struct RaziziMaterialResolveResult {
    RaziziResolveStatus status = RaziziResolveStatus::Disabled;
    std::shared_ptr<const RaziziPbrMaterial> material;  // only when Ready
    std::optional<Fast::Renderer3ds::PicaPbrMaterialParameters> preview;
};

// The editor's live parameters of one material.
struct RaziziMaterialParameterPreview {
    std::uint64_t hash = 0;
    Fast::Renderer3ds::PicaPbrMaterialParameters parameters;
};

// An image the editor asked the worker to decode; `image` is null and `error` set on failure.
struct RaziziImageLoadResult {
    std::shared_ptr<const RaziziTextureReplacement> image;
    std::string error;
};

// What the settings panel shows of the texture packs.
struct RaziziTexturePackStatus {
    bool dumpTextures = false;
    bool loadCustomTextures = false;
    bool packJsonLoaded = false;
    bool useNewHash = false;
    std::uint64_t generation = 0;
    std::size_t indexedTextures = 0;
    std::size_t loadedTextureCount = 0;
    std::size_t dumpedCount = 0;
    std::size_t pendingDumps = 0;
    std::size_t pendingLoads = 0;
    std::size_t failedTextureCount = 0;
    std::size_t compressedAwaitingUpload = 0;
    bool busy = false;
    std::size_t indexedMaterials = 0;
    std::size_t loadedMaterialCount = 0;
    std::size_t failedMaterialCount = 0;
    std::filesystem::path loadFolder;
    std::filesystem::path dumpFolder;
    std::string lastError;
};

}  // namespace Tavro::Renderer
