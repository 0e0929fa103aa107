#include "tavro_native/ui/topscreen_texture_overrides.h"

namespace TavroNativeGame {

bool TopScreenTextureOverridePack::Load(const std::filesystem::path&, std::string* error) {
    if (error) *error = "TopScreen texture overrides are not available in this build";
    return false;
}

const TopScreenProfileTexture* TopScreenTextureOverridePack::FindProfileTexture(std::string_view) const {
    return nullptr;
}

void TopScreenTextureOverrideRuntime::Observe(const TavroNativeUiLifecycleBridge&) {}

void TopScreenTextureOverrideRuntime::Transform(const TavroPicaTextureState&, std::span<std::uint8_t>) const {}

}  // namespace TavroNativeGame
