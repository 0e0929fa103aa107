/*
 * Replays a small visual frame against a recording backend and checks the order of operations, the
 * objects passed and how a refusal ends the frame. Replay publishes the temporal sample, pins
 * texture copies, publishes the composition sequence, prepares the wanted draws and then submits
 * the work list. The fixture supplies one frame with two announced draws, a fill and a transfer.
 * Each test chooses through Accept and Refuse how the backend answers, and then reads its call
 * log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "fast/rendering/pica_render_backend.h"
#include "fast/records/pica_composition_draw_reference.h"
#include "fast/records/pica_draw_view.h"
#include "fast/records/pica_frame_temporal_sample.h"
#include "fast/records/pica_memory_fill_view.h"
#include "tavro_test/recording_gfx_rendering_api.h"

namespace {

using namespace Fast::Renderer3ds;

// One visual frame as a scheduler hands it over: its announced draws with their views, then the
// fills, draws and transfers in guest order.
struct VisualFrame {
    PicaFrameTemporalSample sample;
    std::vector<PicaTextureCopyReference> copies;
    std::vector<PicaCompositionDrawReference> announced;
    // Must be as long as announced, because Replay reads both with the same index.
    std::vector<const PicaDrawView*> announcedViews;  // one per announced draw
    bool offscreen = false;
    // Holds plain pointers, so the views must outlive the frame. The order of the entries is the
    // order of submission across all three kinds.
    std::vector<std::variant<const PicaMemoryFillView*, const PicaDrawView*, const PicaDisplayTransferView*>> work;
};

// The replay order every backend may rely on; the first refusal ends the frame with its reason.
bool Replay(PicaRenderBackend& backend, const VisualFrame& frame, std::uint64_t sequenceId, std::string* error) {
    // The result is ignored on purpose of the order: a backend that answers false here, as the
    // base class does, still gets the rest of the frame.
    backend.PublishPicaFrameTemporalSample(frame.sample);
    if (!backend.SetPinnedPicaTextureCopies(frame.copies, error)) return false;
    // The leading 5 is the schema version. The base class accepts that one and refuses its
    // neighbours 4 and 6, so a change here must go along with the backends.
    const PicaCompositionSequenceView sequence{5, sequenceId, frame.announced, frame.offscreen};
    if (!backend.PublishPicaCompositionSequence(sequence, error)) return false;
    if (!frame.offscreen) {
        for (std::size_t i = 0; i < frame.announced.size(); ++i) {
            // The short circuit matters: a draw the backend does not want is never handed to the
            // prepare call, and so cannot end the frame with a preparation error.
            if (backend.WantsPicaSequenceDrawPreparation(frame.announced[i]) &&
                !backend.PreparePicaSequenceDraw(*frame.announcedViews[i], error)) {
                return false;
            }
        }
    }
    for (const auto& item : frame.work) {
        const bool accepted = std::visit(
            [&](const auto* view) {
                using View = std::remove_cvref_t<decltype(*view)>;
                // Dereferencing the pointer gives a const reference, so the type is stripped
                // before it is compared. The last branch takes whatever is left as a display
                // transfer, so a new alternative in the variant needs its own branch.
                if constexpr (std::is_same_v<View, PicaMemoryFillView>) {
                    return backend.SubmitPicaMemoryFill(*view, error);
                } else if constexpr (std::is_same_v<View, PicaDrawView>) {
                    return backend.SubmitPicaDraw(*view, error);
                } else {
                    return backend.SubmitPicaDisplayTransfer(*view, error);
                }
            },
            item);
        // Work after a refused item is not submitted, and error keeps the text the backend wrote
        // for that item.
        if (!accepted) return false;
    }
    return true;
}

// GoogleTest builds a new fixture for each test, so a test may change the frame freely. The frame
// points into the sibling members, which live exactly as long as the fixture.
class PicaFrameReplay : public ::testing::Test {
protected:
    PicaFrameReplay() {
        // A list that is not empty is needed here: the base class accepts an empty list of copies
        // but refuses this one.
        frame.copies.resize(2);
        frame.announced.resize(2);
        // Gives each announced draw and its view the same id, 1 or 2.
        for (std::uint64_t i = 0; i < 2; ++i) {
            frame.announced[i].submission_id = i + 1;
            draws[i].submission_id = i + 1;
        }
        fill.start_physical_address = 0x18000000;
        frame.announcedViews = {&draws[0], &draws[1]};
        // The transfer sits between the two draws, so a replay that grouped the work by kind would
        // give a different log.
        frame.work = {&fill, &draws[0], &transfer, &draws[1]};
        transfer.completion_id = 40;
        transfer.present = true;
    }

    PicaDrawView draws[2];
    PicaMemoryFillView fill;
    PicaDisplayTransferView transfer;
    VisualFrame frame;
    tavro_test::RecordingGfxRenderingAPI backend;
};

TEST_F(PicaFrameReplay, SampleCopiesSequencePreparationThenTheFrameWorkInGuestOrder) {
    // Without these two answers the inherited bodies apply: no draw would be prepared, and the two
    // copies would be refused.
    backend.Accept("WantsPicaSequenceDrawPreparation");
    backend.Accept("SetPinnedPicaTextureCopies");
    // A preset text shows that a successful replay leaves the message alone.
    std::string error = "untouched";
    ASSERT_TRUE(Replay(backend, frame, 11, &error));
    EXPECT_EQ(error, "untouched");

    EXPECT_EQ(backend.CallTexts(), (std::vector<std::string>{
                                       "PublishPicaFrameTemporalSample()",
                                       "SetPinnedPicaTextureCopies(2)",
                                       "PublishPicaCompositionSequence(5, 11, 2, false)",
                                       "WantsPicaSequenceDrawPreparation()",
                                       "PreparePicaSequenceDraw()",
                                       "WantsPicaSequenceDrawPreparation()",
                                       "PreparePicaSequenceDraw()",
                                       "SubmitPicaMemoryFill()",
                                       "SubmitPicaDraw()",
                                       "SubmitPicaDisplayTransfer(40, true)",
                                       "SubmitPicaDraw()",
                                   }));
    const std::vector<tavro_test::RecordedCall>& calls = backend.Calls();
    // The two draws log the same text, so only the address of the object passed tells them apart.
    // The first draw appears at index 4 when prepared and again at index 8 when submitted.
    EXPECT_EQ(calls[0].subject, &frame.sample);
    EXPECT_EQ(calls[3].subject, &frame.announced[0]);
    EXPECT_EQ(calls[4].subject, &draws[0]);
    EXPECT_EQ(calls[6].subject, &draws[1]);
    EXPECT_EQ(calls[7].subject, &fill);
    EXPECT_EQ(calls[8].subject, &draws[0]);
    EXPECT_EQ(calls[9].subject, &transfer);
    EXPECT_EQ(calls[10].subject, &draws[1]);
}

TEST_F(PicaFrameReplay, OffscreenFramesAndUnwantedDrawsAreNotPrepared) {
    backend.Accept("SetPinnedPicaTextureCopies");
    // The preparation query keeps its inherited answer, false, so both draws are asked about and
    // neither is prepared.
    ASSERT_TRUE(Replay(backend, frame, 1, nullptr));
    std::vector<std::string> names = backend.CallNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "WantsPicaSequenceDrawPreparation"), 2);
    EXPECT_EQ(std::count(names.begin(), names.end(), "PreparePicaSequenceDraw"), 0);

    backend.ClearCalls();
    // The backend would now want every draw, so the zero queries below come from the offscreen
    // flag alone.
    backend.Accept("WantsPicaSequenceDrawPreparation");
    frame.offscreen = true;
    ASSERT_TRUE(Replay(backend, frame, 2, nullptr));
    names = backend.CallNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "WantsPicaSequenceDrawPreparation"), 0);
    // Index 2 follows the sample and the copies. Its arguments are schema 5, sequence 2, two
    // announced draws and the offscreen flag.
    EXPECT_EQ(backend.Calls()[2].arguments, "5, 2, 2, true");
}

TEST_F(PicaFrameReplay, TheFirstRefusalEndsTheFrameWithItsReasonUnchanged) {
    struct Case {
        const char* refused;
        std::string reason;
        std::size_t callsMade;  // up to and including the refused call
    };
    // The counts follow the replay order. For the preparation case they are sample, copies,
    // sequence, query and prepare, which makes 5; the fill comes after one more query and prepare,
    // at 8.
    const std::vector<Case> cases{
        {"SetPinnedPicaTextureCopies", "rendering backend does not pin native PICA texture copies", 2},
        {"PublishPicaCompositionSequence", "native PICA composition schedule failed: no frame", 3},
        {"PreparePicaSequenceDraw", "program preparation failed", 5},
        {"SubmitPicaMemoryFill", "fill outside VRAM", 8},
        {"SubmitPicaDraw", "draw refused", 9},
        {"SubmitPicaDisplayTransfer", "transfer refused", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        tavro_test::RecordingGfxRenderingAPI refusing;
        refusing.Accept("WantsPicaSequenceDrawPreparation");
        // The pinning refusal is the base class's own; every other operation is refused by the test.
        if (std::string(c.refused) != "SetPinnedPicaTextureCopies") {
            // Pinning runs near the start of the replay, so it has to succeed before any later
            // refusal can be reached.
            refusing.Accept("SetPinnedPicaTextureCopies");
            refusing.Refuse(c.refused, c.reason);
        }
        std::string error;
        EXPECT_FALSE(Replay(refusing, frame, 3, &error));
        EXPECT_EQ(error, c.reason);
        // Stops the test on a mismatch, so that back() below is not called on an empty log.
        ASSERT_EQ(refusing.Calls().size(), c.callsMade);
        EXPECT_EQ(refusing.Calls().back().name, c.refused);
    }
}

}  // namespace
