#pragma once

// Sizes, levels, filter and wrap codes of native PICA textures, and the per-frame upload budget that
// texture-pack replacements and material maps share. All sizes are 64-bit so that no guest value can
// overflow them before an allocation.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fast/records/pica_draw_view.h"

namespace Fast {

inline constexpr std::uint64_t kNativePicaUploadBudgetBytes = 33554432;  // 32 MiB per frame

// Encoded bytes of one level: each side raised to at least 8 and rounded up to a multiple of 8, times
// the format's bits per texel; none for a zero side, a format above 13 or a size past 64 bits.
std::optional<std::uint64_t> NativePicaEncodedMipSize(std::uint8_t format, std::uint32_t width, std::uint32_t height);
// Levels the hardware can hold for the view, limited by its maximum LOD level; 0 for a zero side.
std::uint32_t NativePicaMipLevelCount(const Renderer3ds::PicaTextureView& view);
// RGBA8 bytes of `levels` levels back to back from the base; none when any argument is 0.
std::optional<std::uint64_t> NativePicaDecodedMipChainSize(std::uint32_t width, std::uint32_t height,
                                                           std::uint32_t levels);
// The renderer's minification code: bit 0 linear filtering, bit 1 nearest mip, bit 2 linear mip.
std::uint8_t NativePicaMinFilter(bool linearFilter, bool linearMip, std::uint32_t levels);
// The renderer's wrap mode (0 clamp to edge, 1 repeat, 2 mirrored repeat) of a PICA wrap code; false
// with the reason for codes the renderer cannot sample.
bool DecodeNativePicaWrap(std::uint8_t code, std::uint8_t& mode, std::string* error);

// Bytes still allowed this frame after `uploaded` bytes; 0 once the budget is spent.
std::uint64_t NativePicaUploadBudgetRemaining(std::uint64_t uploaded);
// Whether one replacement of `bytes` may upload now: the frame's first upload always may, whatever its size.
bool NativePicaReplacementFitsBudget(std::uint64_t uploaded, std::uint64_t bytes);

// What the texture-pack runtime is told when a material's maps cannot be uploaded: "PBR material ", the
// texture hash as 16 upper-case hexadecimal digits, ": " and the message.
std::string NativePicaMaterialFailureReport(std::uint64_t textureHash, std::string_view message);

}  // namespace Fast
