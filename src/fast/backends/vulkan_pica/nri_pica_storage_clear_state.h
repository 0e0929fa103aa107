#pragma once

#include <string>

#include "fast/tavro/interop/nri_storage_clear_binding.h"

namespace nri {
struct CoreInterface;
}  // namespace nri

namespace Fast::Tavro {

class NriInteropContext;

// The texts a pass names itself by.
struct NriPicaPassTexts {
    const char* not_initialized = "";
    const char* environment_switch = "";  // exactly "0" disables the pass
    const char* disabled = "";
    const char* core_unavailable = "";
};

// What a native PICA pass that clears through the kit holds: the interop context, its core table and a
// storage clear binding, and the reason the pass is unavailable (empty when it is available).
struct NriPicaStorageClearState {
    explicit NriPicaStorageClearState(const NriPicaPassTexts& texts) : texts(texts), reason(texts.not_initialized) {}

    bool Initialize(NriInteropContext& interop);
    void Shutdown();
    bool Available() const;

    NriPicaPassTexts texts;
    NriInteropContext* context = nullptr;
    const nri::CoreInterface* core = nullptr;
    NriStorageClearBinding clear;
    std::string reason;
};

}  // namespace Fast::Tavro
