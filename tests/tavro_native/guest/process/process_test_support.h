/*
 * Supplies the process tests with a guest that needs no real machine code. The process asks
 * Script::Callback to execute at a pc, and the callback plays the step filed there and reports its
 * exit. A supervisor-call exit then reaches ScriptedHost, which records the call and returns the
 * answer filed for its number. ProcessFixture connects these parts to a process with a primary
 * thread, so a test mostly fills the two tables, runs the process and reads the recorded lists.
 */
#pragma once

// A scripted guest for the process tests: a table pc -> step that the native-block callback plays,
// and a host whose supervisor-call answers are given per call number.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tavro_native/guest/a32/packed_op.h"
#include "tavro_native/guest/memory/memory_test_support.h"
#include "tavro_native/guest/process/native_a32_process.h"

namespace process_test {

using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::GuestState;
using TavroNativeGame::NativeA32HostContext;
using TavroNativeGame::NativeA32HostResult;
using TavroNativeGame::NativeA32Memory;
using TavroNativeGame::NativeA32Process;
using memory_test::Config;

inline constexpr std::uint32_t kCodeBase = 0x00100000;
inline constexpr std::uint32_t kCodeSize = 0x00010000;
inline constexpr std::uint32_t kStackBase = 0x08000000;
inline constexpr std::uint32_t kStackSize = 0x00010000;
inline constexpr std::uint32_t kTlsBase = 0x1FF82000;
inline constexpr std::uint32_t kTlsSize = 0x1000;
// Smaller numbers are more urgent, so tests choose values below or above this one to place a
// thread before or behind the primary.
inline constexpr std::uint32_t kPrimaryPriority = 0x30;

// The process reports a status as a plain byte, while the enum needs an explicit conversion before
// the two can be compared.
inline std::uint8_t Status(TavroNativeGame::NativeA32ThreadStatus status) {
    return static_cast<std::uint8_t>(status);
}

struct SvcCall {
    std::uint32_t svc = 0;
    std::uint32_t thread = 0;
    std::uint32_t pc = 0;
};

class ScriptedHost : public TavroNativeGame::NativeA32HostServices {
public:
    using Handler = std::function<NativeA32HostResult(GuestState&, NativeA32HostContext&)>;

    NativeA32HostResult HandleSvc(std::uint32_t svc, GuestState& state, NativeA32Memory&,
                                  NativeA32HostContext& context) override {
        // The call is recorded before the handler is looked up, so a number without a handler
        // still appears in the list, and the pc is the one from before the handler could change
        // the state.
        calls.push_back({svc, context.thread, state.r[15]});
        const auto found = handlers.find(svc);
        // A number without a handler gets a default-constructed result.
        return found == handlers.end() ? NativeA32HostResult{} : found->second(state, context);
    }

    bool CompleteSynchronousWait(std::uint32_t, const NativeA32HostResult&, GuestState&, NativeA32Memory&,
                                 NativeA32HostContext&, std::string* error) override {
        // Counted on each attempt, including failed ones, so a test can see how often the process
        // tried to finish a wait.
        ++wait_completions;
        if (!complete_waits && error != nullptr) {
            *error = wait_error;
        }
        return complete_waits;
    }

    void AbandonSynchronousWait(std::uint32_t svc, const NativeA32HostResult&, NativeA32HostContext& context) override {
        // This call receives no guest state, so the pc in the record is 0.
        abandoned.push_back({svc, context.thread, 0});
    }

    std::map<std::uint32_t, Handler> handlers;
    std::vector<SvcCall> calls;
    // By default a wait cannot be completed. A test sets this to true to let the process finish
    // it.
    bool complete_waits = false;
    std::string wait_error;
    int wait_completions = 0;
    std::vector<SvcCall> abandoned;
};

// One scripted dispatch step at a pc. Kind 0 or 1 continues at `next`; other kinds end the step with
// `detail`. `blocks` is what the callback reports as consumed.
struct Step {
    // The helpers below fill this struct by position, so the order of the fields must not change
    // without them.
    std::uint8_t kind = tavro::recomp::a32::kExitBranch;
    std::uint32_t next = 0;
    std::uint32_t detail = 0;
    std::uint32_t blocks = 1;
    std::function<void(GuestState&)> effect;  // runs before the result is filled
};

// A jump to its own pc makes an endless loop, and a larger block count uses up the budget in fewer
// steps.
inline Step Jump(std::uint32_t next, std::uint32_t blocks = 1) {
    return Step{tavro::recomp::a32::kExitBranch, next, 0, blocks, {}};
}
inline Step Svc(std::uint32_t number) { return Step{tavro::recomp::a32::kExitSupervisorCall, 0, number, 1, {}}; }
inline Step Wait() { return Step{tavro::recomp::a32::kExitWait, 0, 0, 1, {}}; }
inline Step MemoryFault(std::uint32_t address) {
    return Step{tavro::recomp::a32::kExitMemoryFault, 0, address, 1, {}};
}

// Without a resume address the optional stays empty, which differs from resuming at address 0.
inline NativeA32HostResult Answer(std::uint8_t action, std::optional<std::uint32_t> resume = std::nullopt,
                                  std::string error = {}) {
    return NativeA32HostResult{action, resume, 0, std::move(error)};
}

// Steps are found by pc alone, so two threads that reach the same pc play the same step. visited
// and remaining grow together, and equal indexes belong to the same call.
struct Script {
    std::map<std::uint32_t, Step> steps;
    std::vector<std::uint32_t> visited;
    std::vector<std::uint32_t> remaining;  // blocks remaining at each call

