/*
 * Reads each screen's framebuffer state from the host services, finds the display transfer that
 * belongs to a framebuffer by looking up its addresses, and keeps a short list of recent scanout
 * destinations.
 */
#include "tavro_native/session/visual_presentation_selection.h"

#include <algorithm>

#include "tavro_native/host/native_a32_ctr_host_services.h"

namespace TavroA32Window {

VisualPresentationScreens ReadVisualPresentationScreens(const TavroNativeGame::NativeA32CtrHostServices& services) {
    VisualPresentationScreens screens;
    screens.lcdForceBlack = services.LcdForceBlack();
    if (const auto top = services.TopFramebuffer()) screens.top = top->first;
    if (const auto bottom = services.BottomFramebuffer()) screens.bottom = bottom->first;
    return screens;
}

const TavroNativeGame::TavroPicaDisplayTransferSubmission* SelectScreenTransfer(
    const DisplayTransferMap& transfers, const TavroNativeGame::NativeA32CtrFramebuffer& framebuffer,
    bool rightMustBeNonZero) {
    if (const auto left = transfers.find(framebuffer.address_left); left != transfers.end()) return &left->second;
    const std::uint32_t right = framebuffer.address_right;
    // An equal right address has just been looked up as the left one, so a second search could not
    // succeed.
    if (right == framebuffer.address_left || (rightMustBeNonZero && right == 0)) return nullptr;
    const auto found = transfers.find(right);
    return found != transfers.end() ? &found->second : nullptr;
}

void NoteRecentScanoutDestination(std::vector<std::uint32_t>& destinations, std::uint32_t destination) {
    if (std::ranges::find(destinations, destination) != destinations.end()) return;
    // Erasing before the append holds the list at four: 1, 2, 3, 4 and then 5 gives 2, 3, 4, 5. A
    // repeated destination returns earlier and keeps its place.
    if (destinations.size() >= kRecentScanoutDestinationLimit) destinations.erase(destinations.begin());
    destinations.push_back(destination);
}

}  // namespace TavroA32Window
