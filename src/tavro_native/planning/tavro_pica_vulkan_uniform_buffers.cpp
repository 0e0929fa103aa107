/*
 * Packs a draw's shader uniforms into two fixed-size byte images, using plain memory copies at
 * fixed offsets. The vertex image is put together part by part, while the fragment image is the
 * record cut in two around three viewport words. The output is not cleared first, so the copies
 * together have to cover it.
 */
#include "tavro_native/planning/tavro_pica_vulkan_uniform_buffers.h"

#include <bit>
#include <cstring>
#include <type_traits>

namespace TavroNativeGame {

namespace {

// Words are copied in native byte order with no swapping.
static_assert(std::endian::native == std::endian::little, "the uniform buffers are little-endian images");
static_assert(std::is_trivially_copyable_v<TavroPicaVertexUniformState>);
static_assert(std::is_trivially_copyable_v<TavroPicaFragmentUniformState>);
// The record's 6100 bytes plus 12 make 6112, so a change in its size stops the build here.
static_assert(sizeof(TavroPicaFragmentUniformState) + 12 == kTavroPicaFragmentUniformBufferBytes,
              "the fragment buffer is the uniform record with the three depth words inserted");

constexpr std::size_t kVertexIntegersOffset = 16;
// The integers have the 64 bytes from 16 to 80; the floats take the 1536 after them, ending at
// 1616.
constexpr std::size_t kVertexFloatsOffset = 80;

void Put32(std::uint8_t* at, std::uint32_t value) { std::memcpy(at, &value, sizeof value); }

}  // namespace

void PackTavroPicaVertexUniformBuffer(const TavroPicaVertexUniformState& uniforms, bool flipped,
                                      std::span<std::uint8_t, kTavroPicaVertexUniformBufferBytes> out) {
    static_assert(kVertexFloatsOffset + sizeof uniforms.float_uniforms == kTavroPicaVertexUniformBufferBytes);
    std::uint8_t* bytes = out.data();
    Put32(bytes, uniforms.boolean_mask);
    Put32(bytes + 4, flipped ? 1u : 0u);
    // Bytes 8 to 15 carry no value but are zeroed so nothing stale stays in the output.
    std::memset(bytes + 8, 0, kVertexIntegersOffset - 8);
    std::memcpy(bytes + kVertexIntegersOffset, uniforms.integer_uniforms.data(), sizeof uniforms.integer_uniforms);
    std::memcpy(bytes + kVertexFloatsOffset, uniforms.float_uniforms.data(), sizeof uniforms.float_uniforms);
}

void PackTavroPicaFragmentUniformBuffer(const TavroPicaFragmentUniformState& uniforms,
                                        const TavroPicaViewportState& viewport,
                                        std::span<std::uint8_t, kTavroPicaFragmentUniformBufferBytes> out) {
    constexpr std::size_t split = kTavroPicaFragmentDepthWordsOffset;
    const auto* state = reinterpret_cast<const std::uint8_t*>(&uniforms);
    std::uint8_t* bytes = out.data();
    std::memcpy(bytes, state, split);
    std::memcpy(bytes + split, &viewport.depth_range, 4);
    std::memcpy(bytes + split + 4, &viewport.near_plane, 4);
    Put32(bytes + split + 8, viewport.z_buffering ? 0u : 1u);
    // The tail moves up by 12: record byte 116 lands at 128, and the remaining 5984 bytes end
    // exactly at 6112.
    std::memcpy(bytes + split + 12, state + split, sizeof uniforms - split);
}

}  // namespace TavroNativeGame
