#pragma once

// The extra player animations as one guest image: the .csab files of an XJQ archive whose names
// match the ten dash slots, copied behind a header of handle cells (row 0 adult, row 1 child).

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace TavroNativeGame {

inline constexpr std::uint32_t kTopScreenJorvExtBase = 0x6000000;
inline constexpr std::uint32_t kTopScreenJorvExtHandleCells = 0x80;  // image offset of row 0; row 1 is 64 bytes on
// The image never reaches the next runtime region ("actor_light_overflow" at 0x6100000).
inline constexpr std::uint64_t kTopScreenJorvExtMaxSize = 0x100000;
inline constexpr std::uint32_t kTopScreenJorvExtMagic = 0x584A5354;  // "TSJX" as a little-endian word
inline constexpr std::size_t kTopScreenJorvExtSlots = 10;

// Title animation number each slot replaces.
inline constexpr std::array<std::uint16_t, kTopScreenJorvExtSlots> kTopScreenJorvExtAnimations = {
    108, 109, 154, 155, 196, 295, 296, 365, 373, 374};

// Entries an older build patched in the animation table; bit i of the legacy mask names entry i.
inline constexpr std::array<std::uint16_t, 13> kLegacyPatchedEntries = {108, 109, 154, 155, 196, 295, 296,
                                                                        365, 373, 374, 138, 139, 360};

struct TopScreenJorvExtImage {
    std::vector<std::uint8_t> bytes;
    std::uint32_t archiveHash = 0;
    bool available[2][kTopScreenJorvExtSlots]{};
};

// Slot of a title animation number, or -1.
int TopScreenJorvExtSlotOf(std::uint32_t animation);

// 32-bit FNV-1a.
std::uint32_t TopScreenJorvExtHash(std::span<const std::uint8_t> bytes);

// Builds the image for guest address `base`. On failure `*out` is unchanged and `*error` (when not null)
// holds the message.
bool BuildTopScreenJorvExtImage(std::span<const std::uint8_t> archive, std::uint32_t base, TopScreenJorvExtImage* out,
                                std::string* error);

}  // namespace TavroNativeGame
