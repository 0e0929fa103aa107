/*
 * Sends encoded command lists through the frontend into a queue, checking that draws reached this
 * way are captured and numbered like directly submitted packets, and that a refused list takes no
 * id.
 */
#include <gtest/gtest.h>

#include "queue_test_fixture.h"
#include "tavro_native/pica/pica_command_list.h"

namespace {

using namespace tavro_queue_test;

// Sets the registers the draw needs, one loader with 8-byte vertices and a colour target, before
// the draw that ends the list.
tavro_test::PicaCommandList DrawList(std::uint32_t vertex_count) {
    tavro_test::PicaCommandList list;
    list.Write(0x200, kPhysical >> 3)
        .Write(0x205, (1u << 28) | (8u << 16))
        .Write(0x228, vertex_count)
        .Write(0x11D, (kPhysical + 0x8000) >> 3)
        .Draw();
    return list;
}

TEST(QueueFrontendTest, FrontendDrawsBecomeNumberedSubmissionsAndFailuresConsumeNoId) {
    FakeGuest guest;
    guest.ranges[kLinear] = std::vector<std::uint8_t>(kSize, 1);
    TavroNativePicaSubmissionQueue queue(guest.View({{kPhysical, kLinear, kSize}}), true);
    TavroNativePicaFrontend frontend(&queue);

    std::string error;
    // 0x10000 vertices of 8 bytes overrun the 64 KiB mapping, so this list is refused.
    EXPECT_FALSE(tavro_test::SubmitList(frontend, DrawList(kSize).words, 0x00100000, &error));
    EXPECT_TRUE(queue.PendingDraws().empty());

    ASSERT_TRUE(tavro_test::SubmitList(frontend, DrawList(3).words, 0x00100000, &error)) << error;
    ASSERT_TRUE(tavro_test::SubmitList(frontend, DrawList(4).words, 0x00100000, &error)) << error;
    const auto draws = queue.TakePendingDraws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].submission_id, 1u);
    EXPECT_EQ(draws[1].submission_id, 2u);
    EXPECT_EQ(draws[1].resources.at(0).Bytes().size(), 32u);
    EXPECT_EQ(draws[1].draw_state.color_physical_address, kPhysical + 0x8000);
}

}  // namespace
