#include "vorn/controller/controldeck/ControlDeck.h"

#include <gtest/gtest.h>

#include <memory>

#include "vorn/controller/controldeck/LegacyControlDeck.h"
#include "vorn/controller/physicaldevice/ConnectedPhysicalDeviceManager.h"
#include "vorn_test_support.h"

namespace {

TEST(ControlDeckTest, NoMappingTakesAnEvent) {
    Vorn::ControlDeck deck;
    EXPECT_FALSE(deck.ProcessKeyboardEvent(Vorn::KbEventType::KeyDown, static_cast<Vorn::KbScancode>(17)));
    EXPECT_FALSE(deck.ProcessKeyboardEvent(Vorn::KbEventType::AllKeysUp, Vorn::KbScancode::Unknown));
    EXPECT_FALSE(deck.ProcessMouseButtonEvent(true, Vorn::MouseBtn::LEFT));
    EXPECT_FALSE(deck.ProcessMouseButtonEvent(false, Vorn::MouseBtn::FORWARD));
}

TEST(ControlDeckTest, TheDeckHandsOutOneManagerThatFindsNoControllers) {
    vorn_test::LogCapture log;
    Vorn::ControlDeck deck;
    const auto manager = deck.GetConnectedPhysicalDeviceManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(deck.GetConnectedPhysicalDeviceManager(), manager);
    EXPECT_TRUE(manager->Initialize("gamecontrollerdb.txt"));
    EXPECT_TRUE(manager->Initialize(""));
    EXPECT_EQ(log.Count("warning game controller support is not available in this build"), 1u) << log.Text();
    manager->RefreshConnectedSDLGamepads();
    for (const uint8_t port : {0, 1, 2, 3, 255}) EXPECT_TRUE(manager->GetConnectedSDLGamepadsForPort(port).empty());
    manager->Shutdown();
}

TEST(ControlDeckTest, TheLegacyDeckIsTheFrameworkDeckWithoutMappings) {
    const std::shared_ptr<Vorn::ControlDeck> deck = std::make_shared<Quarrow::Legacy::ControlDeck>();
    EXPECT_FALSE(deck->ProcessKeyboardEvent(Vorn::KbEventType::KeyDown, static_cast<Vorn::KbScancode>(30)));
    EXPECT_FALSE(deck->ProcessMouseButtonEvent(true, Vorn::MouseBtn::RIGHT));
    const auto manager = deck->GetConnectedPhysicalDeviceManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->GetConnectedSDLGamepadsForPort(0).empty());
}

}  // namespace
