#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tavro::recomp::a32 {
class MemoryBus;
}

namespace TavroNativeGame {

// One room the guest has loaded, identified by the content of its file's first 128 bytes.
struct NativeLoadedRoom {
    std::int32_t number = 0;  // 0..127
    std::uint64_t fingerprint = 0;
    std::uint32_t address = 0;  // guest address of the room file

    bool operator==(const NativeLoadedRoom&) const = default;
};

inline constexpr std::uint64_t kNativeRoomFingerprintBasis = 0x14650fb0739d0383ull;
inline constexpr std::uint32_t kNativeRoomFingerprintBytes = 128;

// 64-bit FNV-1a with this system's own offset basis; no bytes give the basis.
std::uint64_t NativeRoomFingerprint(std::span<const std::uint8_t> bytes);

// The rooms of the two room slots of the play context, slot 0 first; empty for play 0. A slot that
// cannot be read, holds a negative number or a null file, or repeats a listed number is skipped.
std::vector<NativeLoadedRoom> NativeLoadedRooms(std::uint32_t play, tavro::recomp::a32::MemoryBus& memory);

}  // namespace TavroNativeGame
