/*
 * Drives ControllerButton from live input to saved settings and back, with smaller checks on the
 * identifier-list splitter and on deleting a device through its base. The fixture gives a small
 * table of defaults and reads the saved JSON, so a test can compare three things: the mappings a
 * button holds, the comma-terminated identifier list of its port, and the record kept under each
 * identifier. Input tests send events and read the outcome through UpdatePad. Binding tests call
 * AddOrEditButtonMappingFromRawPress twice: the first call finds no input, returns false and
 * starts capturing, then an input is sent, and the second call makes the mapping.
 */
#include "vorn/controller/controldevice/controller/ControllerButton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "controller_mapping_test_support.h"
#include "vorn/controller/controldevice/ControlDevice.h"
#include "vorn/controller/controldevice/controller/MappingIdList.h"
#include "vorn/controller/controldevice/controller/mapping/keyboard/KeyboardKeyToButtonMapping.h"
#include "vorn/controller/controldevice/controller/mapping/mouse/MouseButtonToButtonMapping.h"
#include "vorn/controller/controldevice/controller/mapping/mousewheel/MouseWheelToButtonMapping.h"
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLButtonToButtonMapping.h"

namespace {

using Vorn::ControllerButton;
using Vorn::KbEventType;
using Vorn::KbScancode;
using Vorn::MouseBtn;
using Vorn::PhysicalDeviceType;
using nlohmann::json;

class ControllerButtonTest : public controller_test::MappingTest {
protected:
    // Only bitmask 0x8000 has defaults here, one key and one SDL button. A button with another
    // bitmask, such as 16, gets nothing from these tables.
    std::shared_ptr<Vorn::ControllerDefaultMappings> Tables() override {
        return std::make_shared<Vorn::ControllerDefaultMappings>(
            Vorn::DefaultKeyboardKeyToButtonMappings{{0x8000, {KbScancode::X}}},
            Vorn::DefaultKeyboardKeyToAxisDirectionMappings{}, Vorn::DefaultSDLButtonToButtonMappings{{0x8000, {SDL_CONTROLLER_BUTTON_A}}},
            Vorn::DefaultSDLButtonToAxisDirectionMappings{}, Vorn::DefaultSDLAxisDirectionToButtonMappings{},
            Vorn::DefaultSDLAxisDirectionToAxisDirectionMappings{});
    }
    // Reads the saved settings anew on each call, so a check sees the latest save. The contains
    // test comes first because operator[] on a const json must not be given a missing key. An
    // absent port gives an empty object, on which contains() still works.
    json Port1() {
        const json saved = SavedVariables();
        return saved.contains("Controllers") ? saved["Controllers"].value("Port1", json::object()) : json::object();
    }
    json ButtonRecords() {
        const json saved = SavedVariables();
        return saved.contains("Controllers") ? saved["Controllers"].value("ButtonMappings", json::object())
                                             : json::object();
    }
    // Sorted, so that comparisons do not depend on the order in which the button's container is
    // walked.
    std::vector<std::string> Ids(ControllerButton& button) {
        std::vector<std::string> ids;
        for (const auto& [id, mapping] : button.GetAllButtonMappings()) ids.push_back(id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // Starts from zero, so the result holds just the bits this button's mappings set now.
    static uint32_t Pad(ControllerButton& button) {
        uint32_t pad = 0;
        button.UpdatePad(pad);
        return pad;
    }
};

// A comma closes a piece rather than separating two. So "a,,b," gives three pieces with an empty
// one in the middle, and ",a," begins with an empty piece. A last piece without its comma still
// counts, as "a" shows.
TEST(MappingIdListTest, ATrailingCommaEndsTheListAndEmptyPiecesAreKept) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"", {}},
        {"a,", {"a"}},
        {"a", {"a"}},
        {"a,,b,", {"a", "", "b"}},
        {",a,", {"", "a"}},
        {"a,,", {"a", ""}},
        {",", {""}},
    };
    for (const auto& [text, pieces] : cases) EXPECT_EQ(Vorn::MappingIdList::Split(text), pieces) << text;
}

