#include "tavro_native/input/quarrow_controller_selection.h"

#include <vector>

#include <gtest/gtest.h>

namespace Quarrow::Input {
namespace {

TEST(NormalizeControllerSerial, DropsSeparatorsAndLowersAsciiOnly) {
    EXPECT_EQ(NormalizeControllerSerial("AB:CD-01"), "abcd01");
    EXPECT_EQ(NormalizeControllerSerial("--::"), "");
    EXPECT_EQ(NormalizeControllerSerial("a_B Z\xC3\x84"), "a_b z\xC3\x84");  // other bytes kept
}

DeviceDescriptor Device(std::int32_t index, std::string guid, std::string serial = {}) {
    DeviceDescriptor device;
    device.index = index;
    device.guid = std::move(guid);
    device.serial = std::move(serial);
    return device;
}

TEST(SelectControllerDevice, PrefersPreviousThenLowestMatching) {
    const std::vector<DeviceDescriptor> devices = {
        Device(-4, "aa"), Device(1, "aa", "abcd01"), Device(3, "aa"), Device(5, "bb", "ffff"),
    };
    struct Case {
        const char* guid;
        const char* serial;
        std::int32_t preferred;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"", "", 3, 3},           // the previous one still matches
        {"", "", 7, 1},           // gone: the lowest
        {"", "", -4, 1},          // a negative index never matches, even as the previous one
        {"", "", -1, 1},
        {"bb", "", 1, 5},         // previous no longer matches the GUID
        {"BB", "", -1, -1},       // GUIDs compare case-sensitively
        {"", "AB:CD-01", -1, 1},  // serial normalised on both sides
        {"", "abcd01", 3, 1},     // a controller without serial never matches a serial
        {"aa", "ffff", -1, -1},
        {"cc", "", 1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SelectControllerDevice(devices, c.guid, c.serial, c.preferred), c.expected)
            << "guid '" << c.guid << "' serial '" << c.serial << "' preferred " << c.preferred;
    }
    EXPECT_EQ(SelectControllerDevice({}, "", "", 0), -1);
}

TEST(SelectControllerDevice, UnsortedDescriptorsStillGiveTheLowest) {
    const std::vector<DeviceDescriptor> devices = {Device(3, "aa"), Device(1, "aa")};
    EXPECT_EQ(SelectControllerDevice(devices, "", "", 3), 3);
    EXPECT_EQ(SelectControllerDevice(devices, "", "", 7), 1);
}

}  // namespace
}  // namespace Quarrow::Input
