#pragma once

// A host over a real process with state in every part the document holds: shared kernel objects,
// waiters of every kind, the clock; and helpers to capture, restore and compare.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "tavro_native/host/host_test_support.h"

namespace host_test {

inline constexpr std::uint32_t kWaitThreadEntry = kCodeBase + 0x400;
inline constexpr std::uint32_t kArbiterThreadEntry = kCodeBase + 0x500;
inline constexpr std::uint32_t kSleepThreadEntry = kCodeBase + 0x600;
inline constexpr std::uint32_t kWaitArray = kDataBase + 0x800;
inline constexpr std::uint32_t kArbiterWord = kDataBase + 0x900;
inline constexpr std::uint32_t kPortName = kDataBase + 0xA00;

class HostStateFixture : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        Script(kCodeBase, {Sleep()});
    }

    // Handles: an event and a second handle to it, a mutex owned by the primary thread, a semaphore,
    // an arbiter, a srv: session. Waiters: one thread on the shared event and the semaphore, one on
    // the arbiter, one asleep with a finite time-out. The clock and the DSP frame clock moved on.
    void BuildScenario() {
        shared_event = Svc(0x17, {0, 0}).state.r[1];
        shared_event_copy = host->CreateHandle(host->LookupHandle(shared_event)->object);
        mutex = host->CreateHandle("mutex:guest");
        NativeA32CtrHostServices::AcquireKernelObject(*host->LookupHandle(mutex)->object, 0);
        semaphore = host->CreateHandle("semaphore:guest");
        arbiter = Svc(0x21, {}).state.r[1];
        ASSERT_TRUE(Memory().WriteBytes(kPortName, std::span<const std::uint8_t>(
                                                       reinterpret_cast<const std::uint8_t*>("srv:"), 5)));
        srv = Svc(0x2D, {0, kPortName}).state.r[1];
        WriteWords(kWaitArray, {shared_event_copy, semaphore});
        WriteWords(kArbiterWord, {0});

        Script(kWaitThreadEntry, {{0x25,
                                   [this](GuestState& s) {
                                       s.r[0] = 0xFFFFFFFF;
                                       s.r[1] = kWaitArray;
                                       s.r[2] = 2;
                                       s.r[3] = 0;
                                       s.r[4] = 0xFFFFFFFF;
                                   }},
                                  Sleep()});
        Script(kArbiterThreadEntry, {{0x22,
                                      [this](GuestState& s) {
                                          s.r[0] = arbiter;
                                          s.r[1] = kArbiterWord;
                                          s.r[2] = 1;  // wait while the word is below the value
                                          s.r[3] = 5;
                                      }},
                                     Sleep()});
        Script(kSleepThreadEntry, {{0x0A,
                                    [](GuestState& s) {
                                        s.r[0] = 1000000;  // 1 ms
                                        s.r[1] = 0;
                                    }},
                                   Sleep()});
        wait_thread = AddThread(kWaitThreadEntry, 0x20);
        arbiter_thread = AddThread(kArbiterThreadEntry, 0x21);
        sleep_thread = AddThread(kSleepThreadEntry, 0x22);
        ASSERT_EQ(RunUntilWait().status, TavroNativeGame::kRunWaiting);
        host->AdvanceSystemTicks(1000);
        host->SetDspAudioFrames({true, 0x200000, 3});
        ASSERT_EQ(host->SynchronizationWaiters().size(), 1u);
        ASSERT_EQ(host->ArbiterWaiters().size(), 1u);
        ASSERT_EQ(host->PendingSleepCount(), 1u);  // the primary thread sleeps for ever: no timer
    }

    // A request on a session as the title makes it; true when served.
    bool Request(std::uint32_t session, std::initializer_list<std::uint32_t> words) {
        WriteWords(kTlsBase + 0x80, words);
        return Svc(0x32, {session}).result.action == TavroNativeGame::kHostActionContinue;
    }

    // APT lock and events, HID shared memory and events with the accelerometer on, a DSP component,
    // semaphore event and interrupt event, a configured GSP framebuffer.
    void TouchServices() {
        const std::uint32_t apt = host->CreateHandle("client_session:APT:U");
        ASSERT_TRUE(Request(apt, {0x00010040, 0}));
        ASSERT_TRUE(Request(apt, {0x00020080, 0x300, 0x1}));
        const std::uint32_t hid = host->CreateHandle("client_session:hid:USER");
        ASSERT_TRUE(Request(hid, {0x000A0000}));
        ASSERT_TRUE(Request(hid, {0x00110000}));
        const std::uint32_t dsp = host->CreateHandle("client_session:dsp::DSP");
        WriteWords(kDataBase + 0xC00, {0x11223344, 0x55667788});
        ASSERT_TRUE(Request(dsp, {0x001100C2, 8, 0x1FF, 0x12345, (8u << 4) | 0xA, kDataBase + 0xC00}));
        ASSERT_TRUE(Request(dsp, {0x00160000}));
        ASSERT_TRUE(Request(dsp, {0x00150082, 2, 2, 0, shared_event}));
        ASSERT_TRUE(host->SetGspFramebuffer(1, 1, 0x18000000, 0x18100000, 240 * 3, 1, 1));
    }

    // Restores `document` into the live host; the error text on failure.
    std::string Restore(const nlohmann::json& document) {
        std::string error;
        if (!host->RestoreState(document, *process, &error)) {
            return error.empty() ? "(no message)" : error;
        }
        return "";
    }

    std::uint32_t shared_event = 0;
    std::uint32_t shared_event_copy = 0;
    std::uint32_t mutex = 0;
    std::uint32_t semaphore = 0;
    std::uint32_t arbiter = 0;
    std::uint32_t srv = 0;
    std::uint32_t wait_thread = 0;
    std::uint32_t arbiter_thread = 0;
    std::uint32_t sleep_thread = 0;
};

}  // namespace host_test