TEST(ControlDeviceTest, APortHoldsAnyDeviceThroughTheBase) {
    struct Device : Vorn::ControlDevice {
        explicit Device(bool* destroyed) : Vorn::ControlDevice(2), destroyed(destroyed) {}
        // The override compiles only while the base destructor is virtual. The flag belongs to the
        // test body and must outlive the device.
        ~Device() override { *destroyed = true; }
        uint8_t Port() const { return mPortIndex; }
        bool* destroyed;
    };
    bool destroyed = false;
    auto device = std::make_unique<Device>(&destroyed);
    EXPECT_EQ(device->Port(), 2);
    // Ownership moves to a pointer of the base type, so the reset below deletes through
    // ControlDevice. Without a virtual destructor there, the flag would not be set reliably.
    std::unique_ptr<Vorn::ControlDevice> held = std::move(device);
    held.reset();
    EXPECT_TRUE(destroyed);
}

// Bitmask 0x8000 has the name A and gives the key AButtonMappingIds, while 16 has no name in this
// deck and gives 16ButtonMappingIds. Port index 0 is saved under Port1 and index 1 under Port2,
// but the identifiers keep the index itself: P0 and P1.
TEST_F(ControllerButtonTest, IdentifiersAreKeptUnderTheDeckNameOrTheDecimalBitmask) {
    ControllerButton unnamed(0, 16);
    unnamed.AddButtonMapping(std::make_shared<Vorn::KeyboardKeyToButtonMapping>(0, 16, KbScancode::A));
    unnamed.SaveButtonMappingIdsToConfig();
    ControllerButton named(1, 0x8000);
    named.AddButtonMapping(std::make_shared<Vorn::SDLButtonToButtonMapping>(1, 0x8000, 0));
    named.SaveButtonMappingIdsToConfig();
    const json saved = SavedVariables()["Controllers"];
    EXPECT_EQ(saved["Port1"]["Buttons"], json::parse(R"({"16ButtonMappingIds": "P0-B16-KB30,"})"));
    EXPECT_EQ(saved["Port2"]["Buttons"], json::parse(R"({"AButtonMappingIds": "P1-B32768-SDLB0,"})"));
    // The name comes from the argument, not from the button's own bitmask: this button has 16 and
    // still answers for 1 and 2.
    EXPECT_EQ(unnamed.GetConfigNameFromBitmask(1), "CRight");
    EXPECT_EQ(unnamed.GetConfigNameFromBitmask(2), "2");
}

TEST_F(ControllerButtonTest, ReloadTakesEveryPieceAndMakesMappingsOnlyFromValidRecords) {
    ControllerButton button(0, 16);
    button.AddButtonMapping(std::make_shared<Vorn::KeyboardKeyToButtonMapping>(0, 16, KbScancode::A));
    button.AddButtonMapping(std::make_shared<Vorn::MouseButtonToButtonMapping>(0, 16, MouseBtn::LEFT));
    button.AddDefaultMappings(PhysicalDeviceType::Mouse);  // no defaults, but every record is written
    EXPECT_EQ(ButtonRecords().size(), 2u);
    // The list is replaced by hand with four pieces: two with records, an empty one, and Missing,
    // which has none. Reloading must pass over the last two and still reach MOUSE0, which stands
    // after the empty piece.
    variables_->SetString(".Controllers.Port1.Buttons.16ButtonMappingIds", "P0-B16-KB30,,P0-B16-MOUSE0,Missing,");
    variables_->Save();

    // A fresh button, so whatever it holds after the reload came from the settings.
    ControllerButton reloaded(0, 16);
    reloaded.ReloadAllMappingsFromConfig();
    EXPECT_EQ(Ids(reloaded), (std::vector<std::string>{"P0-B16-KB30", "P0-B16-MOUSE0"}));
    // Loading changes no key: the unknown identifiers stay until the next save.
    EXPECT_EQ(Port1()["Buttons"]["16ButtonMappingIds"], "P0-B16-KB30,,P0-B16-MOUSE0,Missing,");

    // Clearing reaches the mappings, their records and the list. The Buttons object goes too,
    // instead of staying behind with an empty string in it.
    reloaded.ClearAllButtonMappings();
    EXPECT_TRUE(reloaded.GetAllButtonMappings().empty());
    EXPECT_FALSE(Port1().contains("Buttons")) << Port1().dump();
    EXPECT_TRUE(ButtonRecords().empty()) << ButtonRecords().dump();
    // A second fresh button shows that nothing is left in the settings to load again.
    ControllerButton again(0, 16);
    again.ReloadAllMappingsFromConfig();
    EXPECT_TRUE(again.GetAllButtonMappings().empty());
}

