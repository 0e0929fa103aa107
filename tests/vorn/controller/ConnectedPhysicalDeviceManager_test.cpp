/*
 * Drives the device manager against SDL virtual joysticks, so start, hot-plug, port assignment and
 * shutdown can be checked without hardware. The fixture takes the manager from a context's control
 * deck and holds its own reference on SDL's joystick subsystem. A test usually attaches a pad,
 * lets Initialize or the event handler pick it up, and then reads the per-port handles and ignore
 * sets. Results are judged from the manager's getters, from captured log lines, and from SDL's own
 * state: hints, subsystem flags and the event queue.
 */
#include "vorn/controller/physicaldevice/ConnectedPhysicalDeviceManager.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vorn/Context.h"
#include "vorn/controller/SDLAddRemoveDeviceEventHandler.h"
#include "vorn/controller/controldeck/LegacyControlDeck.h"
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLRumbleMapping.h"
#include "motor_light_test_support.h"
#include "vorn_test_support.h"

namespace {

// One virtual joystick. SDL's joystick subsystem must be running while it lives.
class VirtualJoystick {
public:
    // A failed attach does not throw: both members keep -1, so a test must check Attached() before
    // it uses the id. The product number becomes part of the joystick's GUID, by which SDL matches
    // mappings.
    explicit VirtualJoystick(SDL_JoystickType type, Uint16 product = 0x0135) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = static_cast<Uint16>(type);
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.vendor_id = 0x7A11;
        desc.product_id = product;
        desc.name = "Test Pad";
        device_ = SDL_JoystickAttachVirtualEx(&desc);
        // A device index is only a position in SDL's current list, so the instance id is taken at
        // once as the lasting identity.
        if (device_ >= 0) instanceId_ = SDL_JoystickGetDeviceInstanceID(device_);
    }
    ~VirtualJoystick() { Detach(); }
    VirtualJoystick(const VirtualJoystick&) = delete;
    VirtualJoystick& operator=(const VirtualJoystick&) = delete;

    bool Attached() const { return device_ >= 0; }
    SDL_JoystickID InstanceId() const { return instanceId_; }
    // May be called more than once: the first call sets device_ to -1, so the destructor after an
    // explicit Detach returns early.
    void Detach() {
        if (device_ < 0) return;
        // The device index moves when others go; find ours by instance id.
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            // The loop runs on after the match. SDL_NumJoysticks is read again on each pass, so
            // the shortened list is not overrun.
            if (SDL_JoystickGetDeviceInstanceID(i) == instanceId_) SDL_JoystickDetachVirtual(i);
        }
        device_ = -1;
    }

private:
    // Stays -1 when the attach failed and returns to -1 on Detach. instanceId_ is not cleared, so
    // InstanceId() still names the device after it has gone.
    int device_ = -1;
    SDL_JoystickID instanceId_ = -1;
};

