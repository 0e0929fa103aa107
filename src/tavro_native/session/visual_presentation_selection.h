#pragma once

// What the main thread decides before a host frame's presentation: which display transfer shows
// each screen's framebuffer, and which recent scanout destinations frame closing looks at.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "tavro_native/host/gsp/gsp_service.h"
#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/pica/records/pica_texture_copy_reference.h"

namespace TavroNativeGame {
class NativeA32CtrHostServices;
}

namespace TavroA32Window {

using DisplayTransferMap = std::map<std::uint32_t, TavroNativeGame::TavroPicaDisplayTransferSubmission>;

inline constexpr std::size_t kRecentScanoutDestinationLimit = 4;

// The screens as the OS services report them; a framebuffer is engaged only while it is valid.
struct VisualPresentationScreens {
    bool lcdForceBlack = false;
    std::optional<TavroNativeGame::NativeA32CtrFramebuffer> top;
    std::optional<TavroNativeGame::NativeA32CtrFramebuffer> bottom;
};

VisualPresentationScreens ReadVisualPresentationScreens(const TavroNativeGame::NativeA32CtrHostServices& services);

// One host frame's top-screen selection, as the semantic trace records it. `transfer` points into
// the transfer map and lives only for the call that receives it.
struct VisualPresentationSelection {
    std::uint64_t presentationFrame = 0;
    std::uint32_t guestFrame = 0;
    bool lcdForceBlack = false;
    std::optional<std::uint32_t> topAddressLeft;
    std::optional<std::uint32_t> topAddressRight;
    const TavroNativeGame::TavroPicaDisplayTransferSubmission* transfer = nullptr;
};

// What the presentation step reads of the rest of the host frame.
struct VisualPresentationInputs {
    const DisplayTransferMap* displayTransfers = nullptr;  // null: none
    VisualPresentationScreens screens;
    std::uint64_t hostFrameNumber = 0;
    std::uint32_t refreshCount = 0;
    std::uint32_t playStateAddress = 0;  // 0 while the scene-view probe has seen none
    bool frontendPresentationActive = false;  // the UI bridge's native frontend is shown
    // The texture copies the guest still refers to; the command keeps its own copy.
    std::span<const Fast::Renderer3ds::PicaTextureCopyReference> guestCopyReferences;
    // Sees the selection after the semantic trace has recorded it.
    std::function<void(const VisualPresentationSelection&)> recordSelection;
};

// The transfer into the framebuffer's left address, else into a different right address (for the
// bottom screen also a non-zero one). Null when there is none.
const TavroNativeGame::TavroPicaDisplayTransferSubmission* SelectScreenTransfer(
    const DisplayTransferMap& transfers, const TavroNativeGame::NativeA32CtrFramebuffer& framebuffer,
    bool rightMustBeNonZero);

// Appends a destination not yet held, dropping the oldest once the limit is reached.
void NoteRecentScanoutDestination(std::vector<std::uint32_t>& destinations, std::uint32_t destination);

}  // namespace TavroA32Window
