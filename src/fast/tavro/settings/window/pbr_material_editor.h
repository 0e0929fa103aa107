#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fast/tavro/settings/texture_catalog_runtime.h"
#include "tavro_native/texturepack/pbr_material_document.h"
#include "tavro_native/texturepack/razizi_texture_pack_runtime.h"

namespace Fast::Tavro {

inline constexpr std::size_t kMaterialEditorTextBytes = 4096;

// The material editor of the settings window; lives as long as the window.
struct PbrMaterialEditorState {
    TextureCatalogSelectionState catalogSelection;
    std::vector<::Tavro::Renderer::RaziziMaterialCatalogEntry> materials;
    std::uint64_t materialsGeneration = 0;
    std::optional<PbrMaterialDocument> document;
    std::uint64_t pendingSelection = 0;
    bool confirmSelection = false;
    bool confirmRemoval = false;  // the open material's removal waits for the player's answer
    std::array<std::array<char, kMaterialEditorTextBytes>, kPbrMaterialImageSlots> pathText{};  // UTF-8
    std::shared_ptr<const ::Tavro::Renderer::RaziziTextureReplacement> ormPreview;
    std::array<char, kMaterialEditorTextBytes> browserFolder{};
    std::vector<std::filesystem::directory_entry> browserEntries;
    int browserSlot = -1;  // the slot the chooser imports into; -1 while it is closed
    std::string browserError;
    std::string statusMessage;
};

// Copies text into a path buffer, cut to its 4095 bytes at a UTF-8 character boundary.
void SetMaterialEditorText(std::array<char, kMaterialEditorTextBytes>& buffer, std::string_view text);

// One frame of the editor, between the frame's ImGui begin and end; main thread only.
void DrawPbrMaterialEditor(PbrMaterialEditorState& state);

}  // namespace Fast::Tavro
