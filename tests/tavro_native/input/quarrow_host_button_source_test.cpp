/*
 * Checks which inputs IsHostBindingHeld asks about, and in what order, as well as its answer. A
 * scripted source answers from sets and logs each question; a table of cases gives the binding,
 * the enabled devices, the held inputs and the exact log expected.
 */
#include "tavro_native/input/quarrow_host_button_source.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Quarrow::Input {
namespace {

// Holds what the test says and notes every question, to check the order and the short cut.
class ScriptedSource final : public HostButtonSource {
public:
    std::set<std::uint32_t> keys;
    std::set<MouseButton> mouse;
    std::set<GamepadButton> gamepad;
    // Mutable because the queries that write to it are const.
    mutable std::vector<std::string> asked;

    bool IsKeyboardKeyHeld(KeyboardKey key) const override {
        // Logged before the answer is known, so questions answered with no appear too.
        asked.push_back("key " + std::to_string(static_cast<std::uint32_t>(key)));
        return keys.contains(static_cast<std::uint32_t>(key));
    }
    bool IsMouseButtonHeld(MouseButton button) const override {
        asked.push_back("mouse " + std::to_string(static_cast<int>(button)));
        return mouse.contains(button);
    }
    bool IsGamepadButtonHeld(GamepadButton button) const override {
        asked.push_back("pad " + std::to_string(static_cast<int>(button)));
        return gamepad.contains(button);
    }
};

// Binds all four slots, which the log shows as "key 30", "key 331", "mouse 2" and "pad 15", in the
// order they are asked.
constexpr HostBinding kFullBinding{static_cast<KeyboardKey>(30), static_cast<KeyboardKey>(331), MouseButton::Right,
                                   GamepadButton::LeftTrigger};
// The flags are keyboard, mouse and gamepad; the keyboard flag covers both key slots.
constexpr HostDeviceEnablement kAll{true, true, true};

TEST(IsHostBindingHeld, AsksInOrderAndStopsAtTheFirstHeldInput) {
    struct Case {
        const char* name;
        HostBinding binding;
        HostDeviceEnablement enables;
        std::set<std::uint32_t> keys;
        std::set<MouseButton> mouse;
        std::set<GamepadButton> gamepad;
        bool expected;
        std::vector<std::string> asked;
    };
    // With the mouse disabled and its right button held, the log goes from "key 331" straight to
    // "pad 15" and the answer is false. In the unbound case the source would say yes to each
    // "none" value, so an empty log and false show that such slots are skipped.
    const Case cases[] = {
        {"nothing held", kFullBinding, kAll, {}, {}, {}, false, {"key 30", "key 331", "mouse 2", "pad 15"}},
        {"primary key", kFullBinding, kAll, {30}, {}, {}, true, {"key 30"}},
        {"secondary key", kFullBinding, kAll, {331}, {}, {}, true, {"key 30", "key 331"}},
        {"mouse", kFullBinding, kAll, {}, {MouseButton::Right}, {}, true, {"key 30", "key 331", "mouse 2"}},
        {"gamepad", kFullBinding, kAll, {}, {}, {GamepadButton::LeftTrigger}, true,
         {"key 30", "key 331", "mouse 2", "pad 15"}},
        {"keyboard disabled", kFullBinding, {false, true, true}, {30}, {}, {}, false, {"mouse 2", "pad 15"}},
        {"mouse disabled", kFullBinding, {true, false, true}, {}, {MouseButton::Right}, {}, false,
         {"key 30", "key 331", "pad 15"}},
        {"gamepad disabled", kFullBinding, {true, true, false}, {}, {}, {GamepadButton::LeftTrigger}, false,
         {"key 30", "key 331", "mouse 2"}},
        {"unbound inputs are not asked", HostBinding{}, kAll, {0}, {MouseButton::None}, {GamepadButton::None}, false,
         {}},
        {"secondary only", {KeyboardKey::None, static_cast<KeyboardKey>(17), MouseButton::None, GamepadButton::None},
         kAll, {17}, {}, {}, true, {"key 17"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new source for each case, so the log starts empty.
        ScriptedSource source;
        source.keys = c.keys;
        source.mouse = c.mouse;
        source.gamepad = c.gamepad;
        EXPECT_EQ(IsHostBindingHeld(c.binding, c.enables, source), c.expected);
        // Must follow the call, which fills the log. Comparing whole lists catches a wrong order,
        // a repeated question and any question asked after the first held input.
        EXPECT_EQ(source.asked, c.asked);
    }
}

}  // namespace
}  // namespace Quarrow::Input
