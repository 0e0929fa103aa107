#pragma once

// What a top-screen presentation command carries from the main thread to the presentation worker.
// Visual frames travel in shared objects that the worker moves out of; nothing else reads them.

#include <cstdint>
#include <memory>
#include <vector>

#include "fast/records/grass_interactor.h"
#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/pica/records/pica_texture_copy_reference.h"
#include "tavro_native/planning/tavro_pica_visual_frame.h"

namespace Fast::Renderer3ds {
class PicaRenderBackend;
}

namespace TavroA32Window {

struct TopScreenPresentationCommand {
    TavroNativeGame::TavroPicaDisplayTransferSubmission transfer;
    std::shared_ptr<TavroNativeGame::TavroPicaVisualFrame> newFrame;
    std::shared_ptr<std::vector<TavroNativeGame::TavroPicaVisualFrame>> earlierFrames;  // oldest first
    std::vector<Fast::Tavro::GrassInteractor> interactors;
    bool suppressBackdrop = false;
    double frameSeconds = 0.0;
    float alpha = 0.0f;
    std::uint32_t guestFrame = 0;
    std::vector<Fast::Renderer3ds::PicaTextureCopyReference> copyReferences;
    Fast::Renderer3ds::PicaRenderBackend* renderer = nullptr;
};

}  // namespace TavroA32Window
