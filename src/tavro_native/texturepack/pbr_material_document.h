#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "tavro_native/texturepack/pica_pbr_material_parameters.h"
#include "tavro_native/texturepack/razizi_pbr_index.h"
#include "tavro_native/texturepack/razizi_texture_pack_records.h"

namespace Fast::Tavro {

// Slots 0 to 4 are the descriptor's maps; 5 to 7 only feed a packed ORM map.
enum class PbrMaterialImageSlot : std::size_t {
    Normal = 0,
    PackedOrm = 1,
    Emissive = 2,
    Height = 3,
    BaseColor = 4,
    Occlusion = 5,
    Roughness = 6,
    Metallic = 7,
};
inline constexpr std::size_t kPbrMaterialImageSlots = 8;
inline constexpr std::size_t kPbrMaterialDescriptorSlots = 5;

// One image slot of a material being edited.
struct PbrMaterialImage {
    std::filesystem::path path;
    std::shared_ptr<const ::Tavro::Renderer::RaziziTextureReplacement> image;
    std::future<::Tavro::Renderer::RaziziImageLoadResult> pendingLoad;
    bool exportOnSave = false;      // the user brought the image in: copy it into the pack
    bool exportWhenLoaded = false;  // moves into exportOnSave when the load completes
    std::string error;
};

// The editable copy of one PBR material of the active texture pack. Main thread only.
struct PbrMaterialDocument {
    std::filesystem::path packRoot;  // weakly canonical
    std::filesystem::path descriptorPath;
    std::uint64_t hash = 0;
    Renderer3ds::PicaPbrMaterialParameters parameters;
    std::array<PbrMaterialImage, kPbrMaterialImageSlots> images;
    std::array<std::uint32_t, 3> ormChannels{0, 0, 0};         // occlusion, roughness, metallic: 0 R .. 3 A
    std::array<float, 3> ormConstants{1.0f, 1.0f, 0.0f};       // used where a channel has no image
    bool separateOrmChannels = false;
    bool dirty = false;
    bool ormChannelsSeeded = false;
    bool isNew = false;
    std::string error;  // of the last failed save
};

// Throws the indexed material's error, or when its descriptor lies outside the pack.
PbrMaterialDocument OpenMaterialDocument(const std::filesystem::path& packFolder, std::uint64_t hash,
                                         const ::Tavro::Renderer::IndexedRaziziPbrMaterial* material);
// A slot above 7 throws std::out_of_range.
void LoadMaterialEditorImage(PbrMaterialDocument& document, std::size_t slot, const std::filesystem::path& file);
// Takes every finished load; never waits.
void PollMaterialEditorImages(PbrMaterialDocument& document);
bool MaterialImagesPending(const PbrMaterialDocument& document);
// The ORM map packed from the occlusion, roughness and metallic slots; throws when they cannot be.
std::shared_ptr<const ::Tavro::Renderer::RaziziTextureReplacement> PackMaterialOrm(const PbrMaterialDocument& document);
// Imports the user's images, writes the descriptor and asks for a rescan; false with `error` set otherwise.
bool SaveMaterialDocument(PbrMaterialDocument& document);

}  // namespace Fast::Tavro
