#pragma once

// What a generated fragment program declares and where its hook points lie, found by byte scans of
// the exact texts the fragment generator emits. Pure; any thread.

#include <cstdint>
#include <string_view>

#include "tavro_native/shader/pica_shader_hook_layout.h"

namespace Fast::Tavro {

// Bits of PicaShaderHookLayout::flags as the analysis sets them.
namespace PicaShaderHookFlag {
inline constexpr std::uint32_t kNormalQuaternion = 0x1;
inline constexpr std::uint32_t kColorOutput = 0x2;
inline constexpr std::uint32_t kNormalGuideOutput = 0x4;
inline constexpr std::uint32_t kMaterialGuideOutput = 0x8;
inline constexpr std::uint32_t kAmbientGuideOutput = 0x10;
inline constexpr std::uint32_t kAmbientOcclusionReady = 0x20;
inline constexpr std::uint32_t kSecondaryColor = 0x40;
inline constexpr std::uint32_t kToonPoint = 0x80;
inline constexpr std::uint32_t kPrimaryColor = 0x100;
inline constexpr std::uint32_t kViewVector = 0x200;
inline constexpr std::uint32_t kCombinerOutput = 0x400;
inline constexpr std::uint32_t kRoundedPrimaryReused = 0x800;
inline constexpr std::uint32_t kNormalValue = 0x1000;
inline constexpr std::uint32_t kLightingPoint = 0x2000;
inline constexpr std::uint32_t kSecondaryBeforeSpecular = 0x4000;
inline constexpr std::uint32_t kFogFactor = 0x8000;
}  // namespace PicaShaderHookFlag

// PicaShaderTextureCoordinate::mode values the analysis recognises.
inline constexpr std::uint8_t kPicaTextureLookupFlipped = 1;
inline constexpr std::uint8_t kPicaTextureLookupProjective = 2;

Renderer3ds::PicaFragmentOutputContract AnalyzePicaFragmentOutputContract(std::string_view source);

// Version 10 and the contract always; offsets, flags and texture facts only when "void main()" and its
// balanced body are found. Never sets `lighting_end_offset`.
Renderer3ds::PicaShaderHookLayout AnalyzePicaFragmentShaderHooks(std::string_view source);

}  // namespace Fast::Tavro
