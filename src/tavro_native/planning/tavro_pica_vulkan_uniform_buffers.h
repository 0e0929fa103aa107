#pragma once

// The uniform buffers a replayed draw hands to the backend, laid out as the generated programs'
// uniform blocks read them.

#include <cstddef>
#include <cstdint>
#include <span>

#include "tavro_native/planning/tavro_pica_vulkan_draw_overrides.h"

namespace TavroNativeGame {

inline constexpr std::size_t kTavroPicaVertexUniformBufferBytes = 1616;
inline constexpr std::size_t kTavroPicaFragmentUniformBufferBytes = 6112;
// Where the buffer carries the viewport's depth words, which the uniform record leaves out.
inline constexpr std::size_t kTavroPicaFragmentDepthWordsOffset = 116;

// Boolean bits, the flip flag, 8 zero bytes, the integer words and the float registers.
void PackTavroPicaVertexUniformBuffer(const TavroPicaVertexUniformState& uniforms, bool flipped,
                                      std::span<std::uint8_t, kTavroPicaVertexUniformBufferBytes> out);

// The record's bytes with the viewport's depth range, near plane and z-buffering-disabled flag
// inserted at byte 116.
void PackTavroPicaFragmentUniformBuffer(const TavroPicaFragmentUniformState& uniforms,
                                        const TavroPicaViewportState& viewport,
                                        std::span<std::uint8_t, kTavroPicaFragmentUniformBufferBytes> out);

}  // namespace TavroNativeGame
