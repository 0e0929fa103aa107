/*
 * Tests the title's control deck from key events to the pad records the game reads. The fixture
 * builds a context over a temporary settings.json; the tests then add key mappings to a port's
 * controller, send events through the deck and look at what is written to the pads. They also
 * cover default mappings and their saved form, simulated input lag, merging into a pad that
 * already holds input, and blocked input. A read adds to a pad, so a test that reuses one clears
 * it first.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "controller_mapping_test_support.h"
#include "vorn/Context.h"
#include "vorn/config/ConsoleVariable.h"
#include "vorn/controller/controldeck/ControlPort.h"
#include "vorn/controller/controldeck/LegacyControlDeck.h"
#include "vorn/controller/controldevice/controller/ControllerButton.h"
#include "vorn/controller/controldevice/controller/ControllerGyro.h"
#include "vorn/controller/controldevice/controller/ControllerLED.h"
#include "vorn/controller/controldevice/controller/ControllerRumble.h"
#include "vorn/controller/controldevice/controller/ControllerStick.h"
#include "vorn/controller/controldevice/controller/LegacyController.h"
#include "vorn/controller/controldevice/controller/mapping/keyboard/KeyboardKeyToAxisDirectionMapping.h"
#include "vorn/controller/controldevice/controller/mapping/keyboard/KeyboardKeyToButtonMapping.h"
#include "vorn/controller/controldevice/controller/mapping/mousewheel/WheelHandler.h"
#include "vorn_test_support.h"

namespace {

using namespace Vorn;

// Fourteen different single bits. 0x40 is not among them, so the tests use it as a button the
// title lacks. The lag test relies on the order: read i presses entry i.
constexpr uint32_t kTitleButtons[] = {0x8000, 0x4000, 0x0020, 0x0010, 0x2000, 0x1000, 0x0002,
                                      0x0001, 0x0008, 0x0004, 0x0200, 0x0100, 0x0800, 0x0400};

// The title deck installed in a framework context over a temporary configuration file.
class TitleDeckTest : public vorn_test::AppDirectoryTest {
protected:
    // The console variables and the deck are set up after the configuration they work on. A failed
    // ASSERT here leaves SetUp early, and GoogleTest then skips the test body.
    void SetUp() override {
        AppDirectoryTest::SetUp();
        auto* context = Context::CreateUninitializedInstance("Test", "test", "settings.json");
        ASSERT_TRUE(context->InitConfiguration());
        ASSERT_TRUE(context->InitConsoleVariables());
        deck_ = std::make_shared<Quarrow::Legacy::ControlDeck>();
        ASSERT_TRUE(context->InitControlDeck(deck_));
        window_ = std::make_shared<controller_test::WheelWindow>();
        ASSERT_TRUE(context->InitWindow(window_));
        variables_ = context->GetConsoleVariables();
    }
    // The buffer holds at most three steps and loses one per update without motion, so eight
    // updates empty it even if the first still picks up a waiting motion. The fixture's references
    // go before the base class tears down.
    void TearDown() override {
        // Let the process-wide wheel buffer run out for the next test.
        for (int i = 0; i < 8; ++i) WheelHandler::GetInstance()->Update();
        variables_.reset();
        deck_.reset();
        window_.reset();
        AppDirectoryTest::TearDown();
    }

    // Gives null when the port does not exist or its controller is of another type. The helpers
    // below use the result unchecked, so they need a port from 0 to 3.
    std::shared_ptr<Quarrow::Legacy::Controller> Title(uint8_t port) {
        return std::dynamic_pointer_cast<Quarrow::Legacy::Controller>(deck_->GetControllerByPort(port));
    }
    // The bitmask has to be one the controller was built with: GetButton returns null for others,
    // such as 0x40, and the result is used directly.
    void MapKey(uint8_t port, uint32_t bitmask, KbScancode key) {
        Title(port)->GetButton(bitmask)->AddButtonMapping(
            std::make_shared<KeyboardKeyToButtonMapping>(port, bitmask, key));
    }
    void Key(KbScancode key, bool down) {
        deck_->ProcessKeyboardEvent(down ? KbEventType::KeyDown : KbEventType::KeyUp, key);
    }
    // Output of jq on the saved configuration file.
    std::string Jq(const std::string& filter) {
        // The filter stands between single quotes in the shell command, so it must not contain
        // one. Error output is merged in, which makes a failed jq run show its message in the
        // failed comparison.
        const std::string command = "jq -r '" + filter + "' '" + (Dir() / "settings.json").string() + "' 2>&1";
        std::string output;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            std::array<char, 256> buffer{};
            while (fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) output += buffer.data();
            pclose(pipe);
        }
        while (!output.empty() && output.back() == '\n') output.pop_back();
        return output;
    }

    std::shared_ptr<Quarrow::Legacy::ControlDeck> deck_;
    std::shared_ptr<controller_test::WheelWindow> window_;
    std::shared_ptr<ConsoleVariable> variables_;
};

TEST_F(TitleDeckTest, FourPortsEachWithATitleControllerAndEveryComponent) {
    for (uint8_t port = 0; port < 4; ++port) {
        const auto controller = Title(port);
        ASSERT_NE(controller, nullptr) << int(port);
        EXPECT_EQ(controller->GetPortIndex(), port);
        std::set<uint32_t> bitmasks;
        for (const auto& [bitmask, button] : controller->GetAllButtons()) bitmasks.insert(bitmask);
        EXPECT_EQ(bitmasks, std::set<uint32_t>(std::begin(kTitleButtons), std::end(kTitleButtons)));
        // A bitmask outside the set gives null instead of creating a button.
        EXPECT_EQ(controller->GetButton(0x40), nullptr);
        EXPECT_EQ(controller->GetAllButtons().size(), 14u);
        EXPECT_EQ(controller->GetButtonByBitmask(0x1000), controller->GetButton(0x1000));
        ASSERT_NE(controller->GetLeftStick(), nullptr);
        EXPECT_EQ(controller->GetLeftStick()->GetStickIndex(), StickIndex::LeftStick);
        EXPECT_EQ(controller->GetRightStick()->GetStickIndex(), StickIndex::RightStick);
        EXPECT_NE(controller->GetGyro(), nullptr);
        EXPECT_NE(controller->GetRumble(), nullptr);
        EXPECT_NE(controller->GetLED(), nullptr);
        // No mappings: only the gyro's empty entry.
        const auto mappings = controller->GetAllMappings();
        ASSERT_EQ(mappings.size(), 1u);
        EXPECT_EQ(mappings[0], nullptr);
    }
    // Beyond the last port there is no controller rather than a read past the ports.
    EXPECT_EQ(deck_->GetControllerByPort(4), nullptr);
    EXPECT_EQ(deck_->GetControllerByPort(255), nullptr);
    EXPECT_EQ(deck_->GetButtonNameForBitmask(0x1000), "Start");
    // A bitmask without a name is shown as its decimal value, so 0x40 becomes 64.
    EXPECT_EQ(deck_->GetButtonNameForBitmask(0x40), "64");

    // Additional bitmasks join the title buttons.
    Quarrow::Legacy::ControlDeck wider(std::vector<uint32_t>{0x40, 0x8000});
    // 0x8000 is a title button already and must not count twice: 14 + 1 = 15.
    EXPECT_EQ(wider.GetControllerByPort(2)->GetAllButtons().size(), 15u);
}

TEST_F(TitleDeckTest, EventsAreRoutedToEveryControllerAndOred) {
    for (const auto event : {KbEventType::KeyDown, KbEventType::KeyUp, KbEventType::AllKeysUp}) {
        EXPECT_FALSE(deck_->ProcessKeyboardEvent(event, KbScancode::A));
    }
    for (const auto button : {MouseBtn::LEFT, MouseBtn::RIGHT, MouseBtn::MIDDLE, MouseBtn::FORWARD}) {
        EXPECT_FALSE(deck_->ProcessMouseButtonEvent(true, button));
        EXPECT_FALSE(deck_->ProcessMouseButtonEvent(false, button));
    }

    // Ports 0 and 2 take the same key: both are visited.
    MapKey(0, 0x8000, KbScancode::A);
    MapKey(2, 0x4000, KbScancode::A);
    // The result is true if one controller takes the key, but the search must not stop at the
    // first taker: port 0 answers, and port 2 still has to see the key or its pad would stay 0.
    EXPECT_TRUE(deck_->ProcessKeyboardEvent(KbEventType::KeyDown, KbScancode::A));
    std::array<VarmoPad, 4> pads{};
    deck_->WriteToVarmoPad(pads.data());
    EXPECT_EQ(pads[0].button, 0x8000u);
    EXPECT_EQ(pads[1].button, 0u);
    EXPECT_EQ(pads[2].button, 0x4000u);
    EXPECT_EQ(deck_->GetPads(), pads.data());
    EXPECT_FALSE(deck_->ProcessKeyboardEvent(KbEventType::KeyDown, KbScancode::S));
    // Releases the held keys without naming one, hence the Unknown scancode; the pads read
    // afterwards show both buttons up.
    EXPECT_TRUE(deck_->ProcessKeyboardEvent(KbEventType::AllKeysUp, KbScancode::Unknown));
    // Without this reset the bits of the earlier write would still be in the pads and hide the
    // release.
    pads = {};
    deck_->WriteToVarmoPad(pads.data());
    EXPECT_EQ(pads[0].button | pads[2].button, 0u);

    // A port whose device is not a controller is skipped.
    Vorn::ControlPort empty(5);
    EXPECT_EQ(empty.GetConnectedController(), nullptr);
    empty.Connect(Title(1));
    EXPECT_EQ(empty.GetConnectedController(), Title(1));
    empty.Disconnect();
    EXPECT_EQ(empty.GetConnectedDevice(), nullptr);
}

TEST_F(TitleDeckTest, InitGivesDefaultsToTheFirstPortOnlyAndSavesThem) {
    uint8_t bits = 0x80;
    // The watch has to exist before Init, or the write it counts would be missed. The file is
    // replaced by moving a new one into place, so one MovedTo event stands for one write.
    vorn_test::FolderWatch watch(Dir());
    deck_->Init(&bits);
    // The defaults' hundred-odd saves write the file once.
    std::size_t replacements = 0;
    for (const auto& event : watch.Take()) {
        if (event.kind == vorn_test::FileEvent::MovedTo && event.name == "settings.json") ++replacements;
    }
    EXPECT_EQ(replacements, 1u);
    // Init adds bit 0 for the first port and keeps what was there: 0x80 | 0x01 = 0x81.
    EXPECT_EQ(bits, 0x81);
    EXPECT_EQ(variables_->GetInteger(".Controllers.Port1.HasConfig", 0), 1);
    const auto first = Title(0);
    for (const auto type : {PhysicalDeviceType::Keyboard, PhysicalDeviceType::SDLGamepad}) {
        EXPECT_TRUE(first->HasMappingsForPhysicalDeviceType(type));
    }
    EXPECT_EQ(first->GetRumble()->GetAllRumbleMappings().size(), 1u);
    EXPECT_EQ(first->GetGyro()->GetGyroMapping(), nullptr);
    EXPECT_TRUE(first->GetLED()->GetAllLEDMappings().empty());
    for (uint8_t port = 1; port < 4; ++port) {
        // Configuration names count ports from 1, so port index 1 is Port2. The single mapping
        // expected below is the gyro's empty entry.
        EXPECT_EQ(variables_->GetInteger((".Controllers.Port" + std::to_string(port + 1) + ".HasConfig").c_str(), 0), 0);
        EXPECT_EQ(Title(port)->GetAllMappings().size(), 1u) << int(port);
    }

    EXPECT_EQ(Jq(R"(.CVars[""].Controllers.ButtonMappings["P0-B32768-KB45"].ButtonMappingClass)"),
              "KeyboardKeyToButtonMapping");
    EXPECT_EQ(Jq(R"(.CVars[""].Controllers.RumbleMappings.P0.RumbleMappingClass)"), "SDLRumbleMapping");
    EXPECT_EQ(Jq(R"(.CVars[""].Controllers.RumbleMappings.P0.LowFrequencyIntensity)"), "50");
    // The list ends each identifier with a comma, the last one included.
    EXPECT_EQ(Jq(R"(.CVars[""].Controllers.Port1.RumbleMappingIds)"), "P0,");
    EXPECT_EQ(Jq(R"(.CVars[""].Controllers.Port1.HasConfig)"), "1");
    // Counts the saved button mappings that belong to another port than the first; there must be
    // none.
    EXPECT_EQ(Jq(R"([.CVars[""].Controllers.ButtonMappings | keys[] | select(startswith("P0-") | not)] | length)"),
              "0");
    EXPECT_EQ(Jq(R"(.CVars[""].Controllers | has("Port2"))"), "false");

    // A deck started on that configuration reloads the saved mappings and adds none.
    const std::size_t saved = first->GetAllMappings().size();
    // HasConfig is now 1, so this deck loads the records. Adding the defaults on top would raise
    // the count above the saved one.
    Quarrow::Legacy::ControlDeck again;
    uint8_t moreBits = 0;
    again.Init(&moreBits);
    EXPECT_EQ(again.GetControllerByPort(0)->GetAllMappings().size(), saved);
    EXPECT_EQ(moreBits, 1);
}

TEST_F(TitleDeckTest, SimulatedLagHandsOutAnOlderRecord) {
    // Read i holds the button kTitleButtons[i] only, so each record tells its read.
    const KbScancode keys[] = {KbScancode::Q, KbScancode::W, KbScancode::E, KbScancode::R, KbScancode::T,
                               KbScancode::Y, KbScancode::U, KbScancode::I, KbScancode::O, KbScancode::P};
    struct Case {
        int lag;
        std::vector<int> shown;  // per read, the read whose record the pad gets
    };
    // With lag 2, read i shows record i - 2, and the first reads show record 0 until enough have
    // been made. The delay stops at six records: lag 10 gives record 3 at read 9, since 9 - 6 = 3,
    // and -1 is treated the same way.
    const Case cases[] = {
        {0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {2, {0, 0, 0, 1, 2, 3, 4, 5, 6, 7}},
        {10, {0, 0, 0, 0, 0, 0, 0, 1, 2, 3}},
        {-1, {0, 0, 0, 0, 0, 0, 0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        // A new controller for each case starts with an empty history, so no record of the
        // previous lag can show up.
        Quarrow::Legacy::Controller controller(0, std::vector<uint32_t>(std::begin(kTitleButtons), std::end(kTitleButtons)));
        for (int read = 0; read < 10; ++read) {
            controller.GetButton(kTitleButtons[read])->AddButtonMapping(
                std::make_shared<KeyboardKeyToButtonMapping>(0, kTitleButtons[read], keys[read]));
        }
        variables_->SetInteger(".SimulatedInputLag", c.lag);
        for (int read = 0; read < 10; ++read) {
            // The key is down just for the read between the two events, which ties one button to
            // one record. The pad is new each time because a read merges into it.
            controller.ProcessKeyboardEvent(KbEventType::KeyDown, keys[read]);
            VarmoPad pad{};
            controller.ReadToVarmoPad(&pad);
            controller.ProcessKeyboardEvent(KbEventType::KeyUp, keys[read]);
            EXPECT_EQ(pad.button, kTitleButtons[c.shown[static_cast<std::size_t>(read)]])
                << "lag " << c.lag << " read " << read + 1;
        }
    }
}

TEST_F(TitleDeckTest, TheRecordIsMergedIntoWhatThePadHolds) {
    const auto controller = Title(0);
    MapKey(0, 0x8000, KbScancode::A);
    for (const auto& stick : {controller->GetLeftStick(), controller->GetRightStick()}) {
        const auto index = stick->GetStickIndex();
        stick->AddAxisDirectionMapping(
            Direction::Right, std::make_shared<KeyboardKeyToAxisDirectionMapping>(0, index, Direction::Right, KbScancode::D));
    }
    Key(KbScancode::A, true);
    Key(KbScancode::D, true);
    // An empty pad takes the record as it is and supplies the reference values for the merge
    // below.
    VarmoPad plain{};
    controller->ReadToVarmoPad(&plain);
    ASSERT_GT(plain.stick_x, 0);
    ASSERT_GT(plain.right_stick_x, 0);

    // Buttons are combined: 0x40 | 0x8000 = 0x8040. An axis is filled just where the pad holds 0,
    // each on its own: stick_x keeps its 5 although the key pushes it, while right_stick_x is
    // taken even though right_stick_y already holds -3.
    VarmoPad pad{};
    pad.button = 0x40;
    pad.stick_x = 5;
    pad.right_stick_y = -3;
    pad.gyro_x = 1.5f;
    controller->ReadToVarmoPad(&pad);
    EXPECT_EQ(pad.button, 0x8040u);
    EXPECT_EQ(pad.stick_x, 5);
    EXPECT_EQ(pad.stick_y, 0);
    EXPECT_EQ(pad.right_stick_x, plain.right_stick_x);
    EXPECT_EQ(pad.right_stick_y, -3);
    EXPECT_EQ(pad.gyro_x, 1.5f);
    EXPECT_EQ(pad.gyro_y, 0.0f);
    // A null pad only records the read.
    controller->ReadToVarmoPad(nullptr);
}

TEST_F(TitleDeckTest, ABlockedWriteTouchesNothingButTheWheel) {
    MapKey(0, 0x8000, KbScancode::A);
    Key(KbScancode::A, true);
    // The number identifies the block, and the same one is passed to lift it.
    deck_->BlockGameInput(7);
    std::array<VarmoPad, 4> pads;
    // A pattern other than zero reveals a write of zeros too, which cleared pads would hide.
    std::memset(pads.data(), 0xAB, sizeof(pads));
    const std::array<VarmoPad, 4> before = pads;
    window_->wheel = {0.0f, 2.0f};
    deck_->WriteToPad(pads.data());
    EXPECT_EQ(std::memcmp(pads.data(), before.data(), sizeof(pads)), 0);
    EXPECT_EQ(deck_->GetPads(), nullptr);
    // The wheel handler still has to take the window's motion while blocked; otherwise the 2 would
    // wait in the window and arrive after the block ends.
    EXPECT_EQ(WheelHandler::GetInstance()->GetCoords().y, 2.0f);

    deck_->UnblockGameInput(7);
    // Clears the pattern, which would otherwise be merged into the read. The key was pressed
    // before the block and is still held, so 0x8000 appears without a new event.
    pads = {};
    deck_->WriteToPad(pads.data());
    EXPECT_EQ(pads[0].button, 0x8000u);
    EXPECT_EQ(deck_->GetPads(), pads.data());
}

}  // namespace
