/*
 * Gives tests a fixture that builds a host with a process on top of it, and the means to feed them
 * calls and look at what came of it. Script stores steps by pc; while the process runs, Callback
 * looks up the current pc, notes the visit, sets the registers and reports a supervisor call. Svc
 * goes round the run loop and calls HandleSvc itself. Both ways act on the same host, process and
 * guest memory, so a test can mix them, but a script has to be in place before RunUntilWait
 * reaches its pcs.
 */
#pragma once

// The host services over a real guest process. Supervisor calls are made either directly (Svc, on a
// scratch register file) or by scripted guest threads that the process runs: each scripted step is
// one supervisor call at a pc, and the thread goes on at pc + 4 as the run loop decides.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tavro_native/guest/a32/packed_op.h"
#include "tavro_native/guest/process/native_a32_process.h"
#include "tavro_native/host/kernel/request_text.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"

namespace host_test {

using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::GuestState;
using TavroNativeGame::NativeA32CtrHostConfig;
using TavroNativeGame::NativeA32CtrHostServices;
using TavroNativeGame::NativeA32CtrSvcEvent;
using TavroNativeGame::NativeA32HostContext;
using TavroNativeGame::NativeA32HostResult;
using TavroNativeGame::NativeA32Memory;
using TavroNativeGame::NativeA32Process;

inline constexpr std::uint32_t kCodeBase = 0x00100000;
inline constexpr std::uint32_t kCodeSize = 0x00010000;
// Entry points of the secondary threads a test starts.
inline constexpr std::uint32_t kThreadA = kCodeBase + 0x100;
// A script takes one word per step, so the 0x100 bytes between entry points hold 64 steps before
// one thread's script runs into the next one's.
inline constexpr std::uint32_t kThreadB = kCodeBase + 0x200;
inline constexpr std::uint32_t kDataBase = 0x10000000;
inline constexpr std::uint32_t kDataSize = 0x00010000;
inline constexpr std::uint32_t kStackBase = 0x08000000;
inline constexpr std::uint32_t kStackSize = 0x00010000;
inline constexpr std::uint32_t kTlsBase = 0x1FF82000;
inline constexpr std::uint32_t kTlsSize = 0x1000;
// The calling thread's command buffer, where service requests and replies go.
inline constexpr std::uint32_t kCommandBuffer = kTlsBase + 0x80;
inline constexpr std::uint32_t kPrimaryPriority = 0x30;
inline constexpr std::uint32_t kLinearHeapBase = 0x14000000;
inline constexpr std::uint32_t kHeapBase = 0x08100000;

constexpr std::uint8_t Status(TavroNativeGame::NativeA32ThreadStatus status) {
    return static_cast<std::uint8_t>(status);
}
inline constexpr std::uint8_t kReady = Status(TavroNativeGame::NativeA32ThreadStatus::kReady);
inline constexpr std::uint8_t kWaiting = Status(TavroNativeGame::NativeA32ThreadStatus::kWaiting);
inline constexpr std::uint8_t kExited = Status(TavroNativeGame::NativeA32ThreadStatus::kExited);

inline NativeA32CtrHostConfig DefaultConfig() {
    NativeA32CtrHostConfig config;
    // The ten values go by position, so inserting one in the middle shifts every limit after it.
    config.limit_values = {0x18, 0x4000000, 32, 32, 32, 8, 8, 8, 2, 0};
    config.linear_heap_base_address = kLinearHeapBase;
    config.linear_heap_size = 0x100000;
    // The heap runs from 0x08100000 to 0x08200000, clear of the primary stack, which ends at
    // 0x08010000.
    config.heap_base_address = kHeapBase;
    config.heap_size = 0x100000;
    return config;
}

struct Outcome {
    NativeA32HostResult result;
    GuestState state;
};

// One scripted supervisor call: registers set by `setup`, then the call `svc`; `seen` records the
// registers the thread had on arriving at this step (the previous call's outputs).
struct Step {
    std::uint32_t svc = 0;
    // May be left empty; the call then gets the registers just as the thread brought them.
    std::function<void(GuestState&)> setup;
};

class HostFixture : public ::testing::Test {
protected:
    void SetUp() override { Start(DefaultConfig()); }

    void Start(NativeA32CtrHostConfig config) {
        // The old process holds a reference to the old host, so it has to go before the next line
        // replaces that host. script_ and visits_ are not cleared: after a second Start, earlier
        // scripts still apply and visits add up.
        process.reset();
        host = std::make_unique<NativeA32CtrHostServices>(std::move(config));
        process = std::make_unique<NativeA32Process>(registry, *host);
        std::string error;
        ASSERT_TRUE(process->MapRegion(Region("code", kCodeBase, kCodeSize, false, true), &error)) << error;
        ASSERT_TRUE(process->MapRegion(Region("data", kDataBase, kDataSize, true, false), &error)) << error;
        TavroNativeGame::NativeA32PrimaryThreadConfig primary;
        primary.entrypoint = kCodeBase;
        primary.stack_base_address = kStackBase;
        primary.stack_size = kStackSize;
        primary.tls_base_address = kTlsBase;
        primary.tls_size = kTlsSize;
        primary.initial_cpsr = 0x10;
        primary.priority = kPrimaryPriority;
        // Comes after the MapRegion calls, because the process refuses region changes once a
        // thread exists. An ASSERT leaves only Start; a fatal failure during SetUp also keeps the
        // test body from running, but one in a Start called by the test does not end that test.
        ASSERT_TRUE(process->CreatePrimaryThread(primary, &error)) << error;
        process->SetNativeBlockCallback(&HostFixture::Callback, this);
    }

