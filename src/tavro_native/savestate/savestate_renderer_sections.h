#pragma once

// The renderer snapshots of a savestate's "runtime" object: the visual replay block, the texture
// cache, the colour targets, the presentation state and the guest framebuffer identities, with the
// limits and validity rules both directions enforce.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "tavro_native/savestate/savestate_records.h"

namespace TavroNativeGame {

inline constexpr std::uint64_t kSavestateMaxVisualReplayBytes = 268'435'456;
inline constexpr std::uint64_t kSavestateMaxPixelBytesPerKind = 536'870'912;
inline constexpr std::size_t kSavestateMaxCachedTextures = 4096;
inline constexpr std::size_t kSavestateMaxColorTargets = 64;
inline constexpr std::size_t kSavestateMaxDisplayImages = 64;
inline constexpr std::size_t kSavestateMaxGuestFramebuffers = 64;
inline constexpr std::size_t kSavestateMaxCopySpans = 4096;

// Bytes of a decoded mip chain at 4 bytes per pixel; empty for a zero extent, a level count outside
// 1 to 32, or a size that does not fit 64 bits.
std::optional<std::uint64_t> SavestateMipChainBytes(std::uint32_t width, std::uint32_t height, std::uint8_t levels);

// Adds "native_pica_visual_replay_state", "native_pica_texture_cache", "native_pica_color_targets"
// and "native_pica_presentation_state" to `runtime`, in that order of checking; false with the
// first invalid record's message.
bool EncodeSavestateRendererSections(const NativeA32SavestateRuntimeState& state, nlohmann::json& runtime,
                                     std::string* error);
// The "native_pica_guest_framebuffers" group: identity fields only, written when available.
nlohmann::json EncodeSavestateGuestFramebuffers(const NativeA32SavestateRuntimeState::GuestFramebuffers& framebuffers);

// Reads the five groups present in `runtime` into `state`, appending accepted records, in the order
// visual replay, texture cache, guest framebuffers, colour targets, presentation state. False with
// the first failure's message; a missing required member or a value of the wrong kind throws.
bool DecodeSavestateRendererSections(const nlohmann::json& runtime, NativeA32SavestateRuntimeState& state,
                                     std::string* error);

}  // namespace TavroNativeGame
