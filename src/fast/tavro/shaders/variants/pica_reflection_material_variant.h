#pragma once

// Whether a draw may describe its surface for screen-space reflections in the material guide, and
// from what: explicit texture material parameters or the program's own specular signal. Pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fast/tavro/settings/reflection_material_profiles.h"
#include "tavro_native/shader/pica_shader_hook_layout.h"

namespace Fast::Tavro {

struct PicaReflectionMaterialDrawInfo {
    std::uint8_t color_target = 0;             // 1 when the draw writes a colour target
    std::uint8_t fragment_operation_mode = 0;  // 0 default; shadow rendering and the others disqualify
    std::uint8_t depth_test = 0;
    std::uint8_t depth_write = 0;
    std::uint8_t color_write_mask = 0;  // bits 0 to 2 red, green, blue
};

// Classification results.
namespace PicaReflectionClass {
inline constexpr std::uint8_t kSpecular = 0;  // eligible: material from the program's specular signal
inline constexpr std::uint8_t kDisabled = 1;
inline constexpr std::uint8_t kNoColorTarget = 2;
inline constexpr std::uint8_t kOperationMode = 3;
inline constexpr std::uint8_t kNoDepth = 4;  // not both depth-tested and depth-writing
inline constexpr std::uint8_t kNoColorWrites = 5;
inline constexpr std::uint8_t kMissingHooks = 6;
inline constexpr std::uint8_t kNoSpecularSignal = 7;
inline constexpr std::uint8_t kExplicit = 8;  // eligible with explicit material parameters
}  // namespace PicaReflectionClass

struct PicaReflectionMaterialShaderVariant {
    std::string source;  // empty unless rewritten
    std::uint64_t key = 0;
    std::uint8_t reflection_class = PicaReflectionClass::kDisabled;
};

std::uint8_t ClassifyPicaReflectionMaterialDraw(const Renderer3ds::PicaShaderHookLayout& hooks,
                                                const PicaReflectionMaterialDrawInfo& info, bool enabled,
                                                const std::optional<ReflectionMaterialParameters>& explicit_material);

// The same on the program text, by searching the lines the guide builders emit.
std::uint8_t ClassifyPicaReflectionMaterialDraw(std::string_view source, const PicaReflectionMaterialDrawInfo& info,
                                                bool enabled,
                                                const std::optional<ReflectionMaterialParameters>& explicit_material);

PicaReflectionMaterialShaderVariant BuildPicaReflectionMaterialShaderVariant(
    std::string_view source, std::uint64_t base_key, const PicaReflectionMaterialDrawInfo& info, bool enabled,
    const std::optional<ReflectionMaterialParameters>& explicit_material);

}  // namespace Fast::Tavro
