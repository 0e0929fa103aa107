/*
 * Drives a NativeScenarioBootstrap frame by frame against an in-memory guest and checks the
 * resulting statuses, guest calls, printed lines and JSON report. A test writes the title's
 * entrance, scene and pending entrance into the fake guest, calls Advance with a frame number,
 * then looks at the stats, the trace or the recorded calls. The normal path is request, arrival
 * with nothing pending, settling, capturing, completion; other tests leave it through refusals,
 * timeouts, departures and guest errors. Guest memory persists between calls, so the title must be
 * set before the frame that should see it.
 */
#include "tavro_native/launcher/harness/native_scenario_bootstrap.h"

#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace TavroNativeGame {
namespace {

using Status = NativeScenarioBootstrapStatus;

// The play-state offsets below are added to this address, so the fake title keeps its pending
// entrance at 0x08100000 + 0x1E18 = 0x08101E18. The entrance address is absolute and does not move
// with the play state.
constexpr std::uint32_t kBootstrapPlayState = 0x08100000;
constexpr std::uint32_t kEntranceAddress = 0x00030000;
constexpr std::uint32_t kSceneOffset = 0xA4;
constexpr std::uint32_t kPendingOffset = 0x1E18;
constexpr std::uint32_t kEffectOffset = 0x1E5E;
constexpr std::uint32_t kRequestFunction = 0x00101000;
constexpr std::uint32_t kPrepareFunction = 0x00102000;
constexpr std::uint32_t kReturnAddress = 0xFFFF0000;
constexpr std::uint16_t kEntrance = 0x00B1;  // 177
constexpr std::uint8_t kScene = 16;
// Marks an empty transition slot. The fake request handler accepts a new entrance only while the
// pending field holds this value.
constexpr std::uint16_t kNonePending = 0xFFFF;

// Shares its constants with FakeGuest, so the addresses given to the bootstrap are the ones the
// fake title writes. An address changed on one side alone would hit absent bytes and turn into a
// read failure.
NativeScenarioRuntimeContract Contract() {
    NativeScenarioRuntimeContract contract;
    contract.request_transition_function = kRequestFunction;
    contract.prepare_transition_effect_function = kPrepareFunction;
    contract.direct_call_return_address = kReturnAddress;
    contract.current_entrance_address = kEntranceAddress;
    contract.play_scene_id_offset = kSceneOffset;
    contract.pending_entrance_offset = kPendingOffset;
    // FakeGuest stores no byte at this offset, so a read of it would return false.
    contract.pending_trigger_offset = 0x1E15;
    contract.transition_effect_offset = kEffectOffset;
    // Reaches the guest as the third argument of the request call, which the full-run test checks.
    contract.transition_trigger = 0x14;
    contract.accepted_transition_identity = "requested_entrance_observed_before_target_scene";
    contract.native_departure_completion = "complete_after_settle";
    return contract;
}

// The coverage counts run from 1 to 11 without repeats, so two members swapped in the report would
// show up as wrong numbers. The frame budgets fix the timeline used below: arrival at frame 100
// means capturing from 110 and completion at 115.
NativeScenarioRecipe MakeRecipe() {
    NativeScenarioRecipe recipe;
    recipe.id = "market";
    recipe.category = "town";
    recipe.entrance_index = kEntrance;
    recipe.scene_id = kScene;
    recipe.local_entrance_index = 2;
    recipe.field = 0x0F00;
    recipe.scene_path = "scenes/market";
    recipe.scene_source_basename = "market.c";
    recipe.scene_index_symbol = "SCENE_MARKET";
    recipe.semantic_scene = "town_square";
    recipe.validation_status = "validated";
    recipe.reference_kinds = "entrance";
    recipe.reference_use_count = 3;
    recipe.setup_count = 1;
    recipe.gameplay_setup_count = 2;
    recipe.cutscene_setup_count = 3;
    recipe.spawn_count = 4;
    recipe.transition_actor_count = 5;
    recipe.light_setting_count = 6;
    recipe.cutscene_reference_count = 7;
    recipe.actor_placement_count = 8;
    recipe.decoded_light_record_count = 9;
    recipe.cutscene_source_count = 10;
    recipe.unresolved_command_count = 11;
    recipe.settle_frames = 10;
    recipe.capture_frames = 5;
    // Sets the limits tried in the timeout test: 600 elapsed frames still pass and 601 fail.
    recipe.ready_timeout_guest_frames = 600;
    return recipe;
}

// Guest memory as a byte map (absent bytes cannot be read) and guest functions as handlers.
class FakeGuest : public NativeScenarioGuestAccess {
public:
    // Keeps its own copy of the arguments, because the span given to Call is just a view and may
    // not outlive the call.
    struct CallRecord {
        std::uint32_t function;
        std::vector<std::uint32_t> arguments;
        std::uint32_t return_address;
        std::uint32_t block_budget;
        std::uint32_t host_transition_limit;
    };
    using Handler = std::function<bool(FakeGuest&, std::span<const std::uint32_t>, std::uint32_t*, std::string*)>;

