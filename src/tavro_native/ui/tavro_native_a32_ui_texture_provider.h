#pragma once

// The interface's textures from guest memory, the texture override pack and custom sources. This
// build keeps its sources and resolves no texture.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tavro_native/ui/tavro_ui_renderer.h"

namespace TavroNativeGame {

class TavroPicaPhysicalMemoryView;
class TopScreenTextureOverridePack;
struct TavroPicaTextureState;
struct TavroPicaResourceSnapshot;

struct TavroNativeUiCustomTextureRequest {
    std::uint16_t nativeWidth = 0;
    std::uint16_t nativeHeight = 0;
    std::uint32_t format = 0;  // PICA texture format
    std::span<const std::uint8_t> nativeBytes;    // base level as the guest holds it
    std::span<const std::uint8_t> decodedPixels;  // RGBA8
};

struct TavroNativeUiCustomTexture {
    enum class State : std::uint8_t {
        None = 0,
        Pending = 1,
        Ready = 2,
    };
    State state = State::None;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> pixels;  // RGBA8
};

struct TavroNativeUiCustomTextureSource {
    std::function<TavroNativeUiCustomTexture(const TavroNativeUiCustomTextureRequest&)> resolve;
    std::function<std::uint64_t()> generation;
};

class TavroNativeA32UiTextureProvider : public tavro::ui::UiTextureProvider {
public:
    using FontTextureResolver = std::function<void(const TavroPicaTextureState&, TavroPicaResourceSnapshot&)>;

    // The pack may be null.
    TavroNativeA32UiTextureProvider(const TavroPicaPhysicalMemoryView& view, const TopScreenTextureOverridePack* pack)
        : view_(&view), pack_(pack) {}

    void SetCustomTextureSource(TavroNativeUiCustomTextureSource source) { customSource_ = std::move(source); }
    const TavroNativeUiCustomTextureSource& CustomTextureSource() const { return customSource_; }

    // Resolves nothing in this build: false with "interface textures are not available in this build".
    bool Resolve(const tavro::ui::UiTextureIdentity& /*identity*/, tavro::ui::UiTexturePixels& pixels,
                 std::string* error) const override {
        pixels.Reset();
        if (error != nullptr) *error = "interface textures are not available in this build";
        return false;
    }

    FontTextureResolver fontTextureResolver;

private:
    const TavroPicaPhysicalMemoryView* view_;
    const TopScreenTextureOverridePack* pack_;
    TavroNativeUiCustomTextureSource customSource_;
};

}  // namespace TavroNativeGame
