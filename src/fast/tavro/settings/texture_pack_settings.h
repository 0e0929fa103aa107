#pragma once

#include <string>

namespace Fast::Tavro {

// Section "TexturePacks.Razizi"; an empty directory means that it is not set.
struct RaziziTexturePackSettings {
    bool AdaptiveTextureMemory = true;
    bool DumpTextures = false;
    bool LoadCustomTextures = false;
    std::string LoadDirectory;
    std::string DumpDirectory;
};

// Section "TexturePacks".
struct GraphicsTexturePackSettings {
    RaziziTexturePackSettings Razizi;
};

}  // namespace Fast::Tavro