    // Starts with entrance 0, scene 0, an empty slot and effect 0, so a fresh guest is away from
    // the target and ready to take a request. Tests replace entries in the handler map to get
    // other behaviour.
    FakeGuest() {
        SetTitle(0, 0, kNonePending);
        Write(kBootstrapPlayState + kEffectOffset, 0, 1);
        // The title's helpers: a request is taken when nothing is pending; preparing picks effect 3.
        handlers[kRequestFunction] = [](FakeGuest& guest, std::span<const std::uint32_t> args, std::uint32_t* r0,
                                        std::string*) {
            *r0 = guest.Pending() == kNonePending ? 1 : 0;
            // An accepted request fills the pending field at once, so a second request would be
            // refused until a test clears the slot through SetTitle.
            if (*r0 != 0) guest.Write(args[0] + kPendingOffset, args[1], 2);
            return true;
        };
        handlers[kPrepareFunction] = [](FakeGuest& guest, std::span<const std::uint32_t> args, std::uint32_t* r0,
                                        std::string*) {
            // Effect 3 differs from the initial 0, so seeing 3 in the stats proves the effect was
            // read after the preparation ran.
            guest.Write(args[0] + kEffectOffset, 3, 1);
            *r0 = 0;
            return true;
        };
    }

    // Stores the value low byte first, the order in which Read puts it together again. Writing
    // 0x00B1 with size 2 stores 0xB1, then 0x00.
    void Write(std::uint32_t address, std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes[address + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    // Sets the three title fields in one go, as a guest frame would leave them. The effect byte is
    // separate and keeps its value.
    void SetTitle(std::uint32_t entrance, std::uint16_t scene, std::uint16_t pending) {
        Write(kEntranceAddress, entrance, 4);
        Write(kBootstrapPlayState + kSceneOffset, scene, 2);
        Write(kBootstrapPlayState + kPendingOffset, pending, 2);
    }
    // Goes through Read16 and therefore adds to the read counter. Missing bytes leave the result
    // at 0, which is not the empty-slot value.
    std::uint16_t Pending() {
        std::uint16_t value = 0;
        Read16(kBootstrapPlayState + kPendingOffset, &value);
        return value;
    }

    bool Read8(std::uint32_t address, std::uint8_t* value) override { return Read(address, 1, value); }
    bool Read16(std::uint32_t address, std::uint16_t* value) override { return Read(address, 2, value); }
    bool Read32(std::uint32_t address, std::uint32_t* value) override { return Read(address, 4, value); }
    bool Call(std::uint32_t function, std::span<const std::uint32_t> arguments, std::uint32_t return_address,
              std::uint32_t block_budget, std::uint32_t host_transition_limit, std::uint32_t* result,
              std::string* error) override {
        // Records the call before running the handler, so a call that fails is counted as well.
        calls.push_back({function, {arguments.begin(), arguments.end()}, return_address, block_budget,
                         host_transition_limit});
        // The at() lookup throws for an address without a handler, so an unexpected call ends the
        // test instead of passing unnoticed.
        return handlers.at(function)(*this, arguments, result, error);
    }

    // Erasing a single entry makes every read that covers that byte fail, which is how the failure
    // cases break the guest.
    std::map<std::uint32_t, std::uint8_t> bytes;
    std::map<std::uint32_t, Handler> handlers;
    std::vector<CallRecord> calls;
    // Counts attempts, including those that fail. Tests compare it to prove that a frame left
    // guest memory alone.
    std::uint64_t reads = 0;

private:
    template <typename T>
    bool Read(std::uint32_t address, int size, T* value) {
        ++reads;
        T result = 0;
        for (int i = 0; i < size; ++i) {
            const auto it = bytes.find(address + i);
            // Returns before the output is assigned, so a partly readable value leaves the
            // caller's variable unchanged.
            if (it == bytes.end()) return false;
            // The shift binds tighter than the OR, so byte i lands at bit 8 * i. For 0xB1, 0x00
            // this gives 0x00B1, or 177.
            result = static_cast<T>(result | T(it->second) << (8 * i));
        }
        *value = result;
        return true;
    }
};

// GoogleTest builds a new fixture for each test, so the guest, the bootstrap and its counters
// start afresh every time.
class ScenarioBootstrap : public ::testing::Test {
protected:
    bool Advance(std::uint64_t frame, std::uint32_t play_state = kBootstrapPlayState) {
        // Seeding the string with a marker lets a test tell an error that was cleared from one
        // that was left alone; the finished case expects it to be empty.
        error_ = "untouched";
        return bootstrap_.Advance(guest_, play_state, frame, &error_);
    }
    // Requests at `request_frame`; the title then loads the target and clears its pending entrance at
    // `arrival_frame`.
    void RequestAndArrive(std::uint64_t request_frame, std::uint64_t arrival_frame) {
        // A failed ASSERT here returns from this helper alone, and the calling test carries on
        // with its next statement.
        ASSERT_TRUE(Advance(request_frame));
        ASSERT_EQ(bootstrap_.Stats().status, Status::Requested);
        // Entrance and scene already match the target, yet the slot is still occupied. The loop
        // shows that this is not enough to count as arrival.
        guest_.SetTitle(kEntrance, kScene, kEntrance);
        for (std::uint64_t frame = request_frame + 1; frame < arrival_frame; ++frame) {
            ASSERT_TRUE(Advance(frame));
            ASSERT_EQ(bootstrap_.Stats().status, Status::Requested) << frame;
        }
        guest_.SetTitle(kEntrance, kScene, kNonePending);
        ASSERT_TRUE(Advance(arrival_frame));
        ASSERT_EQ(bootstrap_.Stats().status, Status::Settling);
    }

    FakeGuest guest_;
    NativeScenarioBootstrap bootstrap_{Contract(), MakeRecipe()};
    std::string error_;
};

// Follows one scenario through its whole life. Counted from arrival at frame 100, frames 101 to
// 109 settle, 110 to 114 capture, and 115 completes, as 15 elapsed frames equal the budgets of 10
// and 5.
TEST_F(ScenarioBootstrap, RequestsSettlesCapturesAndCompletes) {
    // Capturing must begin before the request, because the first expected line is printed on that
    // frame.
    testing::internal::CaptureStdout();
    RequestAndArrive(90, 100);
    std::vector<Status> statuses;
    for (std::uint64_t frame = 101; frame <= 115; ++frame) {
        ASSERT_TRUE(Advance(frame));
        statuses.push_back(bootstrap_.Stats().status);
    }
    const std::string out = testing::internal::GetCapturedStdout();

    // There are nine settling entries for a budget of 10, because the frame that reaches the tenth
    // already reports Capturing.
    std::vector<Status> expected(9, Status::Settling);
    expected.insert(expected.end(), 5, Status::Capturing);
    expected.push_back(Status::Complete);
    EXPECT_EQ(statuses, expected);
    EXPECT_EQ(out,
              "tavro_native_game: scenario market requested native entrance 177 from PlayState 0x8100000 effect 3\n"
              "tavro_native_game: scenario market reached native entrance 177 as resolved entrance 177 at guest "
              "frame 100\n"
              "tavro_native_game: scenario market completed structural capture at guest frame 115\n");

    // An ASSERT, since the lines after it index both records. The order matters too: the request
    // comes first and the effect preparation follows its acceptance.
    ASSERT_EQ(guest_.calls.size(), 2u);
    EXPECT_EQ(guest_.calls[0].function, kRequestFunction);
    EXPECT_EQ(guest_.calls[0].arguments, (std::vector<std::uint32_t>{kBootstrapPlayState, kEntrance, 0x14}));
    EXPECT_EQ(guest_.calls[1].function, kPrepareFunction);
    EXPECT_EQ(guest_.calls[1].arguments, (std::vector<std::uint32_t>{kBootstrapPlayState}));
    for (const auto& call : guest_.calls) {
        EXPECT_EQ(call.return_address, kReturnAddress);
        EXPECT_EQ(call.block_budget, 1'000'000u);
        EXPECT_EQ(call.host_transition_limit, 1024u);
    }

    const NativeScenarioBootstrapStats& s = bootstrap_.Stats();
    EXPECT_TRUE(bootstrap_.Complete());
    // Ready stays true after completion; it does not describe the settling and capturing phases
    // alone.
    EXPECT_TRUE(bootstrap_.Ready());
    EXPECT_EQ(s.request_guest_frame, 90u);
    EXPECT_EQ(s.ready_guest_frame, 100u);
    EXPECT_EQ(s.complete_guest_frame, 115u);
    EXPECT_EQ(s.settle_frames_observed, 10u);
    EXPECT_EQ(s.capture_frames_observed, 5u);
    EXPECT_EQ(s.transition_effect, 3u);
    EXPECT_EQ(s.identity_validation, "exact_entrance_and_scene");
    EXPECT_EQ(s.completion_reason, "full_capture_budget");
    EXPECT_FALSE(s.already_at_target);
    EXPECT_FALSE(s.entrance_normalized_by_native_loader);
    EXPECT_TRUE(s.requested_entrance_observed_after_request);
    // The helper changes the title after frame 90, so frame 91 is the first to see both the
    // requested entrance and the target scene.
    EXPECT_EQ(s.requested_entrance_first_observed_guest_frame, 91u);
    EXPECT_EQ(s.target_scene_after_entrance_guest_frame, 91u);

    // Finished: nothing more is read, traced or called.
    const std::uint64_t reads = guest_.reads;
    const std::size_t trace = bootstrap_.Trace().size();
    // This foreign entrance, scene and pending value would look like a departure if they were
    // still examined, so an unchanged status shows that Complete is final.
    guest_.SetTitle(1, 2, 3);
    EXPECT_TRUE(Advance(116));
    EXPECT_EQ(error_, "");
    EXPECT_EQ(guest_.reads, reads);
    EXPECT_EQ(bootstrap_.Trace().size(), trace);
    EXPECT_EQ(bootstrap_.Stats().status, Status::Complete);
}

// When the first frame finds the target entrance and scene with an empty slot, the bootstrap goes
// straight to settling. No request line is printed, and the arrival frame is 7 itself.
TEST_F(ScenarioBootstrap, ArrivesWithoutACallWhenAlreadyAtTheTarget) {
    guest_.SetTitle(kEntrance, kScene, kNonePending);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Advance(7));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "tavro_native_game: scenario market reached native entrance 177 as resolved entrance 177 at guest "
              "frame 7\n");
    EXPECT_TRUE(guest_.calls.empty());
    EXPECT_TRUE(bootstrap_.Stats().already_at_target);
    EXPECT_TRUE(bootstrap_.Ready());
    EXPECT_EQ(bootstrap_.Stats().status, Status::Settling);
    EXPECT_EQ(bootstrap_.Stats().identity_validation, "exact_entrance_and_scene");
}

// A final entrance of 178 instead of 177 is accepted here because 177 was seen at frame 11 and the
// target scene followed at frame 12. The stats keep those two frames apart, and the validation
// text names this rule instead of the exact match.
TEST_F(ScenarioBootstrap, ANormalisedEntranceIsAcceptedOnceTheRequestedOneWasSeen) {
    ASSERT_TRUE(Advance(10));
    guest_.SetTitle(kEntrance, 0, kEntrance);  // the requested entrance shows before the scene changes
    ASSERT_TRUE(Advance(11));
    guest_.SetTitle(kEntrance, kScene, kEntrance);
    ASSERT_TRUE(Advance(12));
    guest_.SetTitle(kEntrance + 1, kScene, kNonePending);  // the loader settles on its own entrance number
    testing::internal::CaptureStdout();
    ASSERT_TRUE(Advance(13));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "tavro_native_game: scenario market reached native entrance 177 as resolved entrance 178 at guest "
              "frame 13\n");
    const NativeScenarioBootstrapStats& s = bootstrap_.Stats();
    EXPECT_TRUE(s.entrance_normalized_by_native_loader);
    EXPECT_EQ(s.identity_validation, "requested_entrance_observed_before_target_scene");
    EXPECT_EQ(s.resolved_entrance, 178u);
    EXPECT_EQ(s.requested_entrance_first_observed_guest_frame, 11u);
    EXPECT_EQ(s.target_scene_after_entrance_guest_frame, 12u);
    // The resolved entrance is the target from now on.
    EXPECT_TRUE(Advance(14));
    EXPECT_EQ(bootstrap_.Stats().status, Status::Settling);
}

