#pragma once

// Room and scene file images (YQK command lists) read through guest memory: their sun, sky and time
// header, whether a room is an interior, its room models copied out, and the keys of its shell.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tavro_native/scene/native_loaded_rooms.h"

namespace tavro::recomp::a32 {
class MemoryBus;
}  // namespace tavro::recomp::a32

namespace TavroNativeGame {

struct NativeSunHeader {
    std::uint32_t alternateHeaderOffset = 0;  // 0 when no alternate header was followed
    std::optional<std::uint32_t> meshHeaderOffset;
    std::optional<std::uint8_t> sunSwitch;
    std::optional<std::uint8_t> skySelector;
    std::optional<std::uint8_t> lightingMode;
    std::optional<std::uint8_t> hour;
    std::optional<std::uint8_t> minute;
    std::optional<std::uint8_t> timeSpeed;
};

// Guest memory holds relocated entry pointers; a file image holds offsets from the file's start.
enum class NativeRoomShadowSource : std::uint8_t { GuestMemory = 0, FileImage = 1 };

// `first` is the guest address of the file image; setup 0..16 picks the alternate header.
std::optional<NativeSunHeader> ReadNativeSunHeader(std::uint32_t first, std::uint32_t setup,
                                                   tavro::recomp::a32::MemoryBus& bus);

bool NativeRoomIsInterior(const std::optional<NativeSunHeader>& room, const std::optional<NativeSunHeader>& scene);

std::uint64_t NativeRoomSunFingerprint(std::uint64_t roomFingerprint, std::uint32_t alternateHeaderOffset);

// The shell key: continues the hash over each blob's length (8 bytes) and bytes.
std::uint64_t NativeRoomSunContentFingerprint(std::uint64_t hash, std::span<const std::vector<std::uint8_t>> blobs);

// The room's models, one blob each in ascending address order. The error text (may be null) is
// empty on success; no fault reaches the caller.
std::optional<std::vector<std::vector<std::uint8_t>>> CaptureNativeRoomShadowCmbs(
    const NativeLoadedRoom& room, tavro::recomp::a32::MemoryBus& bus, NativeRoomShadowSource source,
    std::string* error, std::uint32_t setup);

}  // namespace TavroNativeGame
