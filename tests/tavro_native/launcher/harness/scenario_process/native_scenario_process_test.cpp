// The scenario bootstrap on a real guest process: the transition helpers it calls are guest code
// run through the title code module, and what it watches is guest memory those helpers write.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "elf_title/elf_title_session.h"
#include "tavro_native/launcher/harness/native_scenario_bootstrap.h"
#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

constexpr std::uint32_t kReturnAddress = 0xFFFF0000;  // outside the program: calls leave there
// Decimal 177, the number the expected log lines print. The low four bits are the position within
// the scene's block, so 0x00B1 >> 4 gives scene 0x0B.
constexpr std::uint16_t kEntrance = 0x00B1;
constexpr std::uint8_t kScene = kEntrance >> 4;  // the program's loader numbers scenes so

// The symbol table is parsed afresh on each call. A missing file, an absent name or a non-numeric
// value throws, so a wrong table ends the test instead of handing the guest a made-up address.
std::uint32_t Symbol(const std::string& name) {
    std::ifstream in(std::filesystem::path(TAVRO_SCENARIO_TITLE_DIR) / "scenario_title_symbols.json");
    return nlohmann::json::parse(in).at("symbols").at(name).get<std::uint32_t>();
}

class ScenarioOnGuestProcess : public ::testing::Test {
protected:
    void SetUp() override {
        tavro_test::BindElfTitleModule(TAVRO_SCENARIO_TITLE_MODULE);
        session_ = std::make_unique<tavro_test::ElfTitleSession>(
            std::filesystem::path(TAVRO_SCENARIO_TITLE_DIR) / "process_manifest.json", save_root_.Path());
        play_state_ = Symbol("scenario_play_state");
    }

    NativeScenarioRuntimeContract Contract() const {
        NativeScenarioRuntimeContract contract;
        contract.request_transition_function = Symbol("scenario_request_transition");
        contract.prepare_transition_effect_function = Symbol("scenario_prepare_transition_effect");
        contract.direct_call_return_address = kReturnAddress;
        contract.current_entrance_address = Symbol("scenario_current_entrance");
        // These four offsets mirror struct scenario_play_state in scenario_title.c, where static
        // asserts pin the same numbers. A change of that layout has to be made in both places.
        contract.play_scene_id_offset = 0x10;
        contract.pending_entrance_offset = 0x20;
        contract.pending_trigger_offset = 0x22;
        contract.transition_effect_offset = 0x24;
        // Equal to TRIGGER_DOOR in the guest code, which makes the effect helper store 5; any
        // other trigger would store 1.
        contract.transition_trigger = 0x14;
        contract.accepted_transition_identity = "requested_entrance_observed_before_target_scene";
        contract.native_departure_completion = "complete_after_settle";
        return contract;
    }

    static NativeScenarioRecipe Recipe() {
        NativeScenarioRecipe recipe;
        recipe.id = "guest_market";
        recipe.entrance_index = kEntrance;
        recipe.scene_id = kScene;
        // Together with the two capture frames this fixes the expected end: ready at frame 3, plus
        // 3 settle frames, plus 2 capture frames, is frame 8.
        recipe.settle_frames = 3;
        recipe.capture_frames = 2;
        recipe.ready_timeout_guest_frames = 60;
        return recipe;
    }

    // The title's frame loop, reduced to its scene loader.
    void RunSceneLoader() {
        std::string error;
        const std::array<std::uint32_t, 1> arguments{play_state_};
        // For a pending 0x00B1 the guest function stores 0x00B1 as the current entrance and 0x0B
        // as the scene, then sets the pending slot back to -1. With nothing pending it returns
        // without a change. A failed assertion here leaves only this helper; the calling test runs
        // on.
        ASSERT_TRUE(session_->Process().InvokeFunction(Symbol("scenario_load_pending"), arguments, kReturnAddress,
                                                       &error, 1'000'000, 1024))
            << error;
    }

    // Declared before the session so that it is destroyed after it: members go in reverse order,
    // and the session was given this folder's path.
    tavro_test::TempDir save_root_;
    std::unique_ptr<tavro_test::ElfTitleSession> session_;
    std::uint32_t play_state_ = 0;
};