TEST_F(ControllerButtonTest, DefaultsClearsAndDeviceTypes) {
    ControllerButton button(0, 0x8000);
    button.AddDefaultMappings(PhysicalDeviceType::Keyboard);
    button.AddDefaultMappings(PhysicalDeviceType::SDLGamepad);
    // The identifiers follow from the tables: 0x8000 is 32768 in decimal, key X is scancode 45,
    // and SDL's A button is 0.
    EXPECT_EQ(Ids(button), (std::vector<std::string>{"P0-B32768-KB45", "P0-B32768-SDLB0"}));
    EXPECT_TRUE(button.HasMappingsForPhysicalDeviceType(PhysicalDeviceType::SDLGamepad));
    EXPECT_FALSE(button.HasMappingsForPhysicalDeviceType(PhysicalDeviceType::Mouse));
    EXPECT_EQ(ButtonRecords().size(), 2u);

    // Clearing by device type drops the gamepad mapping together with its record and rewrites the
    // list, while the keyboard mapping stays.
    button.ClearAllButtonMappingsForDeviceType(PhysicalDeviceType::SDLGamepad);
    EXPECT_EQ(Ids(button), std::vector<std::string>{"P0-B32768-KB45"});
    EXPECT_FALSE(ButtonRecords().contains("P0-B32768-SDLB0"));
    EXPECT_EQ(Port1()["Buttons"]["AButtonMappingIds"], "P0-B32768-KB45,");

    // Dropping an identifier keeps its record; clearing one erases it.
    button.ClearButtonMappingId("P0-B32768-KB45");
    EXPECT_TRUE(ButtonRecords().contains("P0-B32768-KB45"));
    EXPECT_FALSE(Port1().contains("Buttons"));
    auto mapping = std::make_shared<Vorn::KeyboardKeyToButtonMapping>(0, 0x8000, KbScancode::X);
    button.AddButtonMapping(mapping);
    // The lookup returns the very object that was added, and null for an identifier the button
    // does not hold.
    EXPECT_EQ(button.GetButtonMappingById("P0-B32768-KB45"), mapping);
    EXPECT_EQ(button.GetButtonMappingById("P0-B32768-KB46"), nullptr);
    // An unknown identifier removes nothing: the saved list afterwards still names the mapping
    // just added.
    button.ClearButtonMapping("Nothing");
    EXPECT_EQ(Port1()["Buttons"]["AButtonMappingIds"], "P0-B32768-KB45,");
    button.ClearButtonMapping(mapping);
    EXPECT_TRUE(ButtonRecords().empty());
    EXPECT_FALSE(Port1().contains("Buttons"));
}

