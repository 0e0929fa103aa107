/*
 * Fixes the texts and numbers that saved mappings are built from, and checks what the mapping
 * bases answer when a subclass overrides no more than it must. BothTargets joins a button mapping
 * and an axis direction mapping over one shared input base, so both sides can be asked through a
 * single object. The other tests compare formatted identifiers, record keys and enum values with
 * literals. Identifiers carry these numbers and serve as keys in the settings, so a changed value
 * or format would leave records saved earlier under names that are no longer looked up.
 */
#include "vorn/controller/controldevice/controller/mapping/ControllerMapping.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "vorn/controller/ControllerVocabulary.h"
#include "vorn/controller/controldevice/controller/mapping/ControllerAxisDirectionMapping.h"
#include "vorn/controller/controldevice/controller/mapping/ControllerButtonMapping.h"
#include "vorn/controller/controldevice/controller/mapping/ControllerMappingRecords.h"
#include "vorn/utils/StringHelper.h"

namespace {

namespace Records = Vorn::MappingRecords;
using Vorn::PhysicalDeviceType;

// A mapping onto both a button and a stick direction that overrides nothing optional, so the bases'
// own answers show. The virtual base is built once, by this class.
class BothTargets : public Vorn::ControllerButtonMapping, public Vorn::ControllerAxisDirectionMapping {
public:
    // All three initialisers take the type, but the shared input base gets it from the first one:
    // C++ skips whatever the two middle bases would pass to a virtual base. The right stick and
    // Down are fixed values for the tests to find again.
    BothTargets(PhysicalDeviceType type, uint8_t port, uint32_t bitmask)
        : Vorn::ControllerInputMapping(type),
          Vorn::ControllerButtonMapping(type, port, bitmask),
          Vorn::ControllerAxisDirectionMapping(type, port, Vorn::StickIndex::RightStick, Vorn::Direction::Down) {}

