#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tavro_native/host/gsp/gsp_service_test_support.h"
#include "tavro_native/pica/composition/composition_random_script.h"
#include "tavro_native/pica/composition/tavro_native_pica_composition_tracker.h"

namespace host_test {
namespace {

using composition_test::RandomTitle;
using composition_test::Span;

// The tracker as the GSP service sees it, keeping what it handed out for the last list.
class RecordingProvider : public TavroNativeGame::TavroPicaCommandListCompositionProvider {
public:
    explicit RecordingProvider(TavroNativeGame::TavroNativePicaCompositionTracker& tracker) : tracker_(tracker) {}

    bool TakeCommandListCompositionSpans(std::uint32_t address, std::uint32_t size, std::vector<Span>& out,
                                         std::string* error) override {
        const bool taken = tracker_.TakeCommandListCompositionSpans(address, size, out, error);
        handed_out = out;
        return taken;
    }

    std::vector<Span> handed_out;

private:
    TavroNativeGame::TavroNativePicaCompositionTracker& tracker_;
};

// The title's block entries feed the tracker while its command lists go through the GSP service:
// every list is served, and each of its draws carries the layer and domain of the span around it.
class GspCompositionTrackerTest : public GspFixture {
protected:
    void SetUp() override {
        NativeA32CtrHostConfig config = DefaultConfig();
        config.gsp_command_observer = &provider;
        StartGsp(std::move(config));
        RegisterAndMap();
        composition_test::MapObjects(title_memory);
    }

    TavroNativeGame::TavroNativePicaCompositionTracker tracker;
    RecordingProvider provider{tracker};
    tavro_test::CompositionTestBus title_memory;
};

TEST_F(GspCompositionTrackerTest, RandomTitleListsGiveTheirDrawsTheSpansLayers) {
    static_assert(composition_test::kBuf == kDataBase && composition_test::kRingSize <= kDataSize);
    RandomTitle title(17);
    std::uint64_t lists_with_spans = 0;
    std::uint64_t attributed_draws = 0;
    for (std::uint32_t round = 0; round < 400; ++round) {
        composition_test::RunSteps(tracker, title_memory, title.Next(40));
        const auto [address, size] = title.NextList();
        for (std::uint32_t offset = 0; offset < size; offset += 8) {
            WriteWords(address + offset, {1, 0x000F022E});  // one draw per word pair
        }
        frontend.SetDiagnosticHistoryEnabled(false);
        frontend.SetDiagnosticHistoryEnabled(true);
        provider.handed_out.clear();
        QueueCommands(round % 15, {Packet({1, address, size, 0, 0, 0, 0, 0})});
        ASSERT_TRUE(IsServed(Trigger())) << report;
        const std::vector<Span>& spans = provider.handed_out;

        const auto draws = frontend.PendingDrawPackets();
        ASSERT_EQ(draws.size(), size / 8);
        for (const auto& draw : draws) {
            const std::uint32_t at = address + 4 * draw.command_list_offset_words;
            const std::uint8_t layer = composition_test::SpanLayerAt(spans, at);
            EXPECT_EQ(draw.composition_layer, layer) << std::hex << at;
            EXPECT_EQ(draw.composition_domain, composition_test::DomainOfLayer(layer)) << std::hex << at;
            attributed_draws += layer != 0 ? 1 : 0;
        }
        // The service took the list's spans: none of them is left pending.
        std::vector<Span> left;
        ASSERT_TRUE(tracker.TakeCommandListCompositionSpans(address, size, left, nullptr));
        EXPECT_TRUE(left.empty());
        lists_with_spans += spans.empty() ? 0 : 1;
    }
    EXPECT_GT(lists_with_spans, 100u);
    EXPECT_GT(attributed_draws, 1000u);
}

}  // namespace
}  // namespace host_test