TEST_F(ScenarioBootstrap, ARefusedRequestWaitsAndIsRepeated) {
    // Returning true with a result of 0 means the guest function ran and said no. That is a reason
    // to wait, unlike a false return, which ends the scenario.
    guest_.handlers[kRequestFunction] = [](FakeGuest&, std::span<const std::uint32_t>, std::uint32_t* r0,
                                           std::string*) {
        *r0 = 0;
        return true;
    };
    ASSERT_TRUE(Advance(1));
    EXPECT_EQ(bootstrap_.Stats().status, Status::WaitingForTransitionSlot);
    ASSERT_TRUE(Advance(2));
    EXPECT_EQ(bootstrap_.Stats().status, Status::WaitingForTransitionSlot);
    // Two frames give two calls: the request is made again on the next frame. The effect
    // preparation is skipped while requests are refused.
    EXPECT_EQ(guest_.calls.size(), 2u);
    EXPECT_EQ(bootstrap_.Stats().transition_helper_calls, 2u);
    EXPECT_EQ(bootstrap_.Stats().transition_helper_rejections, 2u);
    EXPECT_EQ(bootstrap_.Stats().transition_effect_preparation_calls, 0u);
    EXPECT_FALSE(bootstrap_.Stats().transition_request_accepted);
}

TEST_F(ScenarioBootstrap, WaitsForAPlayStateAndAFreeTransitionSlot) {
    NativeScenarioRecipe patient = MakeRecipe();
    // The waits below span 1001 frames, from 1 to 1002, which the usual timeout of 600 would cut
    // short.
    patient.ready_timeout_guest_frames = 5000;
    bootstrap_ = NativeScenarioBootstrap{Contract(), patient};
    ASSERT_TRUE(Advance(1, 0));
    EXPECT_EQ(bootstrap_.Stats().status, Status::WaitingForPlayState);
    EXPECT_EQ(bootstrap_.Stats().play_state_wait_frames, 1u);
    // A play state of 0 means there is no base address for the offsets, and the frame passes
    // without touching guest memory.
    EXPECT_EQ(guest_.reads, 0u);

    guest_.SetTitle(0, 0, 0x0123);  // the title's own transition is pending
    // Covers frames 2 to 1001, exactly 1000 of them, which is the wait count expected below.
    for (std::uint64_t frame = 2; frame < 1002; ++frame) ASSERT_TRUE(Advance(frame));
    EXPECT_EQ(bootstrap_.Stats().status, Status::WaitingForTransitionSlot);
    EXPECT_EQ(bootstrap_.Stats().transition_slot_wait_frames, 1000u);
    EXPECT_TRUE(guest_.calls.empty());
    // The trace gains an entry when the observed state changes, not on every frame, so 1000
    // identical frames leave one entry carrying the first frame's number.
    EXPECT_EQ(bootstrap_.Trace().size(), 1u);
    EXPECT_EQ(bootstrap_.Trace()[0].guest_frame, 2u);
    EXPECT_EQ(bootstrap_.Trace()[0].pending_entrance, 0x0123u);

    // Losing the play state moves the status back to waiting for it, even after the slot wait had
    // begun.
    ASSERT_TRUE(Advance(1002, 0));
    EXPECT_EQ(bootstrap_.Stats().status, Status::WaitingForPlayState);
    EXPECT_EQ(bootstrap_.Stats().play_state_address, kBootstrapPlayState);  // the last one given stays
}

