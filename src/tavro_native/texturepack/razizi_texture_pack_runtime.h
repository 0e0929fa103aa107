#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tavro_native/texturepack/razizi_texture_pack_records.h"

namespace Tavro::Renderer {

// The process-wide texture-pack service. This build has no texture-pack support: no pack is ever
// loaded, every lookup answers Disabled, and reports and aliases are dropped.
class RaziziTexturePackRuntime {
public:
    static RaziziTexturePackRuntime& Instance();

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

    std::uint64_t Generation() const;
    std::uint64_t MaterialRevision() const;
    RaziziTexturePackStatus Snapshot() const;

private:
    RaziziTexturePackRuntime() = default;
};

}  // namespace Tavro::Renderer
