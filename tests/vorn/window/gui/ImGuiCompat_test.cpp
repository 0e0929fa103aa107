/*
 * Checks the layer that offers named keys and queued mouse events on top of Dear ImGui. A test
 * writes raw state (ImGui's key array, mouse events, a virtual controller), opens a frame, queries
 * the named keys and closes the frame again. The layer's NewFrame runs before ImGui's in each
 * frame, and presses are judged against the frame before, so a key has to be seen up for a frame
 * before it can count as pressed again. The gamepad fixture extends the basic one with the
 * controller.
 */
#include "vorn/window/gui/ImGuiCompat.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <imgui.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "VirtualGamepad.h"

namespace {

using Vorn::ImGuiCompat::NamedKey;
namespace Compat = Vorn::ImGuiCompat;

// Lets the tests count through the keys and also ask for numbers outside the range, such as 511.
NamedKey Key(int32_t value) { return static_cast<NamedKey>(value); }

// A context without a back end: the test writes ImGui's key and mouse state as the SDL back end
// of 1.86 does (key array indexed by SDL scancode).
class ImGuiCompatTest : public ::testing::Test {
protected:
    void SetUp() override {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // Without a file name ImGui neither loads nor saves window settings, so no test leaves a
        // file behind or depends on one.
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(640, 480);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        // Builds the font atlas, which ImGui::NewFrame requires; the pixels themselves are not
        // used.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    void TearDown() override {
        // The layer is shut down while the ImGui context still exists.
        Compat::Shutdown();
        ImGui::DestroyContext();
    }
    void Frame() {
        // Comes first so that queued mouse events are in ImGui's input state when ImGui::NewFrame
        // works out clicks and releases from it.
        Compat::NewFrame();
        ImGui::NewFrame();
        ImGui::EndFrame();
    }
    // Opens a frame and leaves it open for queries.
    void BeginFrame() {
        // The caller closes the frame with ImGui::EndFrame after its queries.
        Compat::NewFrame();
        ImGui::NewFrame();
    }
    // Collects the keys in ascending order of value, so the lists it is compared with have to be
    // in that order too. The end of the range is exclusive.
    static std::vector<NamedKey> PressedKeys(bool repeat) {
        std::vector<NamedKey> pressed;
        for (int32_t key = Compat::kFirstNamedKey; key < Compat::kNamedKeyEnd; ++key) {
            if (Compat::IsKeyPressed(Key(key), repeat)) pressed.push_back(Key(key));
        }
        return pressed;
    }
};

TEST_F(ImGuiCompatTest, NamedKeysCarryImGuisNames) {
    EXPECT_EQ(Compat::kFirstNamedKey, 512);
    EXPECT_EQ(Compat::kNamedKeyEnd, 666);
    // Mostly the ends of runs, where a key added or dropped would show: "A" at 546 and "Z" at 571
    // hold 26 letters between them. 511 and 666 lie just outside the range on either side.
    const std::vector<std::pair<int32_t, const char*>> anchors = {
        {512, "Tab"},          {526, "Escape"},        {535, "Menu"},         {536, "0"},
        {546, "A"},            {571, "Z"},             {572, "F1"},           {595, "F24"},
        {596, "Apostrophe"},   {611, "Pause"},         {612, "Keypad0"},      {628, "KeypadEqual"},
        {629, "AppBack"},      {631, "GamepadStart"},  {632, "GamepadBack"},  {633, "GamepadFaceLeft"},
        {654, "GamepadRStickDown"}, {655, "MouseLeft"}, {661, "MouseWheelY"}, {662, "ModCtrl"},
        {663, "ModShift"},     {664, "ModAlt"},        {665, "ModSuper"},     {666, "Unknown"},
        {511, "Unknown"},      {0, "Unknown"},
    };
    for (const auto& [key, name] : anchors) {
        EXPECT_STREQ(Compat::GetKeyName(Key(key)), name) << key;
    }
    // Key names are looked up without case: they must stay distinct that way.
    std::set<std::string> lowered;
    for (int32_t key = Compat::kFirstNamedKey; key < Compat::kNamedKeyEnd; ++key) {
        std::string name = Compat::GetKeyName(Key(key));
        // The cast matters because tolower is undefined for negative values, which a plain char
        // can hold.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // insert reports false for a name already in the set, which is how a clash is found.
        EXPECT_TRUE(lowered.insert(name).second) << name;
    }
}

TEST_F(ImGuiCompatTest, EachKeyboardKeyReadsItsOwnScancode) {
    // Where SDL's scancode name differs from ImGui's key name.
    const std::vector<std::pair<NamedKey, SDL_Scancode>> renamed = {
        {NamedKey::LeftArrow, SDL_SCANCODE_LEFT},         {NamedKey::RightArrow, SDL_SCANCODE_RIGHT},
        {NamedKey::UpArrow, SDL_SCANCODE_UP},             {NamedKey::DownArrow, SDL_SCANCODE_DOWN},
        {NamedKey::Enter, SDL_SCANCODE_RETURN},           {NamedKey::LeftCtrl, SDL_SCANCODE_LCTRL},
        {NamedKey::LeftShift, SDL_SCANCODE_LSHIFT},       {NamedKey::LeftAlt, SDL_SCANCODE_LALT},
        {NamedKey::LeftSuper, SDL_SCANCODE_LGUI},         {NamedKey::RightCtrl, SDL_SCANCODE_RCTRL},
        {NamedKey::RightShift, SDL_SCANCODE_RSHIFT},      {NamedKey::RightAlt, SDL_SCANCODE_RALT},
        {NamedKey::RightSuper, SDL_SCANCODE_RGUI},        {NamedKey::Menu, SDL_SCANCODE_APPLICATION},
        {NamedKey::Apostrophe, SDL_SCANCODE_APOSTROPHE},  {NamedKey::Equal, SDL_SCANCODE_EQUALS},
        {NamedKey::LeftBracket, SDL_SCANCODE_LEFTBRACKET}, {NamedKey::RightBracket, SDL_SCANCODE_RIGHTBRACKET},
        {NamedKey::GraveAccent, SDL_SCANCODE_GRAVE},      {NamedKey::NumLock, SDL_SCANCODE_NUMLOCKCLEAR},
        {NamedKey::Minus, SDL_SCANCODE_MINUS},            {NamedKey::Comma, SDL_SCANCODE_COMMA},
        {NamedKey::Period, SDL_SCANCODE_PERIOD},          {NamedKey::Slash, SDL_SCANCODE_SLASH},
        {NamedKey::Semicolon, SDL_SCANCODE_SEMICOLON},    {NamedKey::Backslash, SDL_SCANCODE_BACKSLASH},
        {NamedKey::KeypadDecimal, SDL_SCANCODE_KP_PERIOD}, {NamedKey::KeypadDivide, SDL_SCANCODE_KP_DIVIDE},
        {NamedKey::KeypadMultiply, SDL_SCANCODE_KP_MULTIPLY}, {NamedKey::KeypadSubtract, SDL_SCANCODE_KP_MINUS},
        {NamedKey::KeypadAdd, SDL_SCANCODE_KP_PLUS},      {NamedKey::KeypadEnter, SDL_SCANCODE_KP_ENTER},
        {NamedKey::KeypadEqual, SDL_SCANCODE_KP_EQUALS},  {NamedKey::AppBack, SDL_SCANCODE_AC_BACK},
        {NamedKey::AppForward, SDL_SCANCODE_AC_FORWARD},
    };
    ImGuiIO& io = ImGui::GetIO();
    // Ends at AppForward, the last keyboard key; the gamepad, mouse and modifier keys after it
    // have no scancode of their own.
    for (int32_t value = Compat::kFirstNamedKey; value <= static_cast<int32_t>(NamedKey::AppForward); ++value) {
        const NamedKey key = Key(value);
        const std::string name = Compat::GetKeyName(key);
        SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
        // A key missing from the table leaves the scancode unknown and is then looked up by its
        // name.
        for (const auto& [renamedKey, code] : renamed) {
            if (renamedKey == key) scancode = code;
        }
        if (scancode == SDL_SCANCODE_UNKNOWN) {
            // "Keypad7" is SDL's "Keypad 7".
            const std::string sdlName = name.rfind("Keypad", 0) == 0 ? "Keypad " + name.substr(6) : name;
            scancode = SDL_GetScancodeFromName(sdlName.c_str());
        }
        // Stops the test on an unknown name, as going on would set entry 0 of the key array.
        ASSERT_NE(scancode, SDL_SCANCODE_UNKNOWN) << name;

        io.KeysDown[scancode] = true;
        BeginFrame();
        // Either side of a modifier also presses the common one: LeftCtrl gives {LeftCtrl,
        // ModCtrl}. The common keys have the highest values, so appending keeps the order.
        // Comparing the whole list also shows that no other key reacts.
        std::vector<NamedKey> expected = {key};
        if (key == NamedKey::LeftCtrl || key == NamedKey::RightCtrl) expected.push_back(NamedKey::ModCtrl);
        if (key == NamedKey::LeftShift || key == NamedKey::RightShift) expected.push_back(NamedKey::ModShift);
        if (key == NamedKey::LeftAlt || key == NamedKey::RightAlt) expected.push_back(NamedKey::ModAlt);
        if (key == NamedKey::LeftSuper || key == NamedKey::RightSuper) expected.push_back(NamedKey::ModSuper);
        EXPECT_EQ(PressedKeys(false), expected) << name;
        EXPECT_TRUE(Compat::IsKeyDown(key)) << name;
        ImGui::EndFrame();

        // Held: no second press without repeat.
        BeginFrame();
        EXPECT_TRUE(PressedKeys(false).empty()) << name;
        EXPECT_TRUE(Compat::IsKeyDown(key)) << name;
        ImGui::EndFrame();
        // Released and followed by a frame, so the next key in the loop is tested with all the
        // others up.
        io.KeysDown[scancode] = false;
        Frame();
    }
}

TEST_F(ImGuiCompatTest, HeldKeysRepeatAsImGuisOwnKeyQuery) {
    ImGuiIO& io = ImGui::GetIO();
    // 60 frames of 0.01 s hold the key for 0.6 s, which leaves room for several repeats.
    io.DeltaTime = 0.01f;
    io.KeysDown[SDL_SCANCODE_F1] = true;
    std::vector<int> named;
    std::vector<int> imgui;
    std::vector<int> withoutRepeat;
    for (int frame = 0; frame < 60; ++frame) {
        BeginFrame();
        if (Compat::IsKeyPressed(NamedKey::F1, true)) named.push_back(frame);
        // ImGui's own query takes the index into the key array, here the scancode, and serves as
        // the reference.
        if (ImGui::IsKeyPressed(SDL_SCANCODE_F1, true)) imgui.push_back(frame);
        if (Compat::IsKeyPressed(NamedKey::F1, false)) withoutRepeat.push_back(frame);
        ImGui::EndFrame();
    }
    EXPECT_EQ(withoutRepeat, (std::vector<int>{0}));
    // Without this, two lists holding nothing but the first press would also compare equal.
    EXPECT_GT(named.size(), 3u);
    EXPECT_EQ(named, imgui);
}

TEST_F(ImGuiCompatTest, ModifiersStayDownWhileEitherSideIs) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[SDL_SCANCODE_LCTRL] = true;
    BeginFrame();
    EXPECT_TRUE(Compat::IsKeyPressed(NamedKey::ModCtrl, false));
    ImGui::EndFrame();
    // The other side joining is no new press of the modifier; letting one go keeps it down.
    io.KeysDown[SDL_SCANCODE_RCTRL] = true;
    BeginFrame();
    // ModCtrl has been down since the left key went down, so only RightCtrl itself is new in this
    // frame.
    EXPECT_FALSE(Compat::IsKeyPressed(NamedKey::ModCtrl, false));
    EXPECT_TRUE(Compat::IsKeyPressed(NamedKey::RightCtrl, false));
    ImGui::EndFrame();
    io.KeysDown[SDL_SCANCODE_LCTRL] = false;
    BeginFrame();
    // The right key still holds the modifier; it goes up only once both sides are released.
    EXPECT_TRUE(Compat::IsKeyDown(NamedKey::ModCtrl));
    ImGui::EndFrame();
    io.KeysDown[SDL_SCANCODE_RCTRL] = false;
    BeginFrame();
    EXPECT_FALSE(Compat::IsKeyDown(NamedKey::ModCtrl));
    EXPECT_FALSE(Compat::IsKeyDown(NamedKey::MouseWheelY));
    ImGui::EndFrame();
}