TEST_F(ScenarioBootstrap, TimesOutOnlyPastItsReadyBudget) {
    // The longest possible wait: a timeout of 600 fails at the first frame more than 600 past the first.
    ASSERT_TRUE(Advance(1000, 0));
    ASSERT_TRUE(Advance(1600, 0));
    EXPECT_FALSE(Advance(1601, 0));
    EXPECT_EQ(error_, "native scenario did not become ready within its frame budget");
    EXPECT_EQ(bootstrap_.Stats().status, Status::Failed);
    EXPECT_FALSE(bootstrap_.Ready());
    EXPECT_TRUE(bootstrap_.Finished());
    // Failed is final and keeps reporting the same error.
    EXPECT_FALSE(Advance(1602));
    EXPECT_EQ(error_, "native scenario did not become ready within its frame budget");
    EXPECT_EQ(guest_.reads, 0u);
}

// A frame number lower than the starting one counts as zero elapsed frames. A plain unsigned
// subtraction such as 0 - 5000 would wrap to a huge value and trip the timeout at once.
TEST_F(ScenarioBootstrap, AFrameCountRestartIsNoElapsedTime) {
    ASSERT_TRUE(Advance(5000, 0));
    // Running to 700 goes past the 600 budget as counted from 0, so the test also shows that the
    // restart does not become a new starting point.
    for (std::uint64_t frame = 0; frame <= 700; ++frame) ASSERT_TRUE(Advance(frame, 0)) << frame;
    EXPECT_FALSE(bootstrap_.Finished());

    NativeScenarioBootstrap arrived{Contract(), MakeRecipe()};
    guest_.SetTitle(kEntrance, kScene, kNonePending);
    // The error pointer may be null on frames that succeed; the guest failure cases use null on a
    // failing frame.
    ASSERT_TRUE(arrived.Advance(guest_, kBootstrapPlayState, 100, nullptr));
    ASSERT_TRUE(arrived.Advance(guest_, kBootstrapPlayState, 108, nullptr));
    EXPECT_EQ(arrived.Stats().settle_frames_observed, 8u);
    ASSERT_TRUE(arrived.Advance(guest_, kBootstrapPlayState, 3, nullptr));
    EXPECT_EQ(arrived.Stats().status, Status::Settling);
    // Frame 3 lies before the arrival at 100, so the progress of 8 frames drops back to 0 while
    // the status stays Settling.
    EXPECT_EQ(arrived.Stats().settle_frames_observed, 0u);
    EXPECT_EQ(arrived.Stats().capture_frames_observed, 0u);
}

