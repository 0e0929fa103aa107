/*
 * Tests the mouse wheel handler at two levels. Its static functions are checked with plain
 * numbers: one folds a frame's motion into a buffer, the other turns coordinates into a value for
 * one direction. A fixture with a stub window then checks Update, which takes the motion from the
 * window and feeds both the current and the buffered values.
 */
#include "vorn/controller/controldevice/controller/mapping/mousewheel/WheelHandler.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "TestWindow.h"
#include "vorn/Context.h"
#include "vorn_test_support.h"

namespace {

using Vorn::WheelDirection;

// Answers the wheel motion the test sets, once, like the renderer window.
class WheelWindow : public vorn_test::TestWindow {
public:
    // Hands out the motion and leaves zero behind, so a second update in a row sees a wheel at
    // rest.
    Vorn::CoordsF GetMouseWheel() override { return std::exchange(wheel, Vorn::CoordsF{0, 0}); }
    Vorn::CoordsF wheel{0, 0};
};

class WheelHandlerTest : public vorn_test::AppDirectoryTest {
protected:
    // Update asks the context's window for motion, so the stub has to be installed before a test
    // calls it.
    void SetUp() override {
        AppDirectoryTest::SetUp();
        auto* context = Vorn::Context::CreateUninitializedInstance("Test", "test", "settings.json");
        ASSERT_TRUE(context->InitConfiguration());
        ASSERT_TRUE(context->InitConsoleVariables());
        window_ = std::make_shared<WheelWindow>();
        ASSERT_TRUE(context->InitWindow(window_));
    }
    void TearDown() override {
        window_.reset();
        AppDirectoryTest::TearDown();
    }
    std::shared_ptr<WheelWindow> window_;
};

TEST(WheelHandlerBufferTest, TheBufferClampsAtThreeAndDecaysOneStepAtATime) {
    // Motion is added and the sum kept within -3 to 3; decay sets in just for a frame without
    // motion. In the reversal, 3 - 1 gives 2, and 2 - 5 = -3 is still in range. At rest the buffer
    // moves one step towards 0 and stops there, so 0.5 becomes 0 and not -0.5.
    const struct {
        const char* what;
        std::vector<float> motion;
        std::vector<float> buffered;
    } cases[] = {
        {"steady turn then rest", {1, 1, 1, 1, 0, 0, 0, 0}, {1, 2, 3, 3, 2, 1, 0, 0}},
        {"one flick", {2, 0, 0}, {2, 1, 0}},
        {"fast turn", {10, 0, 0, 0, 0}, {3, 2, 1, 0, 0}},
        {"fast turn down", {-2.5f, -2.5f, 0, 0, 0}, {-2.5f, -3, -2, -1, 0}},
        {"a small rest value drops to zero", {0.5f, 0}, {0.5f, 0}},
        {"reversal", {3, -1, -5}, {3, 2, -3}},
        {"fractions", {1.5f, 0, 0}, {1.5f, 0.5f, 0}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        float buffer = 0;
        std::vector<float> seen;
        for (const float value : test.motion) {
            Vorn::WheelHandler::UpdateAxisBuffer(&buffer, value);
            seen.push_back(buffer);
        }
        // Exact comparison of floats works because these values are multiples of 0.5, which a
        // float holds without rounding.
        EXPECT_EQ(seen, test.buffered);
    }
}

// Left and down are the negative sides of x and y. Each direction gives the size of the motion
// towards it and 0 for motion the other way.
TEST(WheelHandlerBufferTest, DirectionValuesAreNeverNegative) {
    Vorn::CoordsF coords{-0.5f, 2.0f};
    const std::pair<WheelDirection, float> cases[] = {
        {WheelDirection::LEFT, 0.5f}, {WheelDirection::RIGHT, 0.0f},   {WheelDirection::UP, 2.0f},
        {WheelDirection::DOWN, 0.0f}, {WheelDirection::NONE, 0.0f},    {WheelDirection::UNKNOWN, 0.0f},
        {static_cast<WheelDirection>(42), 0.0f},
    };
    for (const auto& [direction, value] : cases) {
        EXPECT_EQ(Vorn::WheelHandler::CalcDirectionValue(coords, direction), value) << static_cast<int>(direction);
    }
    Vorn::CoordsF flipped{0.75f, -3.0f};
    EXPECT_EQ(Vorn::WheelHandler::CalcDirectionValue(flipped, WheelDirection::RIGHT), 0.75f);
    EXPECT_EQ(Vorn::WheelHandler::CalcDirectionValue(flipped, WheelDirection::DOWN), 3.0f);
    EXPECT_EQ(Vorn::WheelHandler::CalcDirectionValue(flipped, WheelDirection::LEFT), 0.0f);
}

TEST_F(WheelHandlerTest, UpdateTakesTheWindowsMotionOnce) {
    // A local handler has its own buffer, so the shared instance cannot affect the numbers below.
    Vorn::WheelHandler handler;
    EXPECT_EQ(handler.GetDirections(), std::make_pair(WheelDirection::NONE, WheelDirection::NONE));
    EXPECT_EQ(handler.GetDirectionValue(WheelDirection::UP), 0.0f);
    EXPECT_EQ(handler.GetBufferedDirectionValue(WheelDirection::LEFT), 0.0f);

    window_->wheel = {-0.5f, 2.0f};
    handler.Update();
    EXPECT_EQ(handler.GetDirections(), std::make_pair(WheelDirection::LEFT, WheelDirection::UP));
    EXPECT_EQ(handler.GetCoords().x, -0.5f);
    EXPECT_EQ(handler.GetCoords().y, 2.0f);
    EXPECT_EQ(handler.GetDirectionValue(WheelDirection::LEFT), 0.5f);
    EXPECT_EQ(handler.GetDirectionValue(WheelDirection::RIGHT), 0.0f);
    EXPECT_EQ(handler.GetDirectionValue(WheelDirection::UP), 2.0f);
    EXPECT_EQ(handler.GetBufferedDirectionValue(WheelDirection::UP), 2.0f);

    window_->wheel = {3.0f, -1.0f};
    handler.Update();
    EXPECT_EQ(handler.GetDirections(), std::make_pair(WheelDirection::RIGHT, WheelDirection::DOWN));
    // The buffers carry over from the first update: x is -0.5 + 3 = 2.5 and y is 2 - 1 = 1. The
    // vertical buffer thus still points up while the current motion points down.
    EXPECT_EQ(handler.GetBufferedDirectionValue(WheelDirection::RIGHT), 2.5f);
    EXPECT_EQ(handler.GetBufferedDirectionValue(WheelDirection::UP), 1.0f);

    // The window answered its motion once: the next update sees none and the buffer decays.
    handler.Update();
    EXPECT_EQ(handler.GetDirections(), std::make_pair(WheelDirection::NONE, WheelDirection::NONE));
    EXPECT_EQ(handler.GetDirectionValue(WheelDirection::RIGHT), 0.0f);
    EXPECT_EQ(handler.GetBufferedDirectionValue(WheelDirection::RIGHT), 1.5f);
    EXPECT_EQ(handler.GetBufferedDirectionValue(WheelDirection::UP), 0.0f);

    EXPECT_EQ(Vorn::WheelHandler::GetInstance(), Vorn::WheelHandler::GetInstance());
}

}  // namespace
