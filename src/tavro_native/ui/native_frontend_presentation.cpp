/*
 * Both decisions need an active frontend presentation and differ only in the profile, so at most
 * one of them holds at a time.
 */
#include "tavro_native/ui/native_frontend_presentation.h"

namespace TavroNativeGame {

bool ShouldSuppressTopScreenFrontendBackdrop(TavroUiProfile profile, bool frontendPresentationActive) {
    return profile == TavroUiProfile::TopScreen && frontendPresentationActive;
}

bool ShouldPresentNativeBottomFrontend(TavroUiProfile profile, bool frontendPresentationActive) {
    return profile == TavroUiProfile::Tavro && frontendPresentationActive;
}

}  // namespace TavroNativeGame