TEST_F(ScenarioBootstrap, DepartureWhileSettlingFails) {
    RequestAndArrive(90, 100);
    guest_.SetTitle(kEntrance, kScene, 0x0123);
    // Frame 109 is 9 frames after arrival, one short of the settle budget of 10, so a newly
    // pending entrance is a failure.
    EXPECT_FALSE(Advance(109));
    EXPECT_EQ(error_, "native scenario departed before its settle budget");
    EXPECT_EQ(bootstrap_.Stats().error, "native scenario departed before its settle budget");
}

TEST_F(ScenarioBootstrap, DepartureAfterSettlingCompletesTheScenario) {
    RequestAndArrive(90, 100);
    // Jumping from 100 to 111 shows that progress comes from frame numbers and not from the number
    // of Advance calls.
    ASSERT_TRUE(Advance(111));
    guest_.SetTitle(kEntrance, kScene, 0x0123);
    testing::internal::CaptureStdout();
    // With the settle budget met, the same pending entrance ends the scenario successfully. The 12
    // elapsed frames split into 10 settling and 2 capturing, and 0x0123 prints as 291.
    ASSERT_TRUE(Advance(112));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "tavro_native_game: scenario market completed when native gameplay requested entrance 291 after 12 "
              "target frames\n");
    const NativeScenarioBootstrapStats& s = bootstrap_.Stats();
    EXPECT_TRUE(bootstrap_.Complete());
    EXPECT_EQ(s.completion_reason, "native_transition_after_settle");
    EXPECT_EQ(s.native_departure_entrance, 0x0123u);
    EXPECT_EQ(s.complete_guest_frame, 112u);
    EXPECT_EQ(s.settle_frames_observed, 10u);
    EXPECT_EQ(s.capture_frames_observed, 2u);
}

