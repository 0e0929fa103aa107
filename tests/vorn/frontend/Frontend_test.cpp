/*
 * Pins the embedded interface fonts and the starting values of the frontend's globals, then calls
 * the drawing and input entry points without installing any hooks, expecting no effect.
 */
#include "vorn/frontend/Frontend.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(FrontendTest, InterfaceFacesAreTheEmbeddedTrueTypeFiles) {
    // Exact byte counts, so replacing either embedded face means updating its number here.
    EXPECT_EQ(SondrelFrontend::InterfaceFontSize, 139512u);
    EXPECT_EQ(SondrelFrontend::InterfaceBoldSize, 137052u);
    // A TrueType file starts with the version 1.0 tag.
    const unsigned char tag[] = {0x00, 0x01, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(SondrelFrontend::InterfaceFont, tag, sizeof tag), 0);
    EXPECT_EQ(std::memcmp(SondrelFrontend::InterfaceBold, tag, sizeof tag), 0);
}

// These are process-wide globals read as they stand, so the checks hold only while nothing run
// earlier in the same process has changed them.
TEST(FrontendTest, StartingValues) {
    EXPECT_FLOAT_EQ(SondrelFrontend::InterfacePixelRatio, 1.0f);
    EXPECT_EQ(SondrelFrontend::InterfaceBoldFont, nullptr);
    EXPECT_FALSE(SondrelFrontend::NativeFrontendEnabled.load());
    EXPECT_TRUE(SondrelFrontend::StartupVisible);
    EXPECT_FALSE(SondrelFrontend::AboutVisible);
    EXPECT_EQ(SondrelFrontend::StartupArt, nullptr);
    EXPECT_EQ(SondrelFrontend::TabHintsUntil.load(), 0);
    EXPECT_FALSE(SondrelFrontend::SettingsNav.CloseRequested());
}

// Even Begin(true) must leave Active false and CategoriesWindow null.
TEST(FrontendTest, WithoutInstalledHooksTheEntryPointsDoNothing) {
    SondrelFrontend::SettingsNav.Begin(true);
    SondrelFrontend::SettingsNav.CategoriesDrawn(10.0f);
    SondrelFrontend::SettingsNav.End();
    EXPECT_FALSE(SondrelFrontend::SettingsNav.Active);
    EXPECT_EQ(SondrelFrontend::SettingsNav.CategoriesWindow, nullptr);
    SondrelFrontend::DrawTabHints();
    SondrelFrontend::UpdateMenuGamepads();
    EXPECT_FALSE(SondrelFrontend::SampleTouch(true).Active);
}

}  // namespace