TEST_F(ControllerButtonTest, KeyEventsStopAtTheFirstTakerButAllKeysUpReleasesEveryKey) {
    ControllerButton button(0, 0x1);
    for (const KbScancode key : {KbScancode::A, KbScancode::S, KbScancode::D}) {
        button.AddButtonMapping(std::make_shared<Vorn::KeyboardKeyToButtonMapping>(0, 0x1, key));
    }
    button.AddButtonMapping(std::make_shared<Vorn::MouseButtonToButtonMapping>(0, 0x1, MouseBtn::LEFT));
    button.AddButtonMapping(std::make_shared<Vorn::MouseWheelToButtonMapping>(0, 0x1, Vorn::WheelDirection::UP));
    EXPECT_EQ(Pad(button), 0u);
    // W has no mapping here and the button is not capturing, so the event is refused. The same
    // kind of event is accepted during a capture, as the raw press test shows.
    EXPECT_FALSE(button.ProcessKeyboardEvent(KbEventType::KeyDown, KbScancode::W));
    for (const KbScancode key : {KbScancode::A, KbScancode::S, KbScancode::D}) {
        EXPECT_TRUE(button.ProcessKeyboardEvent(KbEventType::KeyDown, key));
    }
    // Three held keys still give 0x1, not 3, because the mappings set the same bit instead of
    // adding to the pad.
    EXPECT_EQ(Pad(button), 0x1u);
    // Focus loss: no key of the button may stay held.
    EXPECT_TRUE(button.ProcessKeyboardEvent(KbEventType::AllKeysUp, KbScancode::Unknown));
    EXPECT_EQ(Pad(button), 0u);
    // Asks each mapping alone with a new pad, so a failure names the one still held. Had the
    // release stopped at its first taker, two of the three keys would show up here.
    for (const auto& [id, mapping] : button.GetAllButtonMappings()) {
        uint32_t pad = 0;
        mapping->UpdatePad(pad);
        EXPECT_EQ(pad, 0u) << id;
    }

    MouseOverGame();
    EXPECT_FALSE(button.ProcessMouseButtonEvent(true, MouseBtn::RIGHT));
    EXPECT_TRUE(button.ProcessMouseButtonEvent(true, MouseBtn::LEFT));
    EXPECT_EQ(Pad(button), 0x1u);
    EXPECT_TRUE(button.ProcessMouseButtonEvent(false, MouseBtn::LEFT));
    EXPECT_EQ(Pad(button), 0u);
}

TEST_F(ControllerButtonTest, RawPressBindsACapturedKey) {
    ControllerButton button(0, 0x8000);
    // The bitmask asked for (0x2) differs from the button's own (0x8000) on purpose. The argument
    // ends up in the mapping and its identifier, while the button's own bitmask picks the list
    // key, so AButtonMappingIds comes to hold P0-B2-KB30.
    EXPECT_FALSE(button.AddOrEditButtonMappingFromRawPress(0x2, ""));
    EXPECT_FALSE(Port1().contains("HasConfig"));
    // While capturing, a key-down is swallowed; a release in between forgets it.
    EXPECT_TRUE(button.ProcessKeyboardEvent(KbEventType::KeyDown, KbScancode::A));
    EXPECT_FALSE(button.ProcessKeyboardEvent(KbEventType::KeyUp, KbScancode::A));
    EXPECT_FALSE(button.AddOrEditButtonMappingFromRawPress(0x2, ""));
    EXPECT_TRUE(button.ProcessKeyboardEvent(KbEventType::KeyDown, KbScancode::A));
    EXPECT_TRUE(button.AddOrEditButtonMappingFromRawPress(0x2, ""));
    // The new mapping drives the bitmask asked for, and the capture is over.
    EXPECT_EQ(Ids(button), std::vector<std::string>{"P0-B2-KB30"});
    EXPECT_EQ(Port1()["HasConfig"], 1);
    EXPECT_EQ(Port1()["Buttons"]["AButtonMappingIds"], "P0-B2-KB30,");
    EXPECT_EQ(ButtonRecords()["P0-B2-KB30"]["KeyboardScancode"], 30);
    EXPECT_TRUE(button.ProcessKeyboardEvent(KbEventType::KeyDown, KbScancode::A));
    EXPECT_EQ(Pad(button), 0x2u);
    // The key is let go so that the next binding does not begin with it held.
    button.ProcessKeyboardEvent(KbEventType::KeyUp, KbScancode::A);

    // The same key again replaces the mapping and rewrites its record.
    variables_->SetInteger(".Controllers.ButtonMappings.P0-B2-KB30.KeyboardScancode", 99);
    // The planted 99 is saved before the rebinding, so finding 30 afterwards proves that the
    // record was written again.
    variables_->Save();
    EXPECT_FALSE(button.AddOrEditButtonMappingFromRawPress(0x2, ""));
    EXPECT_TRUE(button.ProcessKeyboardEvent(KbEventType::KeyDown, KbScancode::A));
    // Holding the old mapping keeps it alive, so the new one cannot reuse its address and the
    // inequality below is reliable.
    const auto before = button.GetButtonMappingById("P0-B2-KB30");
    EXPECT_TRUE(button.AddOrEditButtonMappingFromRawPress(0x2, ""));
    EXPECT_EQ(Ids(button), std::vector<std::string>{"P0-B2-KB30"});
    EXPECT_NE(button.GetButtonMappingById("P0-B2-KB30"), before);
    EXPECT_EQ(ButtonRecords()["P0-B2-KB30"]["KeyboardScancode"], 30);

    // Editing names the mapping replaced: its record goes first.
    EXPECT_FALSE(button.AddOrEditButtonMappingFromRawPress(0x2, "P0-B2-KB30"));
    EXPECT_TRUE(button.ProcessKeyboardEvent(KbEventType::KeyDown, KbScancode::S));
    EXPECT_TRUE(button.AddOrEditButtonMappingFromRawPress(0x2, "P0-B2-KB30"));
    EXPECT_EQ(Ids(button), std::vector<std::string>{"P0-B2-KB31"});
    // One record is left, that of key S (31): the record of the edited mapping was erased, not
    // orphaned.
    EXPECT_EQ(ButtonRecords().size(), 1u);
    EXPECT_EQ(Port1()["Buttons"]["AButtonMappingIds"], "P0-B2-KB31,");
}

