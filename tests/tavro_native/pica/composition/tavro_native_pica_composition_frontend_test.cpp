/*
 * Four seeded random scripts drive a tracker, and the spans it hands out for a command list go to
 * a front end that then executes a list at that address. Spans must be taken first, then set, then
 * the list submitted, because they are announced for the next list only. The recorded draws are
 * compared with the layer and domain derived from those same spans.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../pica_command_list.h"
#include "composition_random_script.h"
#include "tavro_native/pica/tavro_native_pica_frontend.h"

namespace composition_test {
namespace {

using TavroNativeGame::TavroNativePicaFrontend;

// Whatever the title does, the spans handed out for a list are ones the front end accepts, and its
// draws are attributed by them.
TEST(TavroNativePicaCompositionFrontendTest, RandomTitleSpansAttributeTheDrawsOfEachList) {
    std::uint64_t lists_with_spans = 0;
    std::uint64_t attributed_draws = 0;
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        tavro_test::CompositionTestBus bus;
        MapObjects(bus);
        TavroNativePicaCompositionTracker tracker;
        tavro_test::RecordingPacketSink sink;
        TavroNativePicaFrontend frontend(&sink);
        RandomTitle title(seed);
        // Tracker and front end live through all 200 rounds, so open scopes and leftover spans
        // carry over from list to list.
        for (int round = 0; round < 200; ++round) {
            RunSteps(tracker, bus, title.Next(40));
            const auto [address, size] = title.NextList();
            std::vector<Span> spans;
            std::string error;
            ASSERT_TRUE(tracker.TakeCommandListCompositionSpans(address, size, spans, &error)) << error;
            ASSERT_TRUE(frontend.SetNextCommandListCompositionSpans(address, size, spans, &error)) << error;
            lists_with_spans += spans.empty() ? 0 : 1;

            tavro_test::PicaCommandList list;
            // One draw per eight bytes: a 0x40-byte list gives eight draws, spread over the whole
            // address range.
            for (std::uint32_t i = 0; i < size / 8; ++i) list.Draw();
            sink.draws.clear();
            ASSERT_TRUE(tavro_test::SubmitList(frontend, list.words, address, &error)) << error;
            ASSERT_EQ(sink.draws.size(), size / 8);
            for (const auto& draw : sink.draws) {
                const std::uint32_t at = address + 4 * draw.command_list_offset_words;
                const std::uint8_t layer = SpanLayerAt(spans, at);
                EXPECT_EQ(draw.composition_layer, layer) << std::hex << at;
                EXPECT_EQ(draw.composition_domain, DomainOfLayer(layer)) << std::hex << at;
                // Layer 0 does not count as attributed.
                attributed_draws += layer != 0 ? 1 : 0;
            }
        }
    }
    // The walk must reach the interesting paths, not only empty lists.
    EXPECT_GT(lists_with_spans, 100u);
    EXPECT_GT(attributed_draws, 1000u);
}

}  // namespace
}  // namespace composition_test
