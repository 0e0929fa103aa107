/*
 * Checks how display transfers, memory fills and render target clears are translated into backend
 * calls. One test builds transfer views directly and compares output sizes for the scaling values.
 * Another submits each kind of operation to a recording backend, reads back what arrived, then
 * makes the same backend refuse and reads the error strings. A last test pins the built-in program
 * tables as empty.
 */
#include "tavro_native/planning/tavro_pica_vulkan_transfer_replay.h"

#include <gtest/gtest.h>

#include <string>

#include "replay_test_support.h"
#include "tavro_native/planning/tavro_pica_native_program_artifacts.h"

namespace {

using namespace replay_test;

// Scaling 0 keeps the size, 1 and 3 halve the width, and 2 halves both sides, so 400 x 240 becomes
// 200 x 120. With a non-zero texture copy size the field is ignored and 400 x 240 stays.
TEST(TransferReplay, OutputSizeFollowsTheScalingFieldForDisplayTransfersOnly) {
    struct Case {
        std::uint32_t scaling;
        std::uint32_t texture_copy_bytes;
        std::uint16_t width, height;
    };
    for (const Case& c : {Case{0, 0, 400, 240}, Case{1, 0, 200, 240}, Case{2, 0, 200, 120}, Case{3, 0, 200, 240},
                          Case{2, 0x100, 400, 240}, Case{1, 0x100, 400, 240}}) {
        TavroPicaDisplayTransferSubmission transfer = Transfer(9, 4);
        // Sizes are packed with the height in the upper 16 bits and the width in the lower 16.
        transfer.input_size = (480u << 16) | 800u;
        transfer.output_size = (240u << 16) | 400u;
        // Scaling starts at bit 24; the low bits are set too, so the flags check below shows the
        // whole word passes through unchanged.
        transfer.flags = (c.scaling << 24) | 0x3;
        transfer.texture_copy_bytes = c.texture_copy_bytes;
        const PicaDisplayTransferView view =
            MakeTavroPicaDisplayTransferView(transfer, false, 1, false, PicaPresentationMode{});
        EXPECT_EQ(view.output_width, c.width) << c.scaling << " " << c.texture_copy_bytes;
        EXPECT_EQ(view.output_height, c.height) << c.scaling << " " << c.texture_copy_bytes;
        EXPECT_EQ(view.input_width, 800);
        EXPECT_EQ(view.input_height, 480);
        EXPECT_EQ(view.flags, transfer.flags);
    }
}

TEST(TransferReplay, TransferFillAndClearReachTheBackendWithTheirNamespace) {
    RecordingBackend backend;
    // The output address comes before the input address in this helper, which the two address
    // checks below confirm.
    TavroPicaDisplayTransferSubmission transfer = Transfer(9, 4, kTopScreen, kColorBuffer);
    transfer.texture_copy_bytes = 0x200;
    ASSERT_TRUE(SubmitTavroPicaVulkanDisplayTransfer(backend, transfer, true, nullptr, 2, true, PicaPresentationMode{}));
    const PicaDisplayTransferView& view = *backend.last_transfer;
    EXPECT_EQ(view.completion_id, 9u);
    EXPECT_EQ(view.target_namespace, 2u);
    EXPECT_EQ(view.input_physical_address, kColorBuffer);
    EXPECT_EQ(view.output_physical_address, kTopScreen);
    EXPECT_TRUE(view.present);
    EXPECT_TRUE(view.raw_copy_completion);
    EXPECT_EQ(view.texture_copy_bytes, 0x200u);
    EXPECT_EQ(view.after_draw_submission_id, 4u);

    TavroPicaMemoryFillSubmission fill = Fill(3, 0x18000000);
    fill.value = 0xFF00FF00;
    fill.control = 0x201;
    fill.completion_id = 5;
    ASSERT_TRUE(SubmitTavroPicaVulkanMemoryFill(backend, fill, nullptr, 1));
    EXPECT_EQ(backend.last_fill->target_namespace, 1u);
    EXPECT_EQ(backend.last_fill->start_physical_address, 0x18000000u);
    EXPECT_EQ(backend.last_fill->end_physical_address, 0x18000100u);
    EXPECT_EQ(backend.last_fill->value, 0xFF00FF00u);
    EXPECT_EQ(backend.last_fill->control, 0x201);

    ASSERT_TRUE(ClearTavroPicaVulkanRenderTarget(backend, 2, 0x18200000, nullptr));
    // For a clear, the log entry's id holds the target address.
    EXPECT_EQ(backend.log.back().id, 0x18200000u);
    EXPECT_EQ(backend.log.back().target_namespace, 2u);

    // From here each submission must return false and hand back the backend's own message.
    backend.refuse = {"transfer", "fill", "clear"};
    std::string error;
    EXPECT_FALSE(SubmitTavroPicaVulkanDisplayTransfer(backend, transfer, false, &error, 1, false, PicaPresentationMode{}));
    EXPECT_EQ(error, "transfer refused");
    EXPECT_FALSE(SubmitTavroPicaVulkanMemoryFill(backend, fill, &error, 1));
    EXPECT_EQ(error, "fill refused");
    EXPECT_FALSE(ClearTavroPicaVulkanRenderTarget(backend, 1, 0, &error));
    EXPECT_EQ(error, "clear refused");
}

TEST(TransferReplay, TheTitleShipsNoPrecompiledPrograms) {
    EXPECT_TRUE(NativePicaVertexProgramFamily().empty());
    EXPECT_TRUE(NativePicaTitlePassPrograms().empty());
}

}  // namespace
