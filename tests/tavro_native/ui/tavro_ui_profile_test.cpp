#include "tavro_native/ui/tavro_ui_profile.h"

#include <gtest/gtest.h>

namespace TavroNativeGame {
namespace {

TEST(TavroUiProfile, NamesAndParsing) {
    EXPECT_STREQ(TavroUiProfileName(TavroUiProfile::Tavro), "tavro");
    EXPECT_STREQ(TavroUiProfileName(TavroUiProfile::TopScreen), "topscreen");
    EXPECT_STREQ(TavroUiProfileName(TavroUiProfile::Halvoric), "halvoric");
    EXPECT_STREQ(TavroUiProfileName(static_cast<TavroUiProfile>(7)), "tavro");

    for (const auto profile : {TavroUiProfile::Tavro, TavroUiProfile::TopScreen, TavroUiProfile::Halvoric}) {
        TavroUiProfile parsed = static_cast<TavroUiProfile>(9);
        EXPECT_TRUE(ParseTavroUiProfile(TavroUiProfileName(profile), &parsed));
        EXPECT_EQ(parsed, profile);
    }
    for (const char* text : {"TopScreen", "tavro ", "", "top-screen", "unknown"}) {
        TavroUiProfile parsed = TavroUiProfile::Halvoric;
        EXPECT_FALSE(ParseTavroUiProfile(text, &parsed)) << text;
        EXPECT_EQ(parsed, TavroUiProfile::Halvoric) << text;
    }
    EXPECT_FALSE(ParseTavroUiProfile("tavro", nullptr));
}

}  // namespace
}  // namespace TavroNativeGame