    // Both middle bases are given a port, so the one meant is named through the button base. The
    // text is formatted on each call and not stored, which is why a changed port shows at once.
    std::string GetButtonMappingId() override {
        return StringHelper::Sprintf(Records::kKeyboardKeyToButtonId, Vorn::ControllerButtonMapping::mPortIndex,
                                           mBitmask, 30);
    }
    // Adds its bit and keeps the others, so several mappings can write to one pad: 0x1 combined
    // with 0x10 gives 0x11.
    void UpdatePad(uint32_t& padButtons) override { padButtons |= mBitmask; }
    float GetNormalizedAxisDirectionValue() override { return 0; }
    std::string GetAxisDirectionMappingId() override { return ""; }
    void SaveToConfig() override {}
    void EraseFromConfig() override {}
};

TEST(ControllerMappingTest, TheBasesAnswerUnknownAndShareOneDeviceType) {
    const auto mapping = std::make_shared<BothTargets>(PhysicalDeviceType::Mouse, 1, 0x10);
    // Naming the base picks one of the two inherited versions and also bypasses virtual dispatch,
    // so this is the base's own answer.
    EXPECT_EQ(mapping->Vorn::ControllerButtonMapping::GetMappingType(), Vorn::MappingType::Unknown);
    EXPECT_EQ(static_cast<int>(mapping->Vorn::ControllerAxisDirectionMapping::GetMappingType()), 255);
    // This conversion compiles only because the input base is inherited virtually; with two copies
    // of it the reference would be ambiguous.
    Vorn::ControllerInputMapping& input = *mapping;
    EXPECT_EQ(input.GetPhysicalDeviceName(), "Unknown");
    EXPECT_EQ(input.GetPhysicalInputName(), "Unknown");
    EXPECT_EQ(input.GetPhysicalDeviceType(), PhysicalDeviceType::Mouse);
    EXPECT_EQ(mapping->GetBitmask(), 0x10u);
    EXPECT_EQ(mapping->GetDirection(), Vorn::Direction::Down);

    // The port is part of the identifier, so a moved mapping has a new one.
    EXPECT_EQ(mapping->GetButtonMappingId(), "P1-B16-KB30");
    // Moves the button side to port 3; the bitmask and the scancode in the identifier stay as they
    // were.
    mapping->Vorn::ControllerButtonMapping::SetPortIndex(3);
    EXPECT_EQ(mapping->GetButtonMappingId(), "P3-B16-KB30");
    uint32_t pad = 0x1;
    mapping->UpdatePad(pad);
    EXPECT_EQ(pad, 0x11u);
}

TEST(ControllerMappingTest, IdentifiersAndRecordKeys) {
    // Each row formats one identifier or key and gives the exact text expected. The bitmask is
    // printed as a signed int, so 0x80000000 appears as -2147483648 and the identifier gets a
    // second dash in a row with its separator omitted from neither. A direction of 1 ends in P,
    // while 0 and -1 both end in N. Record keys are put together from a prefix that already ends
    // in a dot, the identifier, another dot and the field name.
    const struct {
        std::string formatted;
        const char* expected;
    } cases[] = {
        {StringHelper::Sprintf(Records::kKeyboardKeyToButtonId, 0, 1, 30), "P0-B1-KB30"},
        {StringHelper::Sprintf(Records::kKeyboardKeyToButtonId, 0, static_cast<int>(0x80000000u), 30),
         "P0-B-2147483648-KB30"},
        {StringHelper::Sprintf(Records::kMouseButtonToButtonId, 1, 0x8000, 2), "P1-B32768-MOUSE2"},
        {StringHelper::Sprintf(Records::kSDLButtonToButtonId, 2, 0x1000, 6), "P2-B4096-SDLB6"},
        {StringHelper::Sprintf(Records::kSDLAxisDirectionToButtonId, 0, 0x10, 5, Records::AxisDirectionSign(1)),
         "P0-B16-SDLA5-ADP"},
        {StringHelper::Sprintf(Records::kSDLAxisDirectionToButtonId, 0, 0x8, 3, Records::AxisDirectionSign(-1)),
         "P0-B8-SDLA3-ADN"},
        {StringHelper::Sprintf(Records::kSDLAxisDirectionToButtonId, 0, 0x8, 3, Records::AxisDirectionSign(0)),
         "P0-B8-SDLA3-ADN"},
        {StringHelper::Sprintf(Records::kMouseWheelToButtonId, 0, 1, 3), "P0-B1-WHEEL3"},
        {StringHelper::Sprintf(Records::kKeyboardKeyToAxisDirectionId, 0, 0, 2, 17), "P0-S0-D2-KB17"},
        {StringHelper::Sprintf(Records::kMouseButtonToAxisDirectionId, 0, 1, 3, 4), "P0-S1-D3-MOUSE4"},
        {StringHelper::Sprintf(Records::kSDLAxisDirectionToAxisDirectionId, 3, 1, 0, 2, Records::AxisDirectionSign(1)),
         "P3-S1-D0-SDLA2-ADP"},
        {StringHelper::Sprintf(Records::kSDLButtonToAxisDirectionId, 0, 0, 1, 14), "P0-S0-D1-SDLB14"},
        {StringHelper::Sprintf(Records::kMouseWheelToAxisDirectionId, 0, 0, 0, 1), "P0-S0-D0-WHEEL1"},
        {StringHelper::Sprintf(Records::kSDLGyroId, 2), "P2"},
        {std::string(Records::kButtonPrefix) + "P0-B1-KB30." + Records::kButtonClassField,
         ".Controllers.ButtonMappings.P0-B1-KB30.ButtonMappingClass"},
        {std::string(Records::kAxisDirectionPrefix) + "P0-S0-D2-KB17." + Records::kAxisDirectionClassField,
         ".Controllers.AxisDirectionMappings.P0-S0-D2-KB17.AxisDirectionMappingClass"},
        {std::string(Records::kGyroPrefix) + "P0." + Records::kGyroClassField,
         ".Controllers.GyroMappings.P0.GyroMappingClass"},
        {std::string(Records::kRumblePrefix) + "P0." + Records::kRumbleClassField,
         ".Controllers.RumbleMappings.P0.RumbleMappingClass"},
        {std::string(Records::kLEDPrefix) + "P0." + Records::kLEDClassField,
         ".Controllers.LEDMappings.P0.LEDMappingClass"},
    };
    for (const auto& test : cases) EXPECT_EQ(test.formatted, test.expected);
}

// The names are looked up by enum value, so the array must keep the order of the enum, including
// the entries for the count and the unknown button. EXPECT_STREQ compares the text and not the
// pointers.
TEST(ControllerVocabularyTest, ValuesAndNames) {
    EXPECT_STREQ(Vorn::mouseBtnNames[static_cast<int>(Vorn::MouseBtn::LEFT)], "MouseLeft");
    EXPECT_STREQ(Vorn::mouseBtnNames[static_cast<int>(Vorn::MouseBtn::MIDDLE)], "MouseMiddle");
    EXPECT_STREQ(Vorn::mouseBtnNames[static_cast<int>(Vorn::MouseBtn::RIGHT)], "MouseRight");
    EXPECT_STREQ(Vorn::mouseBtnNames[static_cast<int>(Vorn::MouseBtn::BACKWARD)], "MouseBackward");
    EXPECT_STREQ(Vorn::mouseBtnNames[static_cast<int>(Vorn::MouseBtn::FORWARD)], "MouseForward");
    EXPECT_STREQ(Vorn::mouseBtnNames[static_cast<int>(Vorn::MouseBtn::MOUSE_BTN_COUNT)], "MOUSE_BTN_COUNT");
    EXPECT_STREQ(Vorn::mouseBtnNames[static_cast<int>(Vorn::MouseBtn::MOUSE_BTN_UNKNOWN)], "MOUSE_BTN_UNKNOWN");
    // These numbers go into identifiers and into the KeyboardScancode field: A is 30, hence KB30.
    // They do not follow the alphabet, so a value cannot be worked out from its neighbour.
    const std::pair<Vorn::KbScancode, int> keys[] = {
        {Vorn::KbScancode::Escape, 1},        {Vorn::KbScancode::W, 17},          {Vorn::KbScancode::A, 30},
        {Vorn::KbScancode::S, 31},            {Vorn::KbScancode::D, 32},          {Vorn::KbScancode::Space, 57},
        {Vorn::KbScancode::ArrowUp, 328},     {Vorn::KbScancode::ArrowLeft, 331}, {Vorn::KbScancode::ArrowRight, 333},
        {Vorn::KbScancode::ArrowDown, 336},   {Vorn::KbScancode::KeypadEnter, 284}, {Vorn::KbScancode::Delete, 339},
    };
    for (const auto& [key, value] : keys) EXPECT_EQ(static_cast<int>(key), value);
    EXPECT_EQ(static_cast<int>(Vorn::WheelDirection::UNKNOWN), 5);
    EXPECT_EQ(static_cast<int>(Vorn::PhysicalDeviceType::SDLGamepad), 2);
    // One byte is just enough for the value 255 that Unknown has in the first test.
    EXPECT_EQ(sizeof(Vorn::MappingType), 1u);
}

}  // namespace
