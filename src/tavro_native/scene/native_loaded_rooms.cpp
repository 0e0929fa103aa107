/*
 * Reads two fixed slots of the play context through guest memory and lists the rooms found there.
 * A room is listed once its number, its file pointer and the whole 128-byte head of its file have
 * been read, and the head is then hashed into its key. Nothing is cached between calls.
 */
#include "tavro_native/scene/native_loaded_rooms.h"

#include <algorithm>
#include <array>

#include "tavro_native/guest/memory_bus.h"

namespace TavroNativeGame {

namespace {

struct RoomSlot {
    std::uint32_t number;   // offset of the signed room number byte
    std::uint32_t pointer;  // offset of the room file pointer
};
constexpr std::array<RoomSlot, 2> kRoomSlots = {{{0x4C30, 0x4FFC}, {0x500C, 0x53D8}}};

// address + offset + size must stay inside the 32-bit guest space.
bool Fits(std::uint32_t address, std::uint64_t extent) { return std::uint64_t{address} + extent <= 0x100000000ull; }

}  // namespace

std::uint64_t NativeRoomFingerprint(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = kNativeRoomFingerprintBasis;
    for (const std::uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::vector<NativeLoadedRoom> NativeLoadedRooms(std::uint32_t play, tavro::recomp::a32::MemoryBus& memory) {
    std::vector<NativeLoadedRoom> rooms;
    if (play == 0) return rooms;
    for (const RoomSlot& slot : kRoomSlots) {
        // The sums are checked in 64 bits before any address is formed; slot 1 needs play + 0x53DC
        // to stay within 0x100000000.
        if (!Fits(play, slot.number + 1ull) || !Fits(play, slot.pointer + 4ull)) continue;
        std::uint8_t number_byte = 0;
        std::uint32_t pointer = 0;
        if (!memory.Read8(play + slot.number, &number_byte) || !memory.Read32(play + slot.pointer, &pointer)) continue;
        // Bytes 0x80 to 0xFF turn negative here, so 0xFF becomes -1 and the slot is skipped.
        const auto number = static_cast<std::int8_t>(number_byte);
        if (number < 0 || pointer == 0 || !Fits(pointer, kNativeRoomFingerprintBytes)) continue;
        // Compares with listed rooms, so a slot 0 that failed does not block the same number in
        // slot 1.
        if (std::any_of(rooms.begin(), rooms.end(),
                        [&](const NativeLoadedRoom& room) { return room.number == number; })) {
            continue;
        }
        std::array<std::uint8_t, kNativeRoomFingerprintBytes> head{};
        bool read = true;
        for (std::uint32_t i = 0; i < head.size() && read; ++i) read = memory.Read8(pointer + i, &head[i]);
        if (!read) continue;
        rooms.push_back({number, NativeRoomFingerprint(head), pointer});
    }
    return rooms;
}

}  // namespace TavroNativeGame