TEST_F(ScenarioBootstrap, FailsWhenTheSceneChangesUnderIt) {
    RequestAndArrive(90, 100);
    ASSERT_TRUE(Advance(112));
    // The slot is empty here, so this is a scene change without a request and fails, although the
    // settle budget is already met.
    guest_.SetTitle(kEntrance, kScene + 1, kNonePending);
    EXPECT_FALSE(Advance(113));
    EXPECT_EQ(error_, "native scenario changed while collecting coverage");
}

// Breaks one thing per case and expects failure on the first frame. For a faulting function the
// message joins the bootstrap's own prefix with the text the guest supplied.
TEST_F(ScenarioBootstrap, GuestFailuresEndTheScenarioWithTheirReason) {
    const struct {
        const char* what;
        std::function<void(FakeGuest&)> break_guest;
        std::string message;
    } cases[] = {
        {"entrance unreadable", [](FakeGuest& g) { g.bytes.erase(kEntranceAddress + 3); },
         "cannot read the native scene-transition state"},
        {"scene unreadable", [](FakeGuest& g) { g.bytes.erase(kBootstrapPlayState + kSceneOffset); },
         "cannot read the native scene-transition state"},
        {"effect unreadable",
         [](FakeGuest& g) {
             // The default preparation handler would write the effect byte back, so it has to be
             // replaced along with the erasure for the read to fail.
             g.bytes.erase(kBootstrapPlayState + kEffectOffset);
             g.handlers[kPrepareFunction] = [](FakeGuest&, std::span<const std::uint32_t>, std::uint32_t*,
                                               std::string*) { return true; };
         },
         "cannot read the prepared native transition effect"},
        {"request faults",
         [](FakeGuest& g) {
             g.handlers[kRequestFunction] = [](FakeGuest&, std::span<const std::uint32_t>, std::uint32_t*,
                                               std::string* error) {
                 *error = "native A32 function exceeded host-transition limit";
                 return false;
             };
         },
         "native transition helper failed: native A32 function exceeded host-transition limit"},
        {"preparation faults",
         [](FakeGuest& g) {
             g.handlers[kPrepareFunction] = [](FakeGuest&, std::span<const std::uint32_t>, std::uint32_t*,
                                               std::string* error) {
                 *error = "native A32 function entry is not executable";
                 return false;
             };
         },
         "native transition-effect preparation failed: native A32 function entry is not executable"},
    };
    for (const auto& c : cases) {
        // Each case gets its own guest and bootstrap, since erased bytes, replaced handlers and a
        // Failed status would otherwise carry over.
        FakeGuest guest;
        c.break_guest(guest);
        NativeScenarioBootstrap bootstrap{Contract(), MakeRecipe()};
        std::string error;
        EXPECT_FALSE(bootstrap.Advance(guest, kBootstrapPlayState, 1, &error)) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
        EXPECT_EQ(bootstrap.Stats().status, Status::Failed) << c.what;
        // Failed persists on the next frame, and a null error pointer is accepted while reporting
        // it.
        EXPECT_FALSE(bootstrap.Advance(guest, kBootstrapPlayState, 2, nullptr)) << c.what;
    }
}