    static TavroNativeGame::NativeA32MemoryRegionConfig Region(std::string name, std::uint32_t base,
                                                               std::uint64_t size, bool writable, bool executable) {
        TavroNativeGame::NativeA32MemoryRegionConfig config;
        config.name = std::move(name);
        config.base = base;
        config.size = size;
        config.writable = writable;
        config.executable = executable;
        return config;
    }

    NativeA32Memory& Memory() { return process->Memory(); }

    // A supervisor call made directly by `thread`, on a scratch register file.
    Outcome Svc(std::uint32_t svc, std::initializer_list<std::uint32_t> registers, std::uint32_t thread = 0,
                std::uint32_t thread_pointer = kTlsBase) {
        Outcome outcome;
        std::uint32_t i = 0;
        for (const std::uint32_t value : registers) {
            // Values fill r0 upwards. The list has to stay below 16 values: r15 is overwritten
            // after the loop, and more would run past the registers.
            outcome.state.r[i++] = value;
        }
        outcome.state.r[15] = 0x00100200;
        // The default is the primary thread's TLS. A call made as another thread keeps it unless
        // the caller also passes that thread's own pointer.
        outcome.state.thread_pointer = thread_pointer;
        NativeA32HostContext context{process.get(), thread};
        outcome.result = host->HandleSvc(svc, outcome.state, Memory(), context);
        return outcome;
    }

    // A scripted thread: its steps at entry, entry + 4, ...; the last step should block for good.
    void Script(std::uint32_t entry, std::vector<Step> steps) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            // A step already stored at this pc is replaced. Three steps at kThreadA fill
            // 0x00100100, 0x00100104 and 0x00100108.
            script_[entry + 4 * static_cast<std::uint32_t>(i)] = std::move(steps[i]);
        }
    }

    std::uint32_t AddThread(std::uint32_t entry, std::uint32_t priority) {
        TavroNativeGame::NativeA32ThreadConfig config;
        config.entrypoint = entry;
        // Each added thread gets the same stack top, 0x08008000, inside the primary thread's stack
        // region. The scripts themselves only set registers and make calls, so they do not use it.
        config.stack_top = kStackBase + 0x8000;
        config.initial_cpsr = 0x10;
        config.priority = priority;
        std::string error;
        const auto id = process->CreateThread(config, &error);
        EXPECT_TRUE(id.has_value()) << error;
        // A failed creation yields 0, which is also the primary thread's id, so later checks in
        // that test would look at the wrong thread.
        return id.value_or(0);
    }

    TavroNativeGame::NativeA32ProcessRunResult RunUntilWait() {
        TavroNativeGame::NativeA32ProcessRunResult result = process->Run(1000, 1024);
        // Only a fault fails the test here; the caller has to check any other status it cares
        // about.
        EXPECT_NE(result.status, TavroNativeGame::kRunFaulted) << result.error;
        return result;
    }

    // pcs of the scripted steps each thread has reached, in order.
    std::vector<std::uint32_t> Visits(std::uint32_t thread) const {
        const auto found = visits_.find(thread);
        // A thread that reached no scripted step gives an empty list, not an error.
        return found == visits_.end() ? std::vector<std::uint32_t>{} : found->second;
    }

    void WriteWords(std::uint32_t address, std::initializer_list<std::uint32_t> words) {
        for (const std::uint32_t word : words) {
            ASSERT_TRUE(Memory().Write32(address, word));
            address += 4;
        }
    }

    std::uint32_t ReadWord(std::uint32_t address) {
        std::uint32_t value = 0;
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(Memory().Read32(address, &value));
        return value;
    }

    // Needs at least one recorded event, as back() on an empty container is undefined.
    const NativeA32CtrSvcEvent& LastEvent() const { return host->SvcEvents().back(); }

    bool HasEventStartingWith(const std::string& prefix) const {
        for (const NativeA32CtrSvcEvent& event : host->SvcEvents()) {
            // Searching backwards from position 0 can match only at the start of the name, so this
            // is a prefix test. An empty prefix matches the first event there is.
            if (event.name.rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }

    static Step Sleep() {
        // r0 and r1 are the two halves of one 64-bit time, here -1.
        return {0x0A, [](GuestState& s) { s.r[0] = s.r[1] = 0xFFFFFFFF; }};
    }

    tavro::recomp::a32::Registry registry{};
    std::unique_ptr<NativeA32CtrHostServices> host;
    // Declared last so that it is destroyed first, while the registry and host it refers to still
    // exist.
    std::unique_ptr<NativeA32Process> process;

private:
    static bool Callback(std::uint32_t pc, GuestState& state, tavro::recomp::a32::MemoryBus&,
                         ExecutionResult* result, std::uint32_t, std::uint32_t* consumed, void* user) {
        auto* self = static_cast<HostFixture*>(user);
        const auto found = self->script_.find(pc);
        if (found == self->script_.end()) {
            // False tells the process that this pc has no native block.
            return false;
        }
        // Filed under the running thread, so two threads sharing one script keep separate lists. A
        // pc reached twice is listed twice.
        self->visits_[self->process->CurrentThreadId()].push_back(pc);
        // Calling an empty std::function throws, hence the check.
        if (found->second.setup) {
            found->second.setup(state);
        }
        result->kind = tavro::recomp::a32::kExitSupervisorCall;
        result->pc = pc;
        result->detail = found->second.svc;
        *consumed = 1;
        return true;
    }

    std::map<std::uint32_t, Step> script_;
    std::map<std::uint32_t, std::vector<std::uint32_t>> visits_;
};

}  // namespace host_test
