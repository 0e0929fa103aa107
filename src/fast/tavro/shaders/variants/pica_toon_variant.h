#pragma once

// Toon shading of a generated fragment program: flat light bands, a tinted shadow band and a rim.
// Attached either at a hook offset of the program's layout (the instrumentation form), by searching
// the text (the standalone form) or inside the uber program. Pure; any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "fast/tavro/settings/pica_toon_telemetry.h"
#include "fast/tavro/settings/toon_settings.h"
#include "tavro_native/shader/pica_shader_hook_layout.h"

namespace Fast::Tavro {

struct PicaToonDrawInfo {
    std::uint8_t color_target = 0;  // 1 when the draw writes a colour target
    std::uint8_t depth_test = 0;
    std::uint8_t depth_write = 0;
    std::uint8_t blend = 0;             // blending enabled; the classification does not read it
    std::uint8_t color_write_mask = 0;  // bits 0 to 2 red, green, blue
};

// Indices into the layout's offset list (main_offset is 0) that the toon body is inserted at.
inline constexpr std::uint8_t kPicaToonLightingHook = 2;
inline constexpr std::uint8_t kPicaToonDepthLineHook = 3;

struct PicaToonInstrumentation {
    std::string declarations;
    std::string body;
    std::uint64_t key = 0;
    std::uint8_t hook_offset = kPicaToonDepthLineHook;
    std::uint8_t eligibility = static_cast<std::uint8_t>(PicaToonEligibility::ToonOff);
    std::uint8_t material_point = 0;  // 1 when the body goes to the material toon point
};

struct PicaToonShaderVariant {
    std::string source;  // empty unless eligible
    std::uint64_t key = 0;
    std::uint8_t eligibility = static_cast<std::uint8_t>(PicaToonEligibility::ToonOff);
    std::uint8_t material_point = 0;
};

PicaToonEligibility ClassifyPicaToonDraw(const PicaToonDrawInfo& info, ToonMode mode);

// `uniform_driven` reads the style from the TavroToonSurface block at binding 15, so one program
// serves every style; otherwise the style is written into the text as constants.
PicaToonInstrumentation BuildPicaToonInstrumentation(std::uint64_t base_key, const PicaToonDrawInfo& info,
                                                     ToonMode mode, const ToonStyleSettings& style,
                                                     const Renderer3ds::PicaShaderHookLayout& hooks,
                                                     bool uniform_driven);

PicaToonShaderVariant BuildPicaToonShaderVariant(std::string_view source, std::uint64_t base_key,
                                                 const PicaToonDrawInfo& info, ToonMode mode,
                                                 const ToonStyleSettings& style);

// The toon functions for the uber program: `block` declares the uber uniform block whose `toon`
// member holds the parameters; `lighting_expression` says whether the primary colour carries lighting.
std::string PicaToonUberDeclarations(std::string_view block, std::string_view lighting_expression);

// The GLSL struct ToonSurfaceParameters (eight vec4 in std140 blocks) and the toon library functions.
std::string_view ToonSurfaceLibraryText();

namespace PicaToonDetail {

// Library, parameter function and application functions for one program.
std::string Declarations(const ToonStyleSettings& style, bool has_lighting, bool uniform_driven);
std::uint64_t VariantKey(std::uint64_t base_key, ToonMode mode, const ToonStyleSettings& style);
// Fixed notation with six decimals, whatever the global locale.
std::string Float(float value);

}  // namespace PicaToonDetail

}  // namespace Fast::Tavro
