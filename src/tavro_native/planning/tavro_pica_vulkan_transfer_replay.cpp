/*
 * Turns transfer, fill and clear requests into calls on the rendering backend. A display transfer
 * or texture copy takes two steps: a conversion with no side effects unpacks the sizes and applies
 * the scaling, then the submit function passes the resulting view on. Fills and clears hand their
 * values over as they are. Nothing is kept between calls, and the backend's result is returned
 * unchanged, with the error pointer passed straight through.
 */
#include "tavro_native/planning/tavro_pica_vulkan_transfer_replay.h"

namespace TavroNativeGame {

namespace {

// Sizes pack the width in the low 16 bits and the height in the high 16, so 0x019000F0 is 240 wide
// and 400 high.
std::uint16_t LowHalf(std::uint32_t word) { return static_cast<std::uint16_t>(word); }
std::uint16_t HighHalf(std::uint32_t word) { return static_cast<std::uint16_t>(word >> 16); }

}  // namespace

Fast::Renderer3ds::PicaDisplayTransferView MakeTavroPicaDisplayTransferView(
    const TavroPicaDisplayTransferSubmission& transfer, bool present, std::uint64_t target_namespace,
    bool raw_copy_completion, Fast::Renderer3ds::PicaPresentationMode presentation_mode) {
    Fast::Renderer3ds::PicaDisplayTransferView view;
    view.completion_id = transfer.completion_id;
    view.target_namespace = target_namespace;
    view.input_physical_address = transfer.input_physical_address;
    view.output_physical_address = transfer.output_physical_address;
    view.input_width = LowHalf(transfer.input_size);
    view.input_height = HighHalf(transfer.input_size);
    view.output_width = LowHalf(transfer.output_size);
    view.output_height = HighHalf(transfer.output_size);
    // A zero byte count marks a display transfer. For a texture copy the same flag bits still
    // reach the backend in the view, but must not shrink its size here.
    if (transfer.texture_copy_bytes == 0) {
        const std::uint32_t scaling = (transfer.flags >> 24) & 3u;
        // From an output of 240 by 400, field 1 gives 120 by 400, 2 gives 120 by 200, and 3 halves
        // the width only. Odd sizes round down: 241 becomes 120.
        if (scaling != 0) view.output_width = static_cast<std::uint16_t>(view.output_width >> 1);
        if (scaling == 2) view.output_height = static_cast<std::uint16_t>(view.output_height >> 1);
    }
    view.flags = transfer.flags;
    view.present = present;
    view.presentation_mode = presentation_mode;
    view.texture_copy_bytes = transfer.texture_copy_bytes;
    view.after_draw_submission_id = transfer.after_draw_submission_id;
    view.raw_copy_completion = raw_copy_completion;
    return view;
}

bool SubmitTavroPicaVulkanDisplayTransfer(Fast::Renderer3ds::PicaRenderBackend& backend,
                                          const TavroPicaDisplayTransferSubmission& transfer, bool present,
                                          std::string* error, std::uint64_t target_namespace,
                                          bool raw_copy_completion,
                                          Fast::Renderer3ds::PicaPresentationMode presentation_mode) {
    const Fast::Renderer3ds::PicaDisplayTransferView view = MakeTavroPicaDisplayTransferView(
        transfer, present, target_namespace, raw_copy_completion, presentation_mode);
    return backend.SubmitPicaDisplayTransfer(view, error);
}

bool SubmitTavroPicaVulkanMemoryFill(Fast::Renderer3ds::PicaRenderBackend& backend,
                                     const TavroPicaMemoryFillSubmission& fill, std::string* error,
                                     std::uint64_t target_namespace) {
    // Filled by position, so this order must match the one the view type expects.
    const Fast::Renderer3ds::PicaMemoryFillView view{target_namespace, fill.start_physical_address,
                                                     fill.end_physical_address, fill.value, fill.control};
    return backend.SubmitPicaMemoryFill(view, error);
}

bool ClearTavroPicaVulkanRenderTarget(Fast::Renderer3ds::PicaRenderBackend& backend, std::uint64_t target_namespace,
                                      std::uint32_t color_physical_address, std::string* error) {
    return backend.ClearPicaRenderTarget(target_namespace, color_physical_address, error);
}

}  // namespace TavroNativeGame
