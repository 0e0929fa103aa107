#include "tavro_native/texturepack/razizi_texture_pack_runtime.h"

namespace Tavro::Renderer {

RaziziTexturePackRuntime& RaziziTexturePackRuntime::Instance() {
    static RaziziTexturePackRuntime runtime;
    return runtime;
}

void RaziziTexturePackRuntime::Configure(RaziziTexturePackConfiguration) {}

void RaziziTexturePackRuntime::SetHashAliases(std::vector<TextureHashAlias>) {}

void RaziziTexturePackRuntime::Reload() {}

RaziziTextureResolveResult RaziziTexturePackRuntime::ResolveOrQueue(const RaziziTextureRequest&) {
    return {};
}

RaziziTextureResolveResult RaziziTexturePackRuntime::PollQueued(std::uint64_t) {
    return {};
}

RaziziMaterialResolveResult RaziziTexturePackRuntime::ResolveMaterialOrQueue(std::uint64_t,
                                                                             std::uint64_t) {
    return {};
}

void RaziziTexturePackRuntime::ReportMaterialUploadFailure(std::uint64_t, std::uint64_t,
                                                           std::string) {}

void RaziziTexturePackRuntime::ReportMaterialSeams(std::uint64_t, std::uint64_t, std::string) {}

std::uint64_t RaziziTexturePackRuntime::Generation() const {
    return 0;
}

std::uint64_t RaziziTexturePackRuntime::MaterialRevision() const {
    return 0;
}

RaziziTexturePackStatus RaziziTexturePackRuntime::Snapshot() const {
    RaziziTexturePackStatus status;
    status.lastError = "texture packs are not available in this build";
    return status;
}

}  // namespace Tavro::Renderer
