/*
 * Checks how composition data reaches draws. A caller hands the frontend spans, half-open address
 * ranges within one command list that carry a layer, provenance, temporal identity and lights.
 * When that list is submitted, a draw takes the attributes of the span covering its address, and
 * the recording sink keeps the packet for the assertions. Spans have to be set before the submit
 * and serve one matching list. The last test calls the span helper functions directly, without a
 * frontend.
 */
#include <gtest/gtest.h>

#include "pica_command_list.h"
#include "tavro_native/pica/tavro_native_pica_frontend.h"

namespace {

using namespace TavroNativeGame;
using tavro_test::PicaCommandList;
using tavro_test::RecordingPacketSink;
using tavro_test::SubmitList;

constexpr std::uint32_t kA = 0x00200000;

// The default layer and provenance are a valid pair, so tests about ranges can leave them out.
TavroPicaCommandListCompositionSpan LayerSpan(std::uint32_t begin, std::uint32_t end, std::uint8_t layer = 1,
                                         std::uint8_t provenance = 1) {
    TavroPicaCommandListCompositionSpan span;
    span.begin = begin;
    span.end = end;
    span.composition_layer = layer;
    span.composition_provenance = provenance;
    return span;
}

TEST(TavroNativePicaFrontendCompositionTest, SpanListValidation) {
    struct Case {
        std::uint32_t address;
        std::uint32_t size;
        std::vector<TavroPicaCommandListCompositionSpan> spans;
        const char* message;  // null: accepted
    };
    const char* kList = "composition span command list is invalid";
    const char* kRange = "composition span range or attribution is invalid";
    // Order is free and touching ranges don't overlap: the second row gives [kA + 8, kA + 16)
    // before [kA, kA + 8) and passes. The range rows then try an overlap, an empty range, a start
    // before the list, an end at 68 in a 64-byte list, and bounds that aren't multiples of 4. In
    // the last two rows, 0xFFFFFFF0 + 0x10 wraps a 32-bit address to 0 and is refused, while
    // 0xFFFFFFE0 + 0x1C ends at 0xFFFFFFFC and fits.
    const std::vector<Case> cases = {
        {kA, 64, {}, nullptr},
        {kA, 64, {LayerSpan(kA + 8, kA + 16), LayerSpan(kA, kA + 8)}, nullptr},
        {kA, 64, {LayerSpan(kA, kA + 16), LayerSpan(kA + 8, kA + 24)}, kRange},
        {kA, 64, {LayerSpan(kA + 8, kA + 8)}, kRange},
        {kA, 64, {LayerSpan(kA - 8, kA + 8)}, kRange},
        {kA, 64, {LayerSpan(kA, kA + 68)}, kRange},
        {kA, 64, {LayerSpan(kA + 2, kA + 8)}, kRange},
        {kA, 64, {LayerSpan(kA, kA + 6)}, kRange},
        {kA, 64, {LayerSpan(kA, kA + 8, 5)}, kRange},
        {kA, 64, {LayerSpan(kA, kA + 8, 4, 4)}, kRange},
        {kA + 2, 64, {}, kList},
        {kA, 62, {}, kList},
        {0xFFFFFFF0u, 0x10, {}, kList},
        {0xFFFFFFE0u, 0x1C, {}, nullptr},
    };
    for (const auto& c : cases) {
        TavroNativePicaFrontend frontend;
        std::string error;
        const bool accepted = frontend.SetNextCommandListCompositionSpans(c.address, c.size, c.spans, &error);
        EXPECT_EQ(accepted, c.message == nullptr) << c.address << " " << c.size << " " << error;
        if (c.message) {
            EXPECT_EQ(error, c.message);
        }
    }
}

TEST(TavroNativePicaFrontendCompositionTest, RefusedSpansKeepThePreviousOnes) {
    RecordingPacketSink sink;
    TavroNativePicaFrontend frontend(&sink);
    const auto words = PicaCommandList().Draw().words;
    const auto size = static_cast<std::uint32_t>(words.size() * 4);
    const std::vector spans{LayerSpan(kA, kA + 8, 2)};
    ASSERT_TRUE(frontend.SetNextCommandListCompositionSpans(kA, size, spans, nullptr));
    // An empty range is refused, and the spans accepted just before must stay in force: the draw
    // reports layer 2, where a draw without spans would report 0.
    const std::vector bad{LayerSpan(kA, kA)};
    EXPECT_FALSE(frontend.SetNextCommandListCompositionSpans(kA, size, bad, nullptr));
    ASSERT_TRUE(SubmitList(frontend, words, kA));
    EXPECT_EQ(sink.draws.at(0).composition_layer, 2u);
}

TEST(TavroNativePicaFrontendCompositionTest, SpansApplyOnlyToTheMatchingNextList) {
    RecordingPacketSink sink;
    TavroNativePicaFrontend frontend(&sink);
    const auto words = PicaCommandList().Draw().words;
    const auto size = static_cast<std::uint32_t>(words.size() * 4);
    const std::vector spans{LayerSpan(kA, kA + 8, 2)};

    ASSERT_TRUE(frontend.SetNextCommandListCompositionSpans(kA, size + 8, spans, nullptr));
    ASSERT_TRUE(SubmitList(frontend, words, kA));  // another size: ignored
    // The spans are given again for this submit, so the test doesn't settle whether the mismatched
    // list used up the earlier ones.
    ASSERT_TRUE(frontend.SetNextCommandListCompositionSpans(kA, size, spans, nullptr));
    ASSERT_TRUE(SubmitList(frontend, words, kA));
    ASSERT_TRUE(SubmitList(frontend, words, kA));  // gone after one list
    ASSERT_EQ(sink.draws.size(), 3u);
    EXPECT_EQ(sink.draws[0].composition_layer, 0u);
    EXPECT_EQ(sink.draws[1].composition_layer, 2u);
    EXPECT_EQ(sink.draws[1].composition_domain, TavroPicaCompositionDomain::Scene);
    EXPECT_EQ(sink.draws[2].composition_layer, 0u);
}

// A draw takes 8 bytes, so draws 0 and 1 fall in the scene span, 2 in the ui span, 3 in the
// unknown span and 4 in none.
TEST(TavroNativePicaFrontendCompositionTest, DrawAttributionFromSpans) {
    RecordingPacketSink sink;
    TavroNativePicaFrontend frontend(&sink);
    frontend.SetCommandListCompositionDomain(TavroPicaCompositionDomain::Scene);
    // Five draws at word addresses kA, kA+8, kA+16, kA+24, kA+32.
    PicaCommandList list;
    for (int i = 0; i < 5; ++i) {
        list.Draw();
    }
    auto points = std::make_shared<Fast::Renderer3ds::PicaScenePointLights>();

    auto scene = LayerSpan(kA, kA + 16, 1, 1);
    scene.composition_source_pc = 0x123;
    scene.composition_native_value = 7;
    scene.native_actor_identity = 0x171'00001000ull;
    scene.isolated_lighting = true;
    scene.temporal_owner = 1;
    scene.temporal_instance = 2;
    scene.temporal_part = 3;
    // This value needs more than 32 bits; cut to 32 it would become 0 and draw 1 would fail.
    scene.temporal_slot = 0x500000000ull;
    scene.temporal_lifetime = 4;
    scene.temporal_slot_base_address = kA + 8;  // draw 0 lies before the base
    scene.light_binding.pointLights = points;
    scene.light_binding.worldToView = Fast::Renderer3ds::PicaNativeLightMatrix{};

    auto ui = LayerSpan(kA + 16, kA + 24, 4, 3);
    ui.light_binding.pointLights = points;
    auto unknown = LayerSpan(kA + 24, kA + 32, 0, 2);
    unknown.temporal_slot = 9;  // not an available instance: copied unchanged
    const std::vector spans{scene, ui, unknown};

    const auto size = static_cast<std::uint32_t>(list.words.size() * 4);
    ASSERT_TRUE(frontend.SetNextCommandListCompositionSpans(kA, size, spans, nullptr));
    ASSERT_TRUE(SubmitList(frontend, list.words, kA));
    ASSERT_EQ(sink.draws.size(), 5u);

    // Draw 0 lies at kA and the slot base at kA + 8, so its offset would be negative. The temporal
    // instance and slot are cleared, while the composition fields and lights still arrive.
    const auto& d0 = sink.draws[0];
    EXPECT_EQ(d0.composition_domain, TavroPicaCompositionDomain::Scene);
    EXPECT_EQ(d0.composition_source_pc, 0x123u);
    EXPECT_EQ(d0.composition_native_value, 7u);
    EXPECT_TRUE(d0.isolated_lighting);
    EXPECT_EQ(d0.temporal_instance, 0u);  // before the slot base: cleared
    EXPECT_EQ(d0.temporal_slot, 0u);
    EXPECT_EQ(d0.light_binding.pointLights, points);

    const auto& d1 = sink.draws[1];
    EXPECT_EQ(d1.temporal_owner, 1u);
    EXPECT_EQ(d1.temporal_instance, 2u);
    EXPECT_EQ(d1.temporal_slot, 0x500000000ull);  // at the base: offset 0
    // The offset is already added to the slot, so the packet carries base 0 and a consumer has
    // nothing left to add.
    EXPECT_EQ(d1.temporal_slot_base_address, 0u);
    EXPECT_TRUE(d1.light_binding.worldToView.has_value());

    const auto& d2 = sink.draws[2];
    EXPECT_EQ(d2.composition_domain, TavroPicaCompositionDomain::Ui);
    EXPECT_EQ(d2.composition_layer, 4u);
    EXPECT_EQ(d2.light_binding.pointLights, nullptr);  // only scene draws carry lights

    const auto& d3 = sink.draws[3];
    EXPECT_EQ(d3.composition_domain, TavroPicaCompositionDomain::Scene);  // layer 0 keeps the list's domain
    // Layer 0 doesn't void the rest of the span: its provenance and slot are still copied.
    EXPECT_EQ(d3.composition_provenance, 2u);
    EXPECT_EQ(d3.temporal_slot, 9u);

    const auto& d4 = sink.draws[4];  // at the last span's end: uncovered
    EXPECT_EQ(d4.composition_domain, TavroPicaCompositionDomain::Scene);
    EXPECT_EQ(d4.composition_layer, 0u);
    EXPECT_EQ(d4.composition_provenance, 0u);
}

TEST(TavroNativePicaFrontendCompositionTest, TemporalSlotRebasedByDrawOffset) {
    RecordingPacketSink sink;
    TavroNativePicaFrontend frontend(&sink);
    PicaCommandList list;
    list.Write(0x100, 0).Write(0x100, 0).Draw();  // draw word at kA + 16
    auto span = LayerSpan(kA, kA + 24);
    // These three must be nonzero for the span to count as a temporal instance; otherwise the slot
    // would be copied without the offset.
    span.temporal_instance = span.temporal_part = span.temporal_lifetime = 1;
    span.temporal_slot = 0x100000000ull;
    span.temporal_slot_base_address = kA + 4;
    const std::vector spans{span};
    ASSERT_TRUE(frontend.SetNextCommandListCompositionSpans(kA, 24, spans, nullptr));
    ASSERT_TRUE(SubmitList(frontend, list.words, kA));
    // Draw address minus base is (kA + 16) - (kA + 4) = 12, which gives slot 0x10000000C.
    EXPECT_EQ(sink.draws.at(0).temporal_slot, 0x100000000ull + 12);
}

TEST(TavroNativePicaFrontendCompositionTest, UiDomainOverridesSpans) {
    RecordingPacketSink sink;
    TavroNativePicaFrontend frontend(&sink);
    frontend.SetCommandListCompositionDomain(TavroPicaCompositionDomain::Ui);
    auto span = LayerSpan(kA, kA + 8, 1, 1);
    span.composition_source_pc = 55;
    const std::vector spans{span};
    ASSERT_TRUE(frontend.SetNextCommandListCompositionSpans(kA, 8, spans, nullptr));
    ASSERT_TRUE(SubmitList(frontend, PicaCommandList().Draw().words, kA));
    const auto& draw = sink.draws.at(0);
    EXPECT_EQ(draw.composition_domain, TavroPicaCompositionDomain::Ui);
    EXPECT_EQ(draw.composition_layer, 4u);
    EXPECT_EQ(draw.composition_provenance, 3u);
    // The list's Ui domain replaces the span's whole attribution, not just the domain: layer 1
    // becomes 4, provenance 1 becomes 3 and the source 55 becomes 0.
    EXPECT_EQ(draw.composition_source_pc, 0u);
}

TEST(TavroPicaCompositionSpanTest, SameCompositionAndTemporalInstance) {
    auto shared = std::make_shared<Fast::Renderer3ds::PicaSceneDirectionalLights>();
    auto a = LayerSpan(0, 8);
    a.light_binding.directionalLights = shared;
    auto b = a;
    b.begin = 64;  // the range is not part of the composition
    b.end = 72;
    EXPECT_TRUE(TavroPicaCompositionSpansHaveSameComposition(a, b));
    EXPECT_EQ(b.light_binding.directionalLights.get(), shared.get());

    // A span with a matrix differs from one without. Once both hold a default matrix they are
    // equal again, so matrices compare by value.
    b.light_binding.worldToView = Fast::Renderer3ds::PicaNativeLightMatrix{};
    EXPECT_FALSE(TavroPicaCompositionSpansHaveSameComposition(a, b));
    a.light_binding.worldToView = Fast::Renderer3ds::PicaNativeLightMatrix{};
    EXPECT_TRUE(TavroPicaCompositionSpansHaveSameComposition(a, b));
    b.light_binding.directionalLights = std::make_shared<Fast::Renderer3ds::PicaSceneDirectionalLights>(*shared);
    EXPECT_FALSE(TavroPicaCompositionSpansHaveSameComposition(a, b));  // equal contents, other object
    // The spans are made equal again, so the NaN radius is all that can tell them apart. NaN is
    // unequal to itself, so the same assignment on both sides still counts as a difference.
    b = a;
    b.light_binding.slots[1].radius = std::numeric_limits<float>::quiet_NaN();
    a.light_binding.slots[1].radius = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(TavroPicaCompositionSpansHaveSameComposition(a, b));

    auto t = LayerSpan(0, 8);
    // The loop zeroes instance, part and lifetime one at a time, each in a fresh copy; losing any
    // one of them ends the temporal instance.
    t.temporal_owner = t.temporal_slot = 5;
    t.temporal_instance = t.temporal_part = t.temporal_lifetime = 1;
    EXPECT_TRUE(TavroPicaCompositionSpanHasTemporalInstance(t));
    for (auto member : {&TavroPicaCommandListCompositionSpan::temporal_instance,
                        &TavroPicaCommandListCompositionSpan::temporal_part,
                        &TavroPicaCommandListCompositionSpan::temporal_lifetime}) {
        auto u = t;
        u.*member = 0;
        EXPECT_FALSE(TavroPicaCompositionSpanHasTemporalInstance(u));
    }
    EXPECT_STREQ(TavroPicaCompositionLayerText(2), "transparent_world");
    EXPECT_STREQ(TavroPicaCompositionProvenanceText(1), "native_cmb_draw_pass");
    EXPECT_STREQ(TavroPicaCompositionDomainText(TavroPicaCompositionDomain::Ui), "ui");
}

}  // namespace
