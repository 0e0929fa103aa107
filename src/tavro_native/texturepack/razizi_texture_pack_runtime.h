#pragma once

#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tavro_native/texturepack/razizi_pbr_index.h"
#include "tavro_native/texturepack/razizi_texture_pack_records.h"

namespace Tavro::Renderer {

// One indexed material as the editor lists it.
struct RaziziMaterialCatalogEntry {
    std::uint64_t hash = 0;
    IndexedRaziziPbrMaterial material;
};

// The process-wide texture-pack service: one worker thread scans packs, decodes replacements and
// writes dumps; callers never wait for the disk.
class RaziziTexturePackRuntime {
public:
    // All state and the worker; defined in razizi_texture_pack_impl.h.
    struct Impl;

    static RaziziTexturePackRuntime& Instance();
    ~RaziziTexturePackRuntime();

    RaziziTexturePackRuntime(const RaziziTexturePackRuntime&) = delete;
    RaziziTexturePackRuntime& operator=(const RaziziTexturePackRuntime&) = delete;

    void Configure(RaziziTexturePackConfiguration configuration);
    void SetHashAliases(std::vector<TextureHashAlias> aliases);
    void Reload();

    RaziziTextureResolveResult ResolveOrQueue(const RaziziTextureRequest& request);
    RaziziTextureResolveResult PollQueued(std::uint64_t hash);
    RaziziMaterialResolveResult ResolveMaterialOrQueue(std::uint64_t textureHash,
                                                       std::uint64_t generation);
    void ReportMaterialUploadFailure(std::uint64_t textureHash, std::uint64_t revision,
                                     std::string text);
    void ReportMaterialSeams(std::uint64_t textureHash, std::uint64_t generation, std::string text);
    std::string MaterialSeamStatus(std::uint64_t textureHash) const;
    // Whether a draw that can show a material has asked for this texture's since the pack
    // configuration last changed; a material no draw asks for is never seen.
    bool MaterialAsked(std::uint64_t textureHash) const;
    void SetMaterialPreview(std::optional<RaziziMaterialParameterPreview> preview);
    // Every indexed material, ascending by hash.
    std::vector<RaziziMaterialCatalogEntry> MaterialCatalog() const;
    // Decodes an image on the worker, in every state of the runtime; failures reach only the result.
    std::future<RaziziImageLoadResult> LoadEditorImage(const std::filesystem::path& path);

    std::uint64_t Generation() const;
    std::uint64_t MaterialRevision() const;
    RaziziTexturePackStatus Snapshot() const;

private:
    RaziziTexturePackRuntime();

    std::unique_ptr<Impl> impl_;
};

}  // namespace Tavro::Renderer