TEST_F(ControllerButtonTest, RawPressPrefersTheMouseOverThePopupToSDLInput) {
    ASSERT_TRUE(StartSDL());
    controller_test::VirtualPad pad;
    ASSERT_TRUE(pad.Attached()) << SDL_GetError();
    Refresh();
    // Each binding starts with nothing pressed, takes one mouse input, then sees the pad's button.
    const auto bind = [&](ControllerButton& button, const auto& mouseInput) {
        // The previous binding left B pressed. Unless it is released, the first call would find it
        // and bind at once instead of starting a capture.
        pad.SetButton(SDL_CONTROLLER_BUTTON_B, false);
        EXPECT_FALSE(button.AddOrEditButtonMappingFromRawPress(0x8000, ""));
        mouseInput();
        // B is down in each case, so the identifier returned tells which input won: SDLB1 for the
        // pad, MOUSE or WHEEL for the mouse.
        pad.SetButton(SDL_CONTROLLER_BUTTON_B, true);
        EXPECT_TRUE(button.AddOrEditButtonMappingFromRawPress(0x8000, ""));
        return Ids(button);
    };

    MouseOverPopup();
    ControllerButton mouse(0, 0x8000);
    EXPECT_FALSE(mouse.ProcessMouseButtonEvent(true, MouseBtn::RIGHT));  // not capturing yet
    mouse.ProcessMouseButtonEvent(false, MouseBtn::RIGHT);
    EXPECT_EQ(bind(mouse, [&] { EXPECT_TRUE(mouse.ProcessMouseButtonEvent(true, MouseBtn::RIGHT)); }),
              std::vector<std::string>{"P0-B32768-MOUSE2"});
    // A release during the capture forgets the mouse button, so the choice falls to the pad
    // although the cursor is over the popup.
    ControllerButton released(0, 0x8000);
    EXPECT_EQ(bind(released, [&] {
                  EXPECT_TRUE(released.ProcessMouseButtonEvent(true, MouseBtn::RIGHT));
                  released.ProcessMouseButtonEvent(false, MouseBtn::RIGHT);
              }),
              std::vector<std::string>{"P0-B32768-SDLB1"});
    ControllerButton wheel(0, 0x8000);
    EXPECT_EQ(bind(wheel, [&] { Wheel(0, -1); }), std::vector<std::string>{"P0-B32768-WHEEL4"});
    // Stops the wheel, so the next case really starts without mouse input.
    Wheel(0, 0);
    ControllerButton still(0, 0x8000);
    EXPECT_EQ(bind(still, [] {}), std::vector<std::string>{"P0-B32768-SDLB1"});

    // Away from the popup a captured mouse button and wheel motion are ignored.
    MouseOverGame();
    ControllerButton away(0, 0x8000);
    EXPECT_EQ(bind(away, [&] {
                  // The press is still swallowed by the capture, even though it does not become
                  // the binding.
                  EXPECT_TRUE(away.ProcessMouseButtonEvent(true, MouseBtn::LEFT));
                  Wheel(1, 0);
              }),
              std::vector<std::string>{"P0-B32768-SDLB1"});
}

}  // namespace
