/*
 * Checks the fingerprint taken over a room's first bytes and the list of rooms built from the two
 * room slots of a play context in guest memory. The listing test works out its expected
 * fingerprints with the same NativeRoomFingerprint, so the hash itself is checked only by the
 * first test. The listing steps run on one bus and poke over what earlier steps left in the slots,
 * so moving a step changes what the others see.
 */
#include "tavro_native/scene/native_loaded_rooms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tavro_test/sparse_memory_bus.h"

namespace TavroNativeGame {
namespace {

// Takes two digits at a time, so "1fdc25" gives 0x1f, 0xdc, 0x25, and a single digit left at the
// end is dropped.
std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

TEST(NativeRoomFingerprint, AgreesWithAnIndependentFnv1a) {
    // Random inputs hashed by a separate python3 FNV-1a with this offset basis.
    struct Case {
        std::string hex;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {"", 0x14650fb0739d0383ull},
        {"08", 0x44bd33d473cd0531ull},
        {"1fdc25", 0x8435254fb74228e7ull},
        {"fc775adba1f71d6522d540d01adcc17c", 0x4c2b690aae0ec1f1ull},
        {"34f4f8db874c8e605e9f6b25c0404cc9a83cad145a9e6f6098eb5f205c6a8e3715e0545247cd4aae189b0e27c7d65206269b2692"
         "0bac7d14f4148c9343b09a44735b010ba92d70d9eabe264d7442e52a9fbb25ce733d291c906c791d55df2a4bc8b5501ee478d9bd66"
         "de0cf8392de7c2c79ad15e7ef67618ddc0c04434734380",
         0xc99c0b0decbc2b7eull},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> bytes = FromHex(c.hex);
        EXPECT_EQ(NativeRoomFingerprint(bytes), c.expected) << c.hex.size() / 2 << " bytes";
    }
}

constexpr std::uint32_t kRoomsPlay = 0x00800000;

// Both fields of the second slot lie 0x3DC above those of the first: 0x4C30 to 0x500C and 0x4FFC
// to 0x53D8.
void PokeRoom(tavro_test::SparseMemoryBus& bus, int slot, std::uint8_t number, std::uint32_t file) {
    bus.Poke8(kRoomsPlay + (slot == 0 ? 0x4C30 : 0x500C), number);
    bus.Poke32(kRoomsPlay + (slot == 0 ? 0x4FFC : 0x53D8), file);
}

std::uint64_t FingerprintOf(tavro_test::SparseMemoryBus& bus, std::uint32_t file) {
    std::vector<std::uint8_t> bytes(128);
    for (std::uint32_t i = 0; i < 128; ++i) bytes[i] = bus.Peek8(file + i);
    return NativeRoomFingerprint(bytes);
}

TEST(NativeLoadedRooms, ReadsBothSlotsAndSkipsWhatCannotBeARoom) {
    tavro_test::SparseMemoryBus bus;
    for (std::uint32_t i = 0; i < 128; ++i) {
        bus.Poke8(0x01000000 + i, static_cast<std::uint8_t>(i * 7));
        bus.Poke8(0x01100000 + i, static_cast<std::uint8_t>(i * 3 + 1));
    }
    const std::uint64_t first = FingerprintOf(bus, 0x01000000);
    const std::uint64_t second = FingerprintOf(bus, 0x01100000);
    ASSERT_NE(first, second);

    EXPECT_TRUE(NativeLoadedRooms(0, bus).empty());

    PokeRoom(bus, 0, 4, 0x01000000);
    PokeRoom(bus, 1, 9, 0x01100000);
    EXPECT_EQ(NativeLoadedRooms(kRoomsPlay, bus),
              (std::vector<NativeLoadedRoom>{{4, first, 0x01000000}, {9, second, 0x01100000}}));

    PokeRoom(bus, 1, 4, 0x01100000);  // the same number twice: one room
    EXPECT_EQ(NativeLoadedRooms(kRoomsPlay, bus), (std::vector<NativeLoadedRoom>{{4, first, 0x01000000}}));

    // 0x80 is -128 as a signed byte. Slot 1 still holds number 4 and is now listed, because a
    // skipped slot does not claim its number.
    PokeRoom(bus, 0, 0x80, 0x01000000);  // negative number
    EXPECT_EQ(NativeLoadedRooms(kRoomsPlay, bus), (std::vector<NativeLoadedRoom>{{4, second, 0x01100000}}));

    PokeRoom(bus, 0, 0xFF, 0x01000000);
    // 127 is the largest number that is not negative, so here the zero file address alone rules
    // the room out.
    PokeRoom(bus, 1, 127, 0);  // no file
    EXPECT_TRUE(NativeLoadedRooms(kRoomsPlay, bus).empty());

    PokeRoom(bus, 0, 2, 0x01000000);
    // 0xFFFFFFC0 + 128 is 0x100000040, which no longer fits in 32 bits.
    PokeRoom(bus, 1, 3, 0xFFFFFFC0);  // the 128 bytes would run past the guest space
    // One refused byte, the last of the 128, is enough to drop slot 0.
    bus.RefuseReadsAt(0x01000000 + 127);
    EXPECT_TRUE(NativeLoadedRooms(kRoomsPlay, bus).empty());

    PokeRoom(bus, 1, 3, 0x01100000);
    bus.RefuseReadsAt(kRoomsPlay + 0x53D8);
    EXPECT_TRUE(NativeLoadedRooms(kRoomsPlay, bus).empty());

    // A play context so high that its slots do not fit.
    EXPECT_TRUE(NativeLoadedRooms(0xFFFFF000, bus).empty());
}

}  // namespace
}  // namespace TavroNativeGame
