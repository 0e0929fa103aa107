#pragma once

// Checks of renderer-state snapshots read back from a savestate, and the depth word encodings the
// backend uses when it moves depth in and out of its images. Every check runs before the renderer
// changes anything, and every byte count is computed in 64 bits so no stored extent can wrap it.

#include <cstdint>
#include <span>
#include <string>

#include "fast/records/pica_presentation_state_snapshot.h"
#include "fast/records/pica_render_target_color_snapshot.h"
#include "fast/records/pica_texture_cache_entry_snapshot.h"

namespace Fast {

// Texture and copy-producer entries: extents within `maxImageDimension`, byte lists of their exact
// size, supported wrap modes and no key twice. False with the first refusal's text.
bool ValidatePicaTextureCacheSnapshots(std::span<const Renderer3ds::PicaTextureCacheEntrySnapshot> entries,
                                       std::uint32_t maxImageDimension, std::string* error);

// Whether the colour snapshots were stored at guest extent (the first one carries permille 0).
bool PicaColorSnapshotsAtGuestExtent(std::span<const Renderer3ds::PicaRenderTargetColorSnapshot> targets);
// The scale a colour restore runs at: the settings' scale for guest-extent snapshots or for native ones
// saved at that scale, else the scale the first snapshot was saved at; the current scale with none.
float PicaColorRestoreWantedScale(std::span<const Renderer3ds::PicaRenderTargetColorSnapshot> targets,
                                  float settingsScale, float currentScale);
// The permille every snapshot must carry once the renderer runs at `currentScale`.
std::uint16_t PicaColorRestoreExpectedPermille(bool guestExtent, float currentScale);
// Colour snapshots against the expected permille: extents within `maxImageDimension`, lists of their
// exact size for the mode and no key twice.
bool ValidatePicaColorTargetSnapshots(std::span<const Renderer3ds::PicaRenderTargetColorSnapshot> targets,
                                      std::uint16_t expectedPermille, std::uint32_t maxImageDimension,
                                      std::string* error);

// Display images and the last presented transfer; the depth associations' targets are the backend's
// to check.
bool ValidatePicaPresentationSnapshot(const Renderer3ds::PicaPresentationStateSnapshot& state,
                                      std::uint32_t maxImageDimension, std::string* error);

// Depth a restore may write: [0, 1], negative zero included; NaN, infinities and the rest refused.
bool NativePicaDepthRestoreValueValid(float depth);
// The D24 word of a depth value, rounded half away from zero, clamped to [0, 1] first.
std::uint32_t EncodeNativePicaD24Depth(float depth);
// The depth value of a D24S8 word: its low 24 bits over 2^24 - 1.
float DecodeNativePicaD24Depth(std::uint32_t word);

}  // namespace Fast
