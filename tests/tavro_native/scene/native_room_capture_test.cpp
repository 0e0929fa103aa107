/*
 * Runs the readers of room and scene data against small images of guest memory: the sun header
 * chosen by setup, the interior decision, the capture of a room's models, the keys built from them
 * and the grouping of scenes by time settings. ImageBus refuses addresses outside its images, so a
 * reader that strays gets a failed read instead of stray bytes. Capture starts from an entry made
 * by Listed, whose fingerprint reflects the bus at that moment, so changing the first 128 bytes
 * afterwards makes the capture fail.
 */
#include "tavro_native/scene/native_room_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tavro_native/guest/memory_bus.h"
#include "tavro_native/scene/native_environment_group.h"

namespace TavroNativeGame {
namespace {

constexpr std::uint32_t kBase = 0x08000000;  // where the fixture images were relocated to

// A file that does not open records a failure but does not stop the test, since ASSERT_TRUE cannot
// be used in a function that returns a value; the result is then empty.
std::vector<std::uint8_t> CaptureFixture(const std::string& name) {
    std::ifstream file(std::string(TAVRO_ROOM_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Guest memory of a few file images; every other address refuses.
class ImageBus : public tavro::recomp::a32::MemoryBus {
public:
    // Images must not overlap, because Byte looks only in the one with the nearest start at or
    // below the address. Placing at the same address again replaces the image.
    void Place(std::uint32_t address, std::vector<std::uint8_t> bytes) { images_[address] = std::move(bytes); }
    // Stores the low byte first, as Read32 expects. The four bytes have to lie in placed images,
    // since the pointer from Byte is used directly; Poke8 asks the same of its byte.
    void Poke32(std::uint32_t address, std::uint32_t value) {
        for (int k = 0; k < 4; ++k) *Byte(address + k) = static_cast<std::uint8_t>(value >> (8 * k));
    }
    void Poke8(std::uint32_t address, std::uint8_t value) { *Byte(address) = value; }

    // Goes byte by byte, so a word may span two adjoining images, and out is written only once all
    // four bytes were read.
    bool Read32(std::uint32_t address, std::uint32_t* out) override {
        std::uint32_t value = 0;
        for (std::uint32_t k = 0; k < 4; ++k) {
            std::uint8_t byte = 0;
            if (!Read8(address + k, &byte)) return false;
            value |= std::uint32_t{byte} << (8 * k);
        }
        *out = value;
        return true;
    }
    bool Write32(std::uint32_t, std::uint32_t) override { return false; }
    bool Read8(std::uint32_t address, std::uint8_t* out) override {
        const std::uint8_t* byte = Byte(address);
        if (byte == nullptr) return false;
        *out = *byte;
        return true;
    }

private:
    std::uint8_t* Byte(std::uint32_t address) {
        // upper_bound gives the first image that starts above the address, so the one before it is
        // the only candidate. With a 0x40-byte image at 0x200000, address 0x200040 selects it, but
        // the distance 0x40 is not below the size and the result is null.
        auto it = images_.upper_bound(address);
        if (it == images_.begin()) return nullptr;
        --it;
        if (address - it->first >= it->second.size()) return nullptr;
        return &it->second[address - it->first];
    }
    std::map<std::uint32_t, std::vector<std::uint8_t>> images_;
};

NativeLoadedRoom Listed(ImageBus& bus, std::uint32_t address) {
    std::vector<std::uint8_t> head(128);
    for (std::uint32_t i = 0; i < 128; ++i) bus.Read8(address + i, &head[i]);
    return NativeLoadedRoom{0, NativeRoomFingerprint(head), address};
}

struct Captured {
    std::optional<std::vector<std::vector<std::uint8_t>>> blobs;
    std::string error;
};

Captured CaptureImage(const std::string& name, NativeRoomShadowSource source = NativeRoomShadowSource::GuestMemory) {
    ImageBus bus;
    bus.Place(kBase, CaptureFixture(name));
    Captured out;
    out.blobs = CaptureNativeRoomShadowCmbs(Listed(bus, kBase), bus, source, &out.error, 0);
    return out;
}

// In this image the entry for setup n lies at 0x80 + 4 × (n - 1): 0x80 for setup 1, 0x84 for setup
// 2, 0x88 for setup 3.
TEST(ReadNativeSunHeader, FollowsAlternateHeadersBySetup) {
    ImageBus bus;
    bus.Place(kBase, CaptureFixture("alternate_headers.yqk"));
    const auto main = ReadNativeSunHeader(kBase, 0, bus);
    ASSERT_TRUE(main);
    EXPECT_EQ(main->alternateHeaderOffset, 0u);
    EXPECT_EQ(main->sunSwitch, std::optional<std::uint8_t>{0});
    EXPECT_EQ(main->lightingMode, std::optional<std::uint8_t>{1});

    const auto first = ReadNativeSunHeader(kBase, 1, bus);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->alternateHeaderOffset, 0x60u);
    EXPECT_EQ(first->sunSwitch, std::optional<std::uint8_t>{9});

    // Entry 3 is 0, so setup 3 follows entry 2.
    const auto third = ReadNativeSunHeader(kBase, 3, bus);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->alternateHeaderOffset, 0x40u);
    EXPECT_EQ(third->sunSwitch, std::optional<std::uint8_t>{7});

    // Setup 2 whose entry is 0 keeps reading the main header.
    bus.Poke32(kBase + 0x84, 0);
    // Setup 3 has to be checked before entry 2 is cleared, because its offset 0x40 comes through
    // that entry.
    const auto second = ReadNativeSunHeader(kBase, 2, bus);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->alternateHeaderOffset, 0u);
    EXPECT_EQ(second->sunSwitch, std::optional<std::uint8_t>{0});

    // A list shorter than the setup, and entries that are not multiples of 8.
    EXPECT_FALSE(ReadNativeSunHeader(kBase, 5, bus));
    bus.Poke32(kBase + 0x80, 0x61);
    EXPECT_FALSE(ReadNativeSunHeader(kBase, 1, bus));
    EXPECT_FALSE(ReadNativeSunHeader(kBase, 17, bus));
}

TEST(ReadNativeSunHeader, RefusesLoopsAndListsWithoutAnEnd) {
    struct Case {
        const char* name;
        std::uint32_t setup;
        bool read;
    };
    for (const Case c : {Case{"jump_back.yqk", 1, false}, Case{"no_end_marker.yqk", 0, false},
                         Case{"end_at_256.yqk", 0, true}}) {
        ImageBus bus;
        bus.Place(kBase, CaptureFixture(c.name));
        EXPECT_EQ(ReadNativeSunHeader(kBase, c.setup, bus).has_value(), c.read) << c.name;
    }
    ImageBus bus;
    EXPECT_FALSE(ReadNativeSunHeader(0, 0, bus));
    EXPECT_FALSE(ReadNativeSunHeader(0xFC000000u, 0, bus));
    // A list running into the top of the address space stops instead of wrapping.
    std::vector<std::uint8_t> top(0x20, 0);
    // The 0x20 bytes are four commands of 8 bytes, none with the 0x14 that ends a list, and they
    // stop at 0xFBFFFFE0 + 0x20 = 0xFC000000, the address refused just above.
    bus.Place(0xFBFFFFE0u, top);
    EXPECT_FALSE(ReadNativeSunHeader(0xFBFFFFE0u, 0, bus));
}

TEST(NativeRoomIsInterior, NeedsTheSunSwitchOrAnIndoorSky) {
    NativeSunHeader room;
    NativeSunHeader scene;
    EXPECT_FALSE(NativeRoomIsInterior(room, scene));
    room.sunSwitch = 1;
    // A sun switch of 1 decides alone, so the missing scene header does not matter.
    EXPECT_TRUE(NativeRoomIsInterior(room, std::nullopt));
    room.sunSwitch = 0;
    scene.lightingMode = 1;
    scene.skySelector = 0;
    EXPECT_TRUE(NativeRoomIsInterior(room, scene));
    // The lighting mode is still 1, so the sky selector alone turns the answer.
    scene.skySelector = 1;
    EXPECT_FALSE(NativeRoomIsInterior(room, scene));
    EXPECT_FALSE(NativeRoomIsInterior(std::nullopt, scene));
}

TEST(CaptureNativeRoomShadowCmbs, CopiesEachModelOnceInAddressOrder) {
    const std::vector<std::uint8_t> model = CaptureFixture("one_triangle.cmb");
    const Captured two = CaptureImage("room_two_models.yqk");
    ASSERT_TRUE(two.blobs) << two.error;
    EXPECT_EQ(two.error, "");
    ASSERT_EQ(two.blobs->size(), 2u);
    // The two models have equal bytes and still give two blobs, so equal content alone does not
    // merge them.
    EXPECT_EQ((*two.blobs)[0], model);
    EXPECT_EQ((*two.blobs)[1], model);

    const Captured same = CaptureImage("room_same_model_twice.yqk");
    ASSERT_TRUE(same.blobs);
    EXPECT_EQ(same.blobs->size(), 1u);

    const Captured unrelocated = CaptureImage("room_type2_unrelocated.yqk", NativeRoomShadowSource::FileImage);
    ASSERT_TRUE(unrelocated.blobs) << unrelocated.error;
    EXPECT_EQ(unrelocated.blobs->size(), 1u);
}

TEST(CaptureNativeRoomShadowCmbs, ReportsWhyNothingWasCaptured) {
    struct Case {
        const char* name;
        NativeRoomShadowSource source;
        const char* error;
    };
    // The last two images are captured without error in the test above; only the source differs
    // here, so it is the reading of the pointers that fails.
    const Case cases[] = {
        {"room_65_entries.yqk", NativeRoomShadowSource::GuestMemory, "unreadable or malformed room data"},
        {"room_type1.yqk", NativeRoomShadowSource::GuestMemory, "unreadable or malformed room data"},
        // Relocated pointers read as offsets run far past the room.
        {"room_two_models.yqk", NativeRoomShadowSource::FileImage, "YQK relative pointer out of range"},
        // Offsets read as relocated pointers lie before the room.
        {"room_type2_unrelocated.yqk", NativeRoomShadowSource::GuestMemory, "relocated mesh entries precede the room"},
    };
    for (const Case& c : cases) {
        const Captured captured = CaptureImage(c.name, c.source);
        EXPECT_FALSE(captured.blobs) << c.name;
        EXPECT_EQ(captured.error, c.error) << c.name;
    }
}

TEST(CaptureNativeRoomShadowCmbs, CapturesNothingFromARoomReplacedAfterListing) {
    ImageBus bus;
    bus.Place(kBase, CaptureFixture("room_two_models.yqk"));
    const NativeLoadedRoom room = Listed(bus, kBase);
    // Byte 127 is the last one the fingerprint covers. The room was listed before the change, so
    // its fingerprint no longer fits the memory.
    bus.Poke8(kBase + 127, 0x5A);
    std::string error;
    EXPECT_FALSE(CaptureNativeRoomShadowCmbs(room, bus, NativeRoomShadowSource::GuestMemory, &error, 0));
    EXPECT_EQ(error, "unreadable or malformed room data");
}

TEST(CaptureNativeRoomShadowCmbs, ChecksTheModelMagicAndItsSize) {
    ImageBus bus;
    bus.Place(kBase, CaptureFixture("room_same_model_twice.yqk"));
    // The model starts at 0x400, past the 128 fingerprinted bytes, with its magic first and its
    // size at 0x404.
    bus.Poke8(kBase + 0x400, 'x');
    std::string error;
    EXPECT_FALSE(CaptureNativeRoomShadowCmbs(Listed(bus, kBase), bus, NativeRoomShadowSource::GuestMemory, &error, 0));
    EXPECT_EQ(error, "CMB chunk missing");
    bus.Poke8(kBase + 0x400, 'c');
    bus.Poke32(kBase + 0x404, 0x10000000u);  // declared far beyond the image
    EXPECT_FALSE(CaptureNativeRoomShadowCmbs(Listed(bus, kBase), bus, NativeRoomShadowSource::GuestMemory, &error, 0));
    bus.Poke32(kBase + 0x404, 67);
    EXPECT_FALSE(CaptureNativeRoomShadowCmbs(Listed(bus, kBase), bus, NativeRoomShadowSource::GuestMemory, &error, 0));
    EXPECT_EQ(error, "unreadable or malformed room data");
}

TEST(NativeRoomSunFingerprint, KeepsTheRoomFingerprintWithoutAnAlternateHeader) {
    // Offset 0 is what ReadNativeSunHeader reports for the main header, so such a room keeps its
    // key.
    EXPECT_EQ(NativeRoomSunFingerprint(0x0123456789abcdefull, 0), 0x0123456789abcdefull);
    EXPECT_NE(NativeRoomSunFingerprint(0x0123456789abcdefull, 0x40), 0x0123456789abcdefull);
    EXPECT_NE(NativeRoomSunFingerprint(0x0123456789abcdefull, 0x40), NativeRoomSunFingerprint(0x0123456789abcdefull, 0x48));
}

TEST(NativeRoomSunContentFingerprint, FoldsEachBlobsLengthBeforeItsBytes) {
    // Same bytes split differently give different keys.
    const std::vector<std::vector<std::uint8_t>> one = {{1, 2, 3}};
    // Without the lengths both lists would feed 1, 2, 3 to the hash; with them the first feeds 3,
    // 1, 2, 3 and the second 2, 1, 2, 1, 3.
    const std::vector<std::vector<std::uint8_t>> two = {{1, 2}, {3}};
    EXPECT_NE(NativeRoomSunContentFingerprint(kNativeRoomFingerprintBasis, one),
              NativeRoomSunContentFingerprint(kNativeRoomFingerprintBasis, two));
    EXPECT_EQ(NativeRoomSunContentFingerprint(77, {}), 77u);
}

// A play context at 0x100000 over a scene image and a room image.
class EnvironmentGroupTest : public ::testing::Test {
protected:
    static constexpr std::uint32_t kPlay = 0x100000;
    static constexpr std::uint32_t kScene = 0x200000;
    static constexpr std::uint32_t kRoom = 0x300000;