class ConnectedPhysicalDeviceManagerTest : public vorn_test::AppDirectoryTest {
protected:
    // The manager belongs to the control deck, so the deck has to be in the context before it can
    // be fetched. Initialize is left to each test, because what is attached or set in the
    // environment beforehand is part of the case.
    void SetUp() override {
        AppDirectoryTest::SetUp();
        auto* context = Vorn::Context::CreateUninitializedInstance("Test", "test", "settings.json");
        ASSERT_TRUE(context->InitConfiguration());
        ASSERT_TRUE(context->InitConsoleVariables());
        ASSERT_TRUE(context->InitControlDeck(std::make_shared<Quarrow::Legacy::ControlDeck>()));
        manager_ = context->GetControlDeck()->GetConnectedPhysicalDeviceManager();
        // Keeps the joystick subsystem up around the manager's own start and stop, so virtual
        // devices can be attached before it starts.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    }
    // The manager stops first, while SDL is still up. The flush drops device events that would
    // otherwise wait in the queue for the next test, and the quit balances the SDL_InitSubSystem
    // call in SetUp.
    void TearDown() override {
        manager_->Shutdown();
        manager_.reset();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        AppDirectoryTest::TearDown();
    }
    // Checks the default assignment of a new controller: port 0 holds it open, while ports 1 to 3
    // list its id as ignored. Those three must be wholly empty, so this suits tests with a single
    // controller.
    void ExpectOnPortZeroOnly(SDL_JoystickID id) {
        EXPECT_EQ(manager_->GetConnectedSDLGamepadsForPort(0).count(id), 1u);
        for (const uint8_t port : {1, 2, 3}) {
            // The port is cast because a uint8_t would be streamed as a character, not as a
            // number.
            EXPECT_TRUE(manager_->GetConnectedSDLGamepadsForPort(port).empty()) << "port " << int(port);
            EXPECT_TRUE(manager_->PortIsIgnoringInstanceId(port, id)) << "port " << int(port);
        }
        EXPECT_FALSE(manager_->PortIsIgnoringInstanceId(0, id));
    }

    std::shared_ptr<Vorn::ConnectedPhysicalDeviceManager> manager_;
};

// The expected zero counts require that the machine running the test has no joystick of its own.
TEST_F(ConnectedPhysicalDeviceManagerTest, WithNoControllerEveryPortIsEmpty) {
    vorn_test::LogCapture log;
    ASSERT_TRUE(manager_->Initialize(""));
    EXPECT_EQ(log.Count("info SDL controllers initialized: 0 joystick(s), 0 mapped gamepad(s)"), 1u) << log.Text();
    EXPECT_EQ(log.Count("not available"), 0u) << log.Text();
    for (const uint8_t port : {0, 1, 2, 3}) EXPECT_TRUE(manager_->GetConnectedSDLGamepadsForPort(port).empty());
    EXPECT_TRUE(manager_->GetConnectedSDLGamepadNames().empty());
}

TEST_F(ConnectedPhysicalDeviceManagerTest, TheJoystickHintsGiveWayToTheEnvironment) {
    // Two variables are set to 0 and two are cleared before the start, so both outcomes show: the
    // PS4 rumble hint keeps the environment's 0, while the PS5 one gets the default 1.
    ASSERT_EQ(setenv("SDL_JOYSTICK_HIDAPI_PS4_RUMBLE", "0", 1), 0);
    ASSERT_EQ(setenv("SDL_GAMECONTROLLER_ALLOW_STEAM_VIRTUAL_GAMEPAD", "0", 1), 0);
    ASSERT_EQ(unsetenv("SDL_JOYSTICK_HIDAPI_PS5_RUMBLE"), 0);
    ASSERT_EQ(unsetenv("SDL_ACCELEROMETER_AS_JOYSTICK"), 0);
    ASSERT_TRUE(manager_->Initialize(""));
    EXPECT_STREQ(SDL_GetHint("SDL_JOYSTICK_THREAD"), "1");
    EXPECT_STREQ(SDL_GetHint("SDL_JOYSTICK_HIDAPI"), "1");
    EXPECT_STREQ(SDL_GetHint("SDL_JOYSTICK_HIDAPI_PS4_RUMBLE"), "0");
    EXPECT_STREQ(SDL_GetHint("SDL_JOYSTICK_HIDAPI_PS5_RUMBLE"), "1");
    EXPECT_STREQ(SDL_GetHint("SDL_ACCELEROMETER_AS_JOYSTICK"), "0");
    EXPECT_STREQ(SDL_getenv("SDL_GAMECONTROLLER_ALLOW_STEAM_VIRTUAL_GAMEPAD"), "0");
    // Initialize does nothing on a running manager, so it must be stopped before a second start
    // can look at the changed environment.
    manager_->Shutdown();
    ASSERT_EQ(unsetenv("SDL_GAMECONTROLLER_ALLOW_STEAM_VIRTUAL_GAMEPAD"), 0);
    ASSERT_TRUE(manager_->Initialize(""));
    EXPECT_STREQ(SDL_getenv("SDL_GAMECONTROLLER_ALLOW_STEAM_VIRTUAL_GAMEPAD"), "1");
    // The environment is shared by the whole process, so the value set above is taken out again.
    unsetenv("SDL_JOYSTICK_HIDAPI_PS4_RUMBLE");
}

TEST_F(ConnectedPhysicalDeviceManagerTest, AControllerPresentAtStartIsSeenByPortZeroOnlyUntilUnignored) {
    VirtualJoystick pad(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    ASSERT_TRUE(pad.Attached()) << SDL_GetError();
    vorn_test::LogCapture log;
    ASSERT_TRUE(manager_->Initialize(""));
    EXPECT_EQ(log.Count("info SDL controllers initialized: 1 joystick(s), 1 mapped gamepad(s)"), 1u) << log.Text();

    const SDL_JoystickID id = pad.InstanceId();
    ExpectOnPortZeroOnly(id);
    const auto names = manager_->GetConnectedSDLGamepadNames();
    ASSERT_EQ(names.count(id), 1u);
    EXPECT_FALSE(names.at(id).empty());

    // No refresh comes between these changes and the reads, so a port's view has to follow its
    // ignore set at once. Lifting the id on port 2 leaves port 1 as it was, and one pad may show
    // on ports 0 and 2 together.
    manager_->UnignoreInstanceIdForPort(2, id);
    EXPECT_EQ(manager_->GetConnectedSDLGamepadsForPort(2).count(id), 1u);
    EXPECT_TRUE(manager_->GetConnectedSDLGamepadsForPort(1).empty());
    EXPECT_TRUE(manager_->GetIgnoredInstanceIdsForPort(2).empty());
    manager_->IgnoreInstanceIdForPort(0, id);
    EXPECT_TRUE(manager_->GetConnectedSDLGamepadsForPort(0).empty());
    EXPECT_EQ(manager_->GetIgnoredInstanceIdsForPort(0).count(id), 1u);
}

TEST_F(ConnectedPhysicalDeviceManagerTest, ShutdownStopsAMotorLeftRunningWithoutADuration) {
    controller_test::MotorPad pad;
    ASSERT_TRUE(pad.Attached()) << SDL_GetError();
    ASSERT_TRUE(manager_->Initialize(""));
    // Strengths 100 and 50 on port 0 are expected as 65535 and 32767: half of 65535 is 32767.5,
    // and the fraction is dropped.
    Vorn::SDLRumbleMapping rumble(0, 100, 50);
    rumble.StartRumble();
    ASSERT_EQ(pad.rumbles, (std::vector<std::pair<Uint16, Uint16>>{{65535, 32767}}));

    // A rumble with no duration does not end by itself, so Shutdown has to send the zero pair
    // while the pad is still open.
    manager_->Shutdown();
    ASSERT_FALSE(pad.rumbles.empty());
    EXPECT_EQ(pad.rumbles.back(), (std::pair<Uint16, Uint16>{0, 0}));
    // The controllers' own stop at teardown comes after this and reaches nothing.
    rumble.StopRumble();
    // Two entries in all: the start and the stop from Shutdown. The later StopRumble adds no
    // third.
    EXPECT_EQ(pad.rumbles.size(), 2u);
}

TEST_F(ConnectedPhysicalDeviceManagerTest, TheHandlerPicksUpHotPlugFromTheQueuedEvents) {
    ASSERT_TRUE(manager_->Initialize(""));
    Vorn::SDLAddRemoveDeviceEventHandler handler("gOpenWindows.SDLAddRemoveDeviceEventHandler",
                                                 "SDLAddRemoveDeviceEventHandler");
    auto pad = std::make_unique<VirtualJoystick>(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    ASSERT_TRUE(pad->Attached()) << SDL_GetError();
    const SDL_JoystickID first = pad->InstanceId();
    EXPECT_TRUE(manager_->GetConnectedSDLGamepadsForPort(0).empty()) << "only the handler refreshes";

    // Attaching the pad only queued an SDL event; Update takes it and has the manager refresh.
    handler.Update();
    ExpectOnPortZeroOnly(first);
    SDL_GameController* const handle = manager_->GetConnectedSDLGamepadsForPort(0).at(first);

    // Nothing changed: the same handle stays open and nothing new is opened.
    manager_->RefreshConnectedSDLGamepads();
    handler.Update();
    ASSERT_EQ(manager_->GetConnectedSDLGamepadsForPort(0).size(), 1u);
    EXPECT_EQ(manager_->GetConnectedSDLGamepadsForPort(0).at(first), handle);
    EXPECT_EQ(SDL_GameControllerGetAttached(handle), SDL_TRUE);

    pad->Detach();
    handler.Update();
    EXPECT_TRUE(manager_->GetConnectedSDLGamepadsForPort(0).empty());
    EXPECT_TRUE(manager_->GetConnectedSDLGamepadNames().empty());
    // The id must leave the ignore sets too. SDL gives each new connection a new instance id, so
    // an old entry would match nothing again.
    for (const uint8_t port : {0, 1, 2, 3}) EXPECT_FALSE(manager_->PortIsIgnoringInstanceId(port, first));

    // Plugged in again: a new instance id, again on port 0 only.
    pad = std::make_unique<VirtualJoystick>(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    ASSERT_TRUE(pad->Attached()) << SDL_GetError();
    handler.Update();
    const SDL_JoystickID second = pad->InstanceId();
    EXPECT_NE(second, first);
    ExpectOnPortZeroOnly(second);
    EXPECT_EQ(manager_->GetConnectedSDLGamepadsForPort(0).size(), 1u);

    // The handler took its events and left none behind.
    SDL_PumpEvents();
    // With a null buffer SDL_PeepEvents only counts. The pump before it brings pending events into
    // the queue, so zero means that none is left.
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_CONTROLLERDEVICEADDED, SDL_CONTROLLERDEVICEREMOVED), 0);
}

TEST_F(ConnectedPhysicalDeviceManagerTest, AJoystickThatIsNoGameControllerIsNeverOpenedUntilMapped) {
    // The unknown type gives SDL no ready mapping, and the separate product number keeps this
    // stick's GUID apart from that of the default pads.
    VirtualJoystick stick(SDL_JOYSTICK_TYPE_UNKNOWN, 0x0136);
    ASSERT_TRUE(stick.Attached()) << SDL_GetError();
    ASSERT_FALSE(SDL_IsGameController(0));
    // A GUID is written as 32 hex digits, plus the terminating null.
    char guid[33];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(0), guid, sizeof(guid));
    {
        vorn_test::LogCapture log;
        ASSERT_TRUE(manager_->Initialize(""));
        EXPECT_EQ(log.Count(std::string("warning SDL Joystick (GUID: ") + guid +
                            ") not recognized as gamepad.This is likely due to a missing mapping string in "
                            "gamecontrollerdb.txt.Refer to "),
                  1u)
            << log.Text();
        EXPECT_EQ(log.Count("1 joystick(s), 0 mapped gamepad(s)"), 1u) << log.Text();
        EXPECT_TRUE(manager_->GetConnectedSDLGamepadsForPort(0).empty());
        EXPECT_TRUE(manager_->GetConnectedSDLGamepadNames().empty());
    }
    // Its mapping in the file makes it a controller at the next start.
    manager_->Shutdown();
    // The line starts with the stick's own GUID, and its platform field must name the running
    // system or SDL passes over it.
    vorn_test::WriteFile(Dir() / "gamecontrollerdb.txt",
                         std::string(guid) + ",Mapped Stick,a:b0,b:b1,leftx:a0,lefty:a1,platform:Linux,\n");
    vorn_test::LogCapture log;
    ASSERT_TRUE(manager_->Initialize((Dir() / "gamecontrollerdb.txt").string()));
    EXPECT_EQ(log.Count("not recognized"), 0u) << log.Text();
    // The id is the same as before the restart, because the fixture's joystick reference kept the
    // device attached through Shutdown.
    ExpectOnPortZeroOnly(stick.InstanceId());
    EXPECT_EQ(manager_->GetConnectedSDLGamepadNames().at(stick.InstanceId()), "Mapped Stick");
}

TEST_F(ConnectedPhysicalDeviceManagerTest, TheMappingsFileIsOptional) {
    vorn_test::WriteFile(Dir() / "one.txt",
                         "03000000a1b200003501000001000000,Fixture Pad,a:b0,b:b1,platform:Linux,\n");
    // The length is given because the text begins with a null byte: built from the pointer alone,
    // the string would be empty. The 21 bytes run to the last newline.
    vorn_test::WriteFile(Dir() / "garbage.txt", std::string("\x00\xff not a mapping\n,,,\n", 21));
    const std::string missing = (Dir() / "missing.txt").string();
    const struct {
        const char* what;
        std::string path;
        const char* expected;  // nullptr: neither line
    } cases[] = {
        {"missing", missing,
         "warning Controller mappings unavailable at '"},
        {"one line", (Dir() / "one.txt").string(), "info Loaded 1 SDL controller mappings from '"},
        {"garbage", (Dir() / "garbage.txt").string(), "info Loaded 0 SDL controller mappings from '"},
        {"empty path", "", nullptr},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        vorn_test::LogCapture log;
        // Each case must start, whatever becomes of its mappings file; only the log differs.
        EXPECT_TRUE(manager_->Initialize(test.path));
        if (test.expected == nullptr) {
            EXPECT_EQ(log.Count("mappings"), 0u) << log.Text();
        } else {
            EXPECT_EQ(log.Count(test.expected + test.path + "'"), 1u) << log.Text();
        }
        EXPECT_EQ(log.Count("SDL controllers initialized"), 1u) << log.Text();
        // Without this stop the next case's Initialize would return early and log nothing.
        manager_->Shutdown();
    }
    {
        vorn_test::LogCapture log;
        EXPECT_TRUE(manager_->Initialize(missing));
        EXPECT_EQ(log.Count(". SDL built-in mappings remain active."), 1u) << log.Text();
    }
}

TEST_F(ConnectedPhysicalDeviceManagerTest, ASecondStartDoesNothingAndAStartAfterShutdownStartsAgain) {
    const Uint32 before = SDL_WasInit(SDL_INIT_GAMECONTROLLER);
    // The fixture holds only the joystick subsystem, so a later non-zero flag here is the
    // manager's doing.
    ASSERT_EQ(before, 0u);
    {
        vorn_test::LogCapture log;
        ASSERT_TRUE(manager_->Initialize(""));
        // Reading this path would log a line about mappings, so the zero count below shows that
        // the second call stopped before the file.
        ASSERT_TRUE(manager_->Initialize("missing.txt"));
        EXPECT_EQ(log.Count("SDL controllers initialized"), 1u) << log.Text();
        EXPECT_EQ(log.Count("mappings"), 0u) << log.Text();
    }
    EXPECT_NE(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u);
    manager_->Shutdown();
    manager_->Shutdown();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u);
    manager_->RefreshConnectedSDLGamepads();  // harmless without the subsystem

    vorn_test::LogCapture log;
    ASSERT_TRUE(manager_->Initialize(""));
    EXPECT_EQ(log.Count("SDL controllers initialized"), 1u) << log.Text();
    EXPECT_NE(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u);
}

}  // namespace
