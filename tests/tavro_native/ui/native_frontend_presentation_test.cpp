/*
 * Checks, as a truth table, the two predicates that decide from the UI profile and the active flag
 * whether the top-screen backdrop is suppressed and whether the native bottom frontend is
 * presented.
 */
#include <gtest/gtest.h>

#include "tavro_native/ui/native_frontend_presentation.h"

namespace {

using TavroNativeGame::TavroUiProfile;

// Every profile with the frontend shown and hidden; an out-of-range profile value counts as none.
TEST(NativeFrontendPresentation, EachScreenFollowsItsOwnProfileOnlyWhileTheFrontendIsShown) {
    struct Case {
        TavroUiProfile profile;
        bool active;
        bool suppressBackdrop;
        bool bottom;
    };
    const Case cases[] = {
        {TavroUiProfile::Tavro, true, false, true},
        {TavroUiProfile::Tavro, false, false, false},
        {TavroUiProfile::TopScreen, true, true, false},
        {TavroUiProfile::TopScreen, false, false, false},
        {TavroUiProfile::Halvoric, true, false, false},
        {TavroUiProfile::Halvoric, false, false, false},
        {static_cast<TavroUiProfile>(7), true, false, false},
    };
    for (const Case& c : cases) {
        // Names the failing row as the profile's number times ten plus the flag, so the
        // out-of-range row reads 7 * 10 + 1 = 71.
        SCOPED_TRACE(static_cast<int>(c.profile) * 10 + c.active);
        EXPECT_EQ(TavroNativeGame::ShouldSuppressTopScreenFrontendBackdrop(c.profile, c.active), c.suppressBackdrop);
        EXPECT_EQ(TavroNativeGame::ShouldPresentNativeBottomFrontend(c.profile, c.active), c.bottom);
    }
}

}  // namespace