    void SetUp() override {
        // 0x5400 bytes reach past the second slot's file address at 0x53D8. Zero bytes give both
        // slots number 0 and leave the second without a file.
        bus.Place(kPlay, std::vector<std::uint8_t>(0x5400, 0));
        bus.Place(0x588E40, std::vector<std::uint8_t>(4, 0));
        bus.Place(kScene, std::vector<std::uint8_t>(0x40, 0));
        bus.Place(kRoom, std::vector<std::uint8_t>(0x40, 0));
        bus.Poke32(kPlay + 0x110, kScene);
        bus.Poke32(kPlay + 0x4FFC, kRoom);
        Command(kScene, 0, 0x11, 0x00000001u);  // sky selector 1, lighting mode 0
        Command(kScene, 1, 0x14, 0);
    }
    void Command(std::uint32_t file, std::uint32_t index, std::uint8_t code, std::uint32_t data) {
        bus.Poke32(file + index * 8, code);
        bus.Poke32(file + index * 8 + 4, data);
    }
    // Packs the time low byte first: 12:30 at speed 4 becomes 12 | 30 << 8 | 4 << 16 = 0x00041E0C.
    // The final 0x14 ends the list, and each call overwrites the same three commands.
    void Room(std::uint8_t sun, std::uint8_t hour, std::uint8_t minute, std::uint8_t speed) {
        Command(kRoom, 0, 0x12, std::uint32_t{sun} << 8);
        Command(kRoom, 1, 0x10, hour | minute << 8 | speed << 16);
        Command(kRoom, 2, 0x14, 0);
    }
    ImageBus bus;
};

TEST_F(EnvironmentGroupTest, ClassesScenesByTheirTimeSettings) {
    struct Case {
        std::uint8_t sun, hour, minute, speed;
        std::optional<SceneEnvironmentGroup> group;
    };
    // An hour of 255 sets no fixed time, and the speed then decides: 0 or 255 keeps the time at
    // entry, 4 lets it flow. With hour 12 the speed makes no difference. Hour 24 and minute 60 are
    // out of range and give no group, unless the sun switch already makes the room indoor.
    const Case cases[] = {
        {0, 255, 30, 0, SceneEnvironmentGroup::OutdoorTimeAtEntry},
        {0, 255, 255, 255, SceneEnvironmentGroup::OutdoorTimeAtEntry},
        {0, 255, 30, 4, SceneEnvironmentGroup::OutdoorTimeFlows},
        {0, 12, 30, 0, SceneEnvironmentGroup::OutdoorFixedTime},
        {0, 12, 30, 4, SceneEnvironmentGroup::OutdoorFixedTime},
        {0, 24, 30, 0, std::nullopt},
        {0, 12, 60, 0, std::nullopt},
        {1, 24, 60, 0, SceneEnvironmentGroup::Indoor},
    };
    for (const Case& c : cases) {
        Room(c.sun, c.hour, c.minute, c.speed);
        std::uint64_t key = 99;
        EXPECT_EQ(CaptureNativeEnvironmentGroup(kPlay, bus, &key), c.group)
            << int{c.sun} << " " << int{c.hour} << ":" << int{c.minute} << " speed " << int{c.speed};
        // The key is set even when the time gives no group: 0x200000 × 256 = 0x20000000.
        EXPECT_EQ(key, std::uint64_t{kScene} * 256);
    }
}

TEST_F(EnvironmentGroupTest, GivesNoGroupWithoutARoomOrPlayContext) {
    Room(0, 12, 30, 0);
    ASSERT_TRUE(CaptureNativeEnvironmentGroup(kPlay, bus, nullptr));
    bus.Poke8(kPlay + 0x4C30, 0x80);  // negative room number
    EXPECT_FALSE(CaptureNativeEnvironmentGroup(kPlay, bus, nullptr));
    std::uint64_t key = 5;
    EXPECT_FALSE(CaptureNativeEnvironmentGroup(0, bus, &key));
    EXPECT_EQ(key, 0u);
    // This is 0xFFFFAC24: its word at 0x53D8 takes 0xFFFFFFFC to 0xFFFFFFFF and just fits, but no
    // image lies there to read.
    EXPECT_FALSE(CaptureNativeEnvironmentGroup(0xFFFFFFFFu - 0x53DB, bus, nullptr));
    // An indoor sky in the scene header.
    bus.Poke8(kPlay + 0x4C30, 0);
    // 0x00010000 has 0 in the low byte, the sky selector, and 1 in the third, the lighting mode, a
    // pair that NativeRoomIsInterior takes as indoors.
    Command(kScene, 0, 0x11, 0x00010000u);
    EXPECT_EQ(CaptureNativeEnvironmentGroup(kPlay, bus, nullptr), SceneEnvironmentGroup::Indoor);
}

}  // namespace
}  // namespace TavroNativeGame
