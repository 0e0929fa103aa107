// The top-screen texture override pack.

#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "fuzz_targets.h"
#include "tavro_native/ui/topscreen_texture_overrides.h"

namespace tavro_fuzz_topscreen_texture_overrides {

namespace {

using TavroNativeGame::TopScreenTextureOverridePack;

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

// A failed read leaves the pack loaded before it whole; every payload of a loaded pack is recognised.
TAVRO_FUZZ_TARGET(topscreen_texture_overrides) {
    static const std::vector<std::uint8_t> kEmpty = {'T', 'V', 'T', 'U', 1, 0, 0, 0, 0, 0, 0, 0};
    TopScreenTextureOverridePack pack;
    std::string error;
    Require(pack.LoadBytes(kEmpty, &error) && pack.Empty());
    if (!pack.LoadBytes(std::span<const std::uint8_t>(data, size), &error)) {
        Require(!error.empty() && pack.Empty());
        return;
    }
    for (const auto& asset : pack.ProfileTextures()) {
        Require(pack.FindProfileTexture(asset.semantic) == &asset && asset.width != 0 && asset.height != 0);
    }
    for (const auto& entry : pack.Entries()) {
        std::vector<std::uint8_t> texture = entry.payload;
        Require(pack.Apply(texture) != TopScreenTextureOverridePack::ApplyResult::NoMatch);
        Require(pack.Apply(texture) != TopScreenTextureOverridePack::ApplyResult::NoMatch);
    }
}

}  // namespace tavro_fuzz_topscreen_texture_overrides