TEST_F(ScenarioOnGuestProcess, RequestsThroughGuestCodeAndCompletes) {
    NativeScenarioBootstrap bootstrap{Contract(), Recipe()};
    NativeA32Process& process = session_->Process();
    std::string error;

    // Capture starts before the first Advance because the request line belongs to the text
    // compared at the end.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(bootstrap.Advance(process, play_state_, 1, &error)) << error;
    EXPECT_EQ(bootstrap.Stats().status, NativeScenarioBootstrapStatus::Requested);
    EXPECT_TRUE(bootstrap.Stats().transition_request_accepted);
    EXPECT_EQ(bootstrap.Stats().transition_effect, 5u);  // the door effect the trigger selects
    std::uint16_t pending = 0;
    // Read straight from guest memory, so the check covers what the guest helper stored and not
    // just what the bootstrap reports about itself.
    ASSERT_TRUE(process.Memory().Read16(play_state_ + 0x20, &pending));
    EXPECT_EQ(pending, kEntrance);

    // Still pending: the bootstrap waits without asking again.
    ASSERT_TRUE(bootstrap.Advance(process, play_state_, 2, &error)) << error;
    EXPECT_EQ(bootstrap.Stats().transition_helper_calls, 1u);

    // Run between frames 2 and 3, which makes frame 3 the first at which the target entrance and
    // scene can be observed.
    RunSceneLoader();
    for (std::uint64_t frame = 3; frame <= 8; ++frame) {
        ASSERT_TRUE(bootstrap.Advance(process, play_state_, frame, &error)) << error;
    }
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_TRUE(bootstrap.Complete());
    const NativeScenarioBootstrapStats& s = bootstrap.Stats();
    EXPECT_EQ(s.ready_guest_frame, 3u);
    EXPECT_EQ(s.complete_guest_frame, 8u);
    EXPECT_EQ(s.resolved_entrance, kEntrance);
    EXPECT_EQ(s.observed_scene_id, kScene);
    EXPECT_EQ(s.identity_validation, "exact_entrance_and_scene");
    EXPECT_EQ(s.completion_reason, "full_capture_budget");
    EXPECT_FALSE(s.already_at_target);
    EXPECT_EQ(out, "tavro_native_game: scenario guest_market requested native entrance 177 from PlayState 0x" +
                       [&] {
                           // A 32-bit address takes at most eight hex digits and the terminator,
                           // so sixteen bytes are enough.
                           char hex[16];
                           std::snprintf(hex, sizeof hex, "%x", play_state_);
                           return std::string(hex);
                       }() +
                       " effect 5\n"
                       "tavro_native_game: scenario guest_market reached native entrance 177 as resolved entrance "
                       "177 at guest frame 3\n"
                       "tavro_native_game: scenario guest_market completed structural capture at guest frame 8\n");
}

TEST_F(ScenarioOnGuestProcess, AGuestRequestRefusedWhileTheTitleHasOnePending) {
    // The title's own transition is in flight; its request helper refuses a second one.
    std::string error;
    std::uint32_t accepted = 0;
    // An entrance other than the recipe's, so the pending value checked below can only come from
    // this request. As a signed 16-bit value it is 291, not negative, and therefore counts as
    // pending.
    const std::array<std::uint32_t, 3> arguments{play_state_, 0x0123, 0x14};
    ASSERT_TRUE(session_->Process().InvokeFunctionWithResult(Symbol("scenario_request_transition"), arguments,
                                                             kReturnAddress, &accepted, &error, 1'000'000, 1024));
    ASSERT_EQ(accepted, 1u);

    NativeScenarioBootstrap bootstrap{Contract(), Recipe()};
    // Waiting for the slot is no failure: Advance still returns true, and only the status tells
    // the two apart.
    ASSERT_TRUE(bootstrap.Advance(session_->Process(), play_state_, 1, &error)) << error;
    EXPECT_EQ(bootstrap.Stats().status, NativeScenarioBootstrapStatus::WaitingForTransitionSlot);
    EXPECT_EQ(bootstrap.Stats().pending_entrance, 0x0123u);
    // Zero calls show that the bootstrap saw the occupied slot in guest memory by itself, without
    // having the guest helper refuse it.
    EXPECT_EQ(bootstrap.Stats().transition_helper_calls, 0u);
}

TEST_F(ScenarioOnGuestProcess, UnmappedStateFailsTheScenario) {
    NativeScenarioBootstrap bootstrap{Contract(), Recipe()};
    std::string error;
    // A play state address with no guest memory behind it makes Advance return false with a text,
    // unlike an occupied slot, which it waits out.
    EXPECT_FALSE(bootstrap.Advance(session_->Process(), 0x40000000, 1, &error));
    EXPECT_EQ(error, "cannot read the native scene-transition state");
}

}  // namespace
}  // namespace TavroNativeGame