    static bool Callback(std::uint32_t pc, GuestState& state, tavro::recomp::a32::MemoryBus&,
                         ExecutionResult* result, std::uint32_t blocks_remaining, std::uint32_t* consumed,
                         void* user) {
        auto* script = static_cast<Script*>(user);
        const auto found = script->steps.find(pc);
        if (found == script->steps.end()) {
            // False tells the process that there is no native block at this pc. Such a call is not
            // recorded, and the result and the consumed count stay untouched.
            return false;
        }
        script->visited.push_back(pc);
        script->remaining.push_back(blocks_remaining);
        // This is a reference into the map. An effect may add steps, which leaves it valid, but
        // must not erase or replace its own step while it runs.
        const Step& step = found->second;
        if (step.effect) {
            step.effect(state);
        }
        result->kind = step.kind;
        // A jump continues at the step's target. Other exits, such as a wait or a supervisor call,
        // report the pc at which they happened.
        result->pc = step.kind <= tavro::recomp::a32::kExitBranch ? step.next : pc;
        result->detail = step.detail;
        *consumed = step.blocks;
        return true;
    }
};

// The thread pointer stays unset, so the process uses the base of the storage. The stack ends at
// 0x08010000, which is where the stack pointer starts.
inline TavroNativeGame::NativeA32PrimaryThreadConfig PrimaryConfig() {
    TavroNativeGame::NativeA32PrimaryThreadConfig config;
    config.entrypoint = kCodeBase;
    config.stack_base_address = kStackBase;
    config.stack_size = kStackSize;
    config.tls_base_address = kTlsBase;
    config.tls_size = kTlsSize;
    config.argument0 = 0x1234;
    config.initial_cpsr = 0x10;
    config.initial_fpscr = 0x03000000;
    config.priority = kPrimaryPriority;
    return config;
}

inline TavroNativeGame::NativeA32ThreadConfig ThreadConfig(std::uint32_t entry, std::uint32_t priority) {
    TavroNativeGame::NativeA32ThreadConfig config;
    config.entrypoint = entry;
    // The argument is derived from the entry, so threads with different entries can be told apart
    // by r0: 0x00100100 gives 0x0010A4A5.
    config.argument = entry ^ 0xA5A5;
    // This is the middle of the primary's stack, and the same for each secondary thread. The steps
    // built by the helpers here do not touch the stack, so the threads do not disturb each other.
    config.stack_top = kStackBase + 0x8000;
    config.initial_cpsr = 0x10;
    config.priority = priority;
    return config;
}

// A process with an executable code region, a created primary thread at kCodeBase and the script
// installed as native-block callback.
class ProcessFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(process.MapRegion(Config("code", kCodeBase, kCodeSize, false, true), &error)) << error;
        ASSERT_TRUE(process.CreatePrimaryThread(PrimaryConfig(), &error)) << error;
        process.SetNativeBlockCallback(&Script::Callback, &script);
    }

    // The check is an EXPECT because a gtest ASSERT cannot be used in a function that returns a
    // value. After a failure the result is 0, the primary's ID, but the test is already marked as
    // failed.
    std::uint32_t AddThread(std::uint32_t entry, std::uint32_t priority) {
        std::string error;
        const auto id = process.CreateThread(ThreadConfig(entry, priority), &error);
        EXPECT_TRUE(id.has_value()) << error;
        return id.value_or(0);
    }

    tavro::recomp::a32::Registry registry{};
    ScriptedHost host;
    NativeA32Process process{registry, host};
    Script script;

    // The answer is copied into the handler and returned unchanged on each call. Filing another
    // one for the same number replaces it.
    void AnswerSvc(std::uint32_t svc, NativeA32HostResult answer) {
        host.handlers[svc] = [answer](GuestState&, NativeA32HostContext&) { return answer; };
    }
};

}  // namespace process_test
