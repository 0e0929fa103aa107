/*
 * Checks the way from held actions and raw device values to the buttons, circle pad, C-stick and
 * touch of an input frame. The small mappings (action to digital control, page shortcut to touch
 * point, window pointer to touch point) run through tables, and the full mapping runs on a few
 * frames whose numbers can be worked out by hand. Shortcut touches are a step of their own:
 * MapNativeControlInput sets no touch even with a page action held, and
 * ApplyNativeControlShortcutTouch then writes the touch into a finished frame.
 */
#include "tavro_native/input/native_control_mapping.h"

#include <gtest/gtest.h>

namespace TavroNativeGame {
namespace {

namespace In = Quarrow::Input;
using In::DigitalControl;
using In::TouchResult;

NativeControlHostInputState Holding(std::initializer_list<NativeControlAction> actions) {
    NativeControlHostInputState host;
    // The enum value is the index into action_held, so the order of the enum is part of what these
    // tests rely on.
    for (const NativeControlAction action : actions) host.action_held[static_cast<std::size_t>(action)] = true;
    return host;
}

TEST(MapNativeControlActionToThreeDsControl, RoutesDigitalActionsOnly) {
    struct Case {
        NativeControlAction action;
        // Expected return value. Rows with false expect A in control, which is what the loop puts
        // there before the call, so an unrouted action must not leave another control behind.
        bool routed;
        DigitalControl control;
    };
    const Case cases[] = {
        {NativeControlAction::MoveForward, true, DigitalControl::CirclePadUp},
        {NativeControlAction::MoveLeft, true, DigitalControl::CirclePadLeft},
        {NativeControlAction::A, true, DigitalControl::A},
        {NativeControlAction::ZR, true, DigitalControl::ZR},
        {NativeControlAction::Select, true, DigitalControl::Select},
        {NativeControlAction::DpadRight, true, DigitalControl::DpadRight},
        {NativeControlAction::LookDown, true, DigitalControl::CStickDown},
        {NativeControlAction::LookRight, true, DigitalControl::CStickRight},
        {NativeControlAction::Gear, false, DigitalControl::A},
        {NativeControlAction::Items, false, DigitalControl::A},
        {NativeControlAction{25}, false, DigitalControl::A},
    };
    for (const Case& c : cases) {
        DigitalControl control = DigitalControl::A;
        EXPECT_EQ(MapNativeControlActionToThreeDsControl(c.action, &control), c.routed) << int(c.action);
        EXPECT_EQ(control, c.control) << int(c.action);
    }
    // A is routable, so the false here comes from the null output pointer alone.
    EXPECT_FALSE(MapNativeControlActionToThreeDsControl(NativeControlAction::A, nullptr));
}

// Two of the rows hold two page actions at once, which fixes the priority: Gear wins over Items,
// and Map wins over Items although Items is listed first.
TEST(PageShortcuts, GearBeforeMapBeforeItems) {
    struct Case {
        NativeControlHostInputState host;
        NativeA32TopScreenPage page;
        TouchResult touch;
    };
    const Case cases[] = {
        {Holding({NativeControlAction::Gear, NativeControlAction::Items}), NativeA32TopScreenPage::Gear, {96, 221, true, true}},
        {Holding({NativeControlAction::Items, NativeControlAction::Map}), NativeA32TopScreenPage::Map, {160, 221, true, true}},
        {Holding({NativeControlAction::Items}), NativeA32TopScreenPage::Items, {224, 221, true, true}},
        {Holding({NativeControlAction::A}), NativeA32TopScreenPage::None, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResolveNativeControlPageShortcut(c.host), c.page);
        EXPECT_EQ(MapTopScreenPageShortcutToNativeTouch(c.page), c.touch);
        // The frame starts with a pointer touch at (5, 6), so each row shows whether the shortcut
        // replaces an existing touch or leaves it alone.
        NativeA32InputFrame frame;
        frame.touch_x = 5;
        frame.touch_y = 6;
        frame.touch_down = true;  // a pointer touch
        ApplyNativeControlShortcutTouch(c.host, frame);
        if (c.touch.valid) {
            EXPECT_EQ(frame.touch_x, c.touch.x);
            EXPECT_EQ(frame.touch_y, c.touch.y);
        } else {
            EXPECT_EQ(frame.touch_x, 5);  // no shortcut leaves the pointer's touch
            EXPECT_EQ(frame.touch_y, 6);
        }
        // True on both paths: either the shortcut presses its own point or the pointer's press is
        // still there.
        EXPECT_TRUE(frame.touch_down);
    }
}

TEST(MapNativeControlInput, ActionsAndConfigurationReachTheFrame) {
    NativeControlConfig config = NativeControlDefaults();
    // With no dead zone the half-tilted stick below maps straight to half of the range.
    config.movement_dead_zone_percent = 0;
    config.free_camera_source = In::MotionSource::DigitalLook;
    config.aim_source = In::MotionSource::Disabled;
    NativeControlHostInputState host = Holding({NativeControlAction::DpadRight, NativeControlAction::ZL,
                                                NativeControlAction::MoveForward, NativeControlAction::LookLeft,
                                                NativeControlAction::Gear});
    // 16384 of 32767 is half a tilt, so circle_pad_x is 154 * 0.5 = 77. The held MoveForward gives
    // y its full 154 at the same time; the pair is not scaled back to a circle of radius 154.
    host.physical.left_stick_x = 16384;
    NativeA32InputFrame frame = MapNativeControlInput(config, host, {}, nullptr, true, nullptr);
    // Only DpadRight and ZL are buttons. The movement, look and Gear actions held with them must
    // add no bits.
    EXPECT_EQ(frame.buttons, static_cast<std::uint32_t>(In::Button::Right) | static_cast<std::uint32_t>(In::Button::ZL));
    EXPECT_EQ(frame.circle_pad_y, 154);
    EXPECT_EQ(frame.circle_pad_x, 77);
    EXPECT_EQ(frame.c_stick_x, -154);
    EXPECT_FALSE(frame.c_stick_relative);
    EXPECT_FALSE(frame.touch_down);  // the shortcut is applied afterwards
    EXPECT_FALSE(frame.close_requested || frame.scripted);
    EXPECT_EQ(frame.timeline_segment, -1);

    config.movement_stick = In::AnalogStick::Disabled;  // members reach resolution by name
    config.free_camera_source = In::MotionSource::Mouse;
    // Three pixels of mouse travel give 12 on the C-stick, four per pixel with the default
    // settings. LookLeft is still held but no longer counts, and the frame is marked relative
    // because the value is a movement and not a stick position.
    host.physical.mouse_dx = 3;
    frame = MapNativeControlInput(config, host, {}, nullptr, true, nullptr);
    EXPECT_EQ(frame.circle_pad_x, 0);
    EXPECT_EQ(frame.c_stick_x, 12);
    EXPECT_TRUE(frame.c_stick_relative);
}

TEST(MapNativeControlInput, AimTransformAndMotionStateArePassedThrough) {
    NativeControlConfig config = NativeControlDefaults();
    config.aim_source = In::MotionSource::Mouse;
    NativeControlHostInputState host;
    host.physical.mouse_dy = 10;
    In::VirtualMotionState motion;
    // The fifth argument is the only difference between the two calls: with false the mouse travel
    // must not reach the motion state, with true it does. The false call comes first because the
    // state carries over from call to call.
    MapNativeControlInput(config, host, {}, nullptr, false, &motion);
    EXPECT_EQ(motion.pitch_radians, 0.0);
    MapNativeControlInput(config, host, {}, nullptr, true, &motion);
    // 10 pixels * 0.35 degrees = 3.5 degrees, about 0.0611 radians.
    EXPECT_NEAR(motion.pitch_radians, 10 * 0.35 * 3.14159265358979 / 180.0, 1e-6);

    config.aim_source = In::MotionSource::RightStick;
    host.physical.right_stick_x = 32767;
    In::CStickFilterState filter;
    NativeAimProfileTransform aim;
    aim.c_stick_smoothing = 0.25f;
    MapNativeControlInput(config, host, aim, &filter, true, nullptr);
    // Full tilt is 154, and one step from a filter at rest with smoothing 0.25 gives 154 * 0.25 =
    // 38.5.
    EXPECT_FLOAT_EQ(filter.x, 38.5f);
}

TEST(MapHostPointerToNativeA32Touch, FitsTheImageIntoTheWindow) {
    using P = NativeA32TouchPresentation;
    struct Case {
        const char* name;
        std::int32_t x, y;
        std::uint32_t width, height;
        P presentation;
        TouchResult expected;
    };
    // In a 1920x1080 window the 4:3 lower screen is 1440 wide with bars of 240, so x = 960 gives
    // (960 - 240) * 320 / 1440 = 160, and x = 1680 is the first column past the image. The
    // top-screen presentation is 1800 wide with bars of 60, yet still maps to 320 touch columns. A
    // 320x480 window has its bars above and below: the image starts at y = 120. Fractions are cut
    // off, so 639 of 640 gives 319.
    const Case cases[] = {
        {"16:9 centre", 960, 540, 1920, 1080, P::LowerScreen, {160, 120, true, true}},
        {"16:9 black bar", 100, 540, 1920, 1080, P::LowerScreen, {}},
        {"16:9 right bar edge", 1680, 540, 1920, 1080, P::LowerScreen, {}},
        {"16:9 last image column", 1679, 1079, 1920, 1080, P::LowerScreen, {319, 239, true, true}},
        {"16:9 first image column", 240, 0, 1920, 1080, P::LowerScreen, {0, 0, true, true}},
        {"top-screen presentation centre", 960, 540, 1920, 1080, P::TopScreen, {160, 120, true, true}},
        {"top-screen presentation edge", 60, 540, 1920, 1080, P::TopScreen, {0, 120, true, true}},
        {"top-screen presentation bar", 59, 540, 1920, 1080, P::TopScreen, {}},
        {"exact fit", 639, 479, 640, 480, P::LowerScreen, {319, 239, true, true}},
        {"tall window bar", 100, 100, 320, 480, P::LowerScreen, {}},
        {"tall window image", 100, 120, 320, 480, P::LowerScreen, {100, 0, true, true}},
        {"negative", -1, 10, 640, 480, P::LowerScreen, {}},
        {"empty window", 0, 0, 0, 480, P::LowerScreen, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MapHostPointerToNativeA32Touch(c.x, c.y, c.width, c.height, true, c.presentation), c.expected);
    }
    // With the pointer not pressed the position is still reported as valid; only the last flag,
    // the press, is false.
    EXPECT_EQ(MapHostPointerToNativeA32Touch(960, 540, 1920, 1080, false, P::LowerScreen),
              (TouchResult{160, 120, true, false}));
}

}  // namespace
}  // namespace TavroNativeGame
