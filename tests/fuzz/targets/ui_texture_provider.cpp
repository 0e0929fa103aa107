// The interface texture provider over a texture object and a surface taken from the input.

#include <array>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "fuzz_targets.h"
#include "tavro_native/pica/tavro_pica_physical_memory_view.h"
#include "tavro_native/ui/tavro_native_a32_ui_texture_provider.h"

namespace tavro_fuzz_ui_texture_provider {

namespace {

using TavroNativeGame::TavroNativeA32UiTextureProvider;
using TavroNativeGame::TavroPicaPhysicalMemoryView;

void Require(bool condition) {
    if (!condition) std::abort();
}

constexpr std::uint32_t kObject = 0x00001000;   // the texture object: input bytes 1 to 80
constexpr std::uint32_t kSurface = 0x00020000;  // the rest of the input, also PICA physical 0x00100000
constexpr std::uint32_t kPhysical = 0x00100000;

constexpr std::array<const char*, 6> kSemantics{
    "tavro/native/generated_text",           "tavro/native/sondrel_touch_hud",
    "tavro/native/pause_shared/hud_atlas",   "tavro/native/pause_shared/item_page_aux",
    "tavro/native/localized/file_select_active", "tavro/native/localized/unknown",
};

}  // namespace

// A resolve either yields exactly width x height RGBA8 texels or leaves the pixels empty with a reason.
TAVRO_FUZZ_TARGET(ui_texture_provider) {
    if (size < 81) return;
    std::vector<std::uint8_t> object(data + 1, data + 81);
    std::vector<std::uint8_t> surface(data + 81, data + size);
    const auto read = [&](std::uint32_t guest, std::uint64_t length) -> std::span<const std::uint8_t> {
        const auto within = [&](std::uint32_t base, const std::vector<std::uint8_t>& bytes) {
            return guest >= base && guest - base <= bytes.size() && length <= bytes.size() - (guest - base);
        };
        if (within(kObject, object)) return std::span<const std::uint8_t>(object).subspan(guest - kObject, length);
        if (within(kSurface, surface)) return std::span<const std::uint8_t>(surface).subspan(guest - kSurface, length);
        return {};
    };
    const TavroPicaPhysicalMemoryView view({{kPhysical, kSurface, surface.size()}}, read, {}, {});
    TavroNativeA32UiTextureProvider provider(view, nullptr);
    std::uint32_t surfaceAddress = 0;
    std::memcpy(&surfaceAddress, &object[76], 4);
    const tavro::ui::UiTextureIdentity identity{kObject, surfaceAddress, kSemantics[data[0] % kSemantics.size()]};
    tavro::ui::UiTexturePixels pixels;
    std::string error;
    if (provider.Resolve(identity, pixels, &error)) {
        Require(pixels.width != 0 && pixels.height != 0);
        Require(pixels.rgba.size() == std::size_t{pixels.width} * pixels.height * 4);
    } else {
        Require(pixels.rgba.empty() && pixels.width == 0 && !error.empty());
    }
}

}  // namespace tavro_fuzz_ui_texture_provider