// Uses a suite name of its own because GoogleTest does not allow TEST and TEST_F to share one.
TEST(ScenarioBootstrapStatus, NamesEveryStatus) {
    const char* names[] = {"waiting_for_play_state", "waiting_for_transition_slot", "requested", "settling",
                           "capturing", "complete", "failed", "unknown"};
    // The values 0 to 6 pin the numeric order of the statuses; 7 lies past the last named one and
    // must give the fallback text.
    for (std::uint8_t value = 0; value < 8; ++value) {
        EXPECT_STREQ(NativeScenarioBootstrapStatusName(static_cast<Status>(value)), names[value]);
    }
}

TEST_F(ScenarioBootstrap, ReportsEveryMemberInOrder) {
    testing::internal::CaptureStdout();
    RequestAndArrive(90, 100);
    for (std::uint64_t frame = 101; frame <= 115; ++frame) ASSERT_TRUE(Advance(frame));
    testing::internal::GetCapturedStdout();

    // The ordered type keeps members in the order they are parsed, which makes the order part of
    // the expectation. The default json type would sort them by key.
    const nlohmann::ordered_json expected = nlohmann::ordered_json::parse(R"({
        "catalog_format": "tavro_structural_scenario_catalog_v2",
        "id": "market",
        "status": "complete",
        "ready": true,
        "complete": true,
        "entrance_index": 177,
        "scene_id": 16,
        "local_entrance_index": 2,
        "field": 3840,
        "scene_path": "scenes/market",
        "semantic_scene": "town_square",
        "validation_status": "validated",
        "first_observed_guest_frame": 90,
        "request_guest_frame": 90,
        "ready_guest_frame": 100,
        "complete_guest_frame": 115,
        "play_state_address": 135266304,
        "current_entrance": 177,
        "pending_entrance": 65535,
        "observed_scene_id": 16,
        "transition_effect": 3,
        "settle_frames_required": 10,
        "settle_frames_observed": 10,
        "capture_frames_required": 5,
        "capture_frames_observed": 5,
        "play_state_wait_frames": 0,
        "transition_slot_wait_frames": 0,
        "transition_helper_calls": 1,
        "transition_effect_preparation_calls": 1,
        "transition_helper_rejections": 0,
        "transition_request_accepted": true,
        "requested_entrance_observed_after_request": true,
        "requested_entrance_first_observed_guest_frame": 91,
        "target_scene_observed_after_entrance": true,
        "target_scene_after_entrance_guest_frame": 91,
        "resolved_entrance": 177,
        "target_identity_validated": true,
        "entrance_normalized_by_native_loader": false,
        "identity_validation": "exact_entrance_and_scene",
        "completion_reason": "full_capture_budget",
        "native_departure_entrance": 65535,
        "already_at_target": false,
        "error": "",
        "state_trace": [
            {"guest_frame": 90, "current_entrance": 0, "pending_entrance": 65535, "scene_id": 0},
            {"guest_frame": 91, "current_entrance": 177, "pending_entrance": 177, "scene_id": 16},
            {"guest_frame": 100, "current_entrance": 177, "pending_entrance": 65535, "scene_id": 16}
        ],
        "coverage": {
            "setups": 1, "gameplay_setups": 2, "cutscene_setups": 3, "spawns": 4, "transition_actors": 5,
            "light_settings": 6, "cutscene_references": 7, "actor_placements": 8, "decoded_light_records": 9,
            "cutscene_sources": 10, "unresolved_commands": 11
        }
    })");
    const nlohmann::ordered_json report = bootstrap_.ToJson();
    // Equal sizes are required before the loop, because the second iterator is advanced without a
    // check against its end.
    ASSERT_EQ(report.size(), expected.size());
    auto actual = report.items().begin();
    for (const auto& member : expected.items()) {
        EXPECT_EQ(actual.key(), member.key());
        EXPECT_EQ(actual.value(), member.value()) << member.key();
        if (member.value().is_number()) {
            // The library treats a signed and an unsigned number of equal value as equal, so the
            // type needs its own check. Parsed non-negative integers are unsigned.
            EXPECT_TRUE(actual.value().is_number_unsigned()) << member.key();
        }
        ++actual;
    }
    EXPECT_EQ(report, expected);  // member order inside the trace and the coverage too
}

}  // namespace
}  // namespace TavroNativeGame
