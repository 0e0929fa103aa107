#pragma once

// Replays display transfers, texture copies, memory fills and target clears onto a rendering backend.

#include <cstdint>
#include <string>

#include "fast/rendering/pica_render_backend.h"
#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"

namespace TavroNativeGame {

// The transfer as the backend sees it. A display transfer's output is halved in width when its
// scaling field (flags bits 24-25) is set and in height too when the field is 2; a texture copy keeps
// its raw output size.
Fast::Renderer3ds::PicaDisplayTransferView MakeTavroPicaDisplayTransferView(
    const TavroPicaDisplayTransferSubmission& transfer, bool present, std::uint64_t target_namespace,
    bool raw_copy_completion, Fast::Renderer3ds::PicaPresentationMode presentation_mode);

bool SubmitTavroPicaVulkanDisplayTransfer(Fast::Renderer3ds::PicaRenderBackend& backend,
                                          const TavroPicaDisplayTransferSubmission& transfer, bool present,
                                          std::string* error, std::uint64_t target_namespace,
                                          bool raw_copy_completion,
                                          Fast::Renderer3ds::PicaPresentationMode presentation_mode);

bool SubmitTavroPicaVulkanMemoryFill(Fast::Renderer3ds::PicaRenderBackend& backend,
                                     const TavroPicaMemoryFillSubmission& fill, std::string* error,
                                     std::uint64_t target_namespace);

bool ClearTavroPicaVulkanRenderTarget(Fast::Renderer3ds::PicaRenderBackend& backend, std::uint64_t target_namespace,
                                      std::uint32_t color_physical_address, std::string* error);

}  // namespace TavroNativeGame