TEST_F(ImGuiCompatTest, MouseEventsReachImGuiAndAQuickClickIsSeen) {
    Compat::AddMousePosEvent(12.0f, 34.0f);
    Compat::AddMouseButtonEvent(0, true);
    // Press and release both wait for the same frame. Handed over together they would leave the
    // button up and the click unseen, so the press shows in the first frame and the release in the
    // next.
    Compat::AddMouseButtonEvent(0, false);
    Compat::AddMouseWheelEvent(1.0f, -2.0f);
    Compat::AddMouseWheelEvent(0.5f, -1.0f);
    // ImGui knows the buttons 0 to 4, so 5 is out of range; the checks below expect the other
    // events to arrive regardless.
    Compat::AddMouseButtonEvent(5, true);
    BeginFrame();
    EXPECT_EQ(ImGui::GetMousePos().x, 12.0f);
    EXPECT_EQ(ImGui::GetMousePos().y, 34.0f);
    EXPECT_TRUE(ImGui::IsMouseClicked(0));
    EXPECT_TRUE(Compat::IsKeyPressed(NamedKey::MouseLeft, false));
    // Wheel events of one frame add up: -2 - 1 = -3 vertically, and 1 + 0.5 = 1.5 horizontally.
    EXPECT_EQ(ImGui::GetIO().MouseWheel, -3.0f);
    EXPECT_EQ(ImGui::GetIO().MouseWheelH, 1.5f);
    ImGui::EndFrame();

    BeginFrame();
    EXPECT_TRUE(ImGui::IsMouseReleased(0));
    // The wheel holds movement for a single frame and is back at zero without new events.
    EXPECT_EQ(ImGui::GetIO().MouseWheel, 0.0f);
    ImGui::EndFrame();

    // A release in a later frame than its press takes effect at once.
    Compat::AddMouseButtonEvent(1, true);
    // Uses up the press in a frame of its own, so the release that follows has nothing to wait
    // for.
    Frame();
    Compat::AddMouseButtonEvent(1, false);
    BeginFrame();
    EXPECT_TRUE(ImGui::IsMouseReleased(1));
    ImGui::EndFrame();
}

