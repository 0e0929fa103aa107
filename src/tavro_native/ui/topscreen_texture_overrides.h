#pragma once

// Replacement textures for the top-screen interface. This build has no override pack: loading fails
// with "TopScreen texture overrides are not available in this build", so naming a pack stops the run.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace TavroNativeGame {

class TavroPicaPhysicalMemoryView;
class TavroNativeUiLifecycleBridge;
struct TavroPicaTextureState;

struct TopScreenProfileTexture {
    std::uint16_t nativeWidth = 0;
    std::uint16_t nativeHeight = 0;
    std::vector<std::uint8_t> nativeBytes;
};

class TopScreenTextureOverridePack {
public:
    bool Load(const std::filesystem::path& path, std::string* error);
    const TopScreenProfileTexture* FindProfileTexture(std::string_view name) const;
};

class TopScreenTextureOverrideRuntime {
public:
    TopScreenTextureOverrideRuntime(const TopScreenTextureOverridePack& pack, const TavroPicaPhysicalMemoryView& view)
        : pack_(&pack), view_(&view) {}

    void Observe(const TavroNativeUiLifecycleBridge& bridge);
    void Transform(const TavroPicaTextureState& state, std::span<std::uint8_t> bytes) const;

private:
    const TopScreenTextureOverridePack* pack_;
    const TavroPicaPhysicalMemoryView* view_;
};

}  // namespace TavroNativeGame
