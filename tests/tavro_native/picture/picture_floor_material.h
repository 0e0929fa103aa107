#pragma once

// The pack material of the lit scene's textured floor, as a player sets it up: per-pixel PBR lighting and
// custom textures in the stored settings, and the material editor's descriptor for the floor's texture
// (its base colour's red halved, no maps of its own) in the pack folder. Held D-pad Left draws that floor.
// Shared by the lit scene runs and the memory benchmarks.

#include <filesystem>
#include <fstream>
#include <string>

namespace picture_floor_material {

// The floor texture's pack name, as the material editor shows it.
inline constexpr const char* kTextureName = "C84DECB7E186C5D6";

inline constexpr const char* kDescriptor = R"({
    "schema": "corvane.pbr-material", "version": 1, "shading": "metallic_roughness",
    "baseColor": {"factor": [0.501960813999176, 1.0, 1.0, 1.0], "source": "bound_texture", "texture": null},
    "emissive": {"factor": [0.0, 0.0, 0.0], "texture": null},
    "height": {"scale": 0.019999999552965164, "texture": null},
    "normal": {"convention": "+Y", "scale": 1.0, "texture": null},
    "orm": {"glossinessStrength": 1.0, "metallicFactor": 0.0, "minimumRoughness": 0.04500000178813934,
            "occlusionStrength": 1.0, "roughnessFactor": 0.25, "texture": null},
    "screenSpaceReflectionWeight": 1.0,
    "seamSoftening": {"channels": {"emissive": false, "height": true, "metallic": true, "normal": true,
                                   "occlusion": true, "roughness": true},
                      "enabled": false, "strength": 1.0, "width": 0.05000000074505806},
    "specularLevel": 1.0, "specularWeight": 1.0})";

inline constexpr const char* kSettings =
    R"({"Graphics": {"SchemaVersion": 15, "Preset": "Custom", "Effects": {"SurfaceLighting": )"
    R"("PerPixelPBR"}, "TexturePacks": {"Razizi": {"LoadCustomTextures": true}}}})";

// D-pad Left held from the first guest frame on.
inline constexpr const char* kLeftTimeline =
    R"({"schema": "tavro.native_game.input_timeline.v1", "frame_origin": "guest", )"
    R"("segments": [{"start_frame": 0, "end_frame_exclusive": 100000000, "buttons": ["left"]}]})";

// Writes the settings and the material under the data home a run gets as XDG_DATA_HOME, and the timeline
// to `timeline`.
inline void Write(const std::filesystem::path& dataHome, const std::filesystem::path& timeline) {
    const std::filesystem::path data = dataHome / "Velluna Sondrel";
    const std::filesystem::path pack = dataHome / "Razizi" / "load" / "textures" / "0000000000000000";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(pack);
    std::ofstream(data / "tavro_native_game.json") << kSettings;
    std::ofstream(pack / (std::string(kTextureName) + ".material.json")) << kDescriptor;
    std::ofstream(timeline) << kLeftTimeline;
}

}  // namespace picture_floor_material