class ImGuiCompatGamepadTest : public ImGuiCompatTest {
protected:
    void SetUp() override {
        ImGuiCompatTest::SetUp();
        // Without a virtual controller the tests could not tell a key that is up from one that is
        // never read, so they stop here.
        ASSERT_TRUE(pad_.Attached()) << SDL_GetError();
    }
    void TearDown() override {
        // The controller the layer holds goes before the subsystem does.
        Compat::Shutdown();
        ImGuiCompatTest::TearDown();
    }

    vorn_test::VirtualGamepad pad_;
};

TEST_F(ImGuiCompatGamepadTest, GamepadKeysReadTheController) {
    // SDL has to recognise the device as a game controller, not merely as a joystick, for it to be
    // opened as one.
    ASSERT_TRUE(SDL_IsGameController(pad_.Device()));
    const std::vector<std::pair<SDL_GameControllerButton, NamedKey>> buttons = {
        {SDL_CONTROLLER_BUTTON_BACK, NamedKey::GamepadBack},
        {SDL_CONTROLLER_BUTTON_START, NamedKey::GamepadStart},
        {SDL_CONTROLLER_BUTTON_A, NamedKey::GamepadFaceDown},
        {SDL_CONTROLLER_BUTTON_Y, NamedKey::GamepadFaceUp},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, NamedKey::GamepadDpadLeft},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, NamedKey::GamepadR1},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, NamedKey::GamepadL3},
    };
    for (const auto& [button, key] : buttons) {
        SCOPED_TRACE(Compat::GetKeyName(key));
        pad_.SetButton(button, true);
        BeginFrame();
        // Compares the full list, so a button that also pressed a second key would fail here.
        EXPECT_EQ(PressedKeys(false), std::vector<NamedKey>{key});
        ImGui::EndFrame();
        BeginFrame();
        // Held over a second frame, the key stays down but is not pressed again.
        EXPECT_TRUE(Compat::IsKeyDown(key));
        EXPECT_FALSE(Compat::IsKeyPressed(key, false));
        ImGui::EndFrame();
        pad_.SetButton(button, false);
        BeginFrame();
        EXPECT_FALSE(Compat::IsKeyDown(key));
        ImGui::EndFrame();
    }

    // Axes count past the dead zone, in their direction only.
    pad_.SetAxis(SDL_CONTROLLER_AXIS_LEFTY, -20000);
    pad_.SetAxis(SDL_CONTROLLER_AXIS_RIGHTX, 4000);
    BeginFrame();
    // SDL's vertical axes grow downwards, so -20000 is up and must not press the key for down.
    // 4000 of 32767 is about 12 percent and stays within the dead zone, so the right stick adds
    // nothing.
    EXPECT_EQ(PressedKeys(false), std::vector<NamedKey>{NamedKey::GamepadLStickUp});
    ImGui::EndFrame();
}

TEST_F(ImGuiCompatGamepadTest, NoControllerLeavesTheGamepadKeysUp) {
    pad_.SetButton(SDL_CONTROLLER_BUTTON_BACK, true);
    // The layer sees the button down once before the controller goes; the key must not stay stuck
    // in that state afterwards.
    Frame();
    pad_.Detach();
    BeginFrame();
    EXPECT_FALSE(Compat::IsKeyDown(NamedKey::GamepadBack));
    ImGui::EndFrame();
}

}  // namespace
