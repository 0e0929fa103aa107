#pragma once

// The host input poll's state, carried from host frame to host frame; the run summary reads its
// mouse-sharing counters.

#include <array>
#include <bitset>
#include <cstdint>

#include "tavro_native/input/native_control_config.h"
#include "tavro_native/input/quarrow_input_resolution.h"
#include "tavro_native/input/quarrow_motion_composition.h"

namespace TavroA32Window {

// Kept by the session from frame to frame.
struct NativeControlPollingState {
    std::int32_t selectedController = -1;  // SDL instance id used last frame
    std::array<bool, TavroNativeGame::kNativeControlActionCount> actionHeld{};
    // Presses seen between guest refreshes, not yet delivered.
    std::array<bool, TavroNativeGame::kNativeControlActionCount> actionPressLatch{};
    // Guest refreshes a delivered press still reads as held for.
    std::array<std::uint32_t, TavroNativeGame::kNativeControlActionCount> actionPressRefreshes{};
    // Refreshes a press lasts at least: the title reads its input once in so many (2 at its own 30 Hz).
    std::uint32_t tapRefreshes = 1;
    // START at the last poll as the player holds it, whatever the GUI's keyboard capture hid from the
    // game (the settings button and the run's START count follow it).
    bool startSeen = false;
    // Keys (set-1 codes) the interface had while they were held: not the game's until let go.
    std::bitset<512> interfaceKeys;
    std::int64_t mouseAccumX = 0;  // mouse motion since the last refresh
    std::int64_t mouseAccumY = 0;
    double inputPeriodAccumulator = 0.0;  // seconds since the last refresh
    // Gameplay owned the mouse at the last poll and the player had not released the capture.
    bool mouseActive = false;
    // Run summary counters.
    std::uint64_t mouseOwnedFrames = 0;
    std::uint64_t captureReleasedFrames = 0;
    std::uint64_t interfaceOwnedFrames = 0;
    std::uint64_t touchEnabledFrames = 0;
    std::uint64_t captureChangedFrames = 0;
    std::uint64_t mouseMovedFrames = 0;
    Quarrow::Input::CStickFilterState cStickFilter;
    Quarrow::Input::VirtualMotionState virtualMotion;
    std::uint32_t previousControllerButtons = 0;
    std::uint32_t controllerPressLatch = 0;  // controller presses not yet delivered
    // The mouse as the touch screen: the left button at the last poll, and its press as an action's.
    bool touchHeld = false;
    bool touchPressLatch = false;
    std::uint32_t touchPressRefreshes = 0;
};

}  // namespace TavroA32Window
