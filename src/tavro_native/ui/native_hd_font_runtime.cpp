#include "tavro_native/ui/native_hd_font_runtime.h"

namespace TavroNativeGame {

bool NativeHdFontRuntime::Load(const std::filesystem::path&, std::string* error, const std::string&) {
    if (error) *error = "HD fonts are not available in this build";
    return false;
}

void NativeHdFontRuntime::Resolve(const TavroPicaPhysicalMemoryView&, const TavroPicaTextureState&,
                                  TavroPicaResourceSnapshot&) const {}

void NativeHdFontRuntime::ObserveBlit(const tavro::recomp::a32::GuestState&, NativeA32Memory&) {}

void NativeHdFontRuntime::ObserveLookup(const tavro::recomp::a32::GuestState&, NativeA32Memory&) {}

}  // namespace TavroNativeGame
