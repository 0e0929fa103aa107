#include "tavro_native/ui/tavro_native_a32_ui_texture_provider.h"

namespace TavroNativeGame {

bool TavroNativeA32UiTextureProvider::Resolve(const tavro::ui::UiTextureIdentity& /*identity*/,
                                              tavro::ui::UiTexturePixels& pixels, std::string* error) const {
    pixels.Reset();
    if (error != nullptr) *error = "interface textures are not available in this build";
    return false;
}

}  // namespace TavroNativeGame
