#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tavro_native/guest/guest_state.h"
#include "tavro_native/guest/memory_bus.h"
#include "tavro_native/guest/native_a32_host_services.h"

namespace {

using namespace tavro::recomp::a32;
using namespace TavroNativeGame;

// The base behaviours never touch the memory; any storage stands in for it.
template <typename T>
T& Unused() {
    alignas(16) static unsigned char storage[64] = {};
    return *reinterpret_cast<T*>(storage);
}

class NoServices final : public NativeA32HostServices {
public:
    NativeA32HostResult HandleSvc(std::uint32_t, GuestState&, NativeA32Memory&, NativeA32HostContext&) override {
        return {};
    }
};

TEST(ExecutionTypes, NewRecordsAreAllZero) {
    const GuestState state;
    const ExecutionResult result;
    unsigned char zero[sizeof(GuestState)] = {};
    EXPECT_EQ(std::memcmp(&state, zero, GuestState::kHashedBytes), 0);
    EXPECT_EQ(result.kind, 0);
    EXPECT_EQ(result.pc, 0u);
    EXPECT_EQ(result.reason, FallbackReason::kNone);
    EXPECT_EQ(result.detail, 0u);
}

TEST(ExecutionTypes, BaseFallbackFaultsWithItsMessage) {
    NoServices services;
    GuestState state;
    state.r[0] = 0x1234;
    const GuestState before = state;
    const auto result = services.HandleFallback(FallbackReason::kVfpUnsupported, 0x100000,
                                                Unused<const PackedOp>(), state,
                                                Unused<NativeA32Memory>());
    EXPECT_EQ(result.action, kHostActionFault);
    EXPECT_FALSE(result.resume_pc.has_value());
    EXPECT_EQ(result.detail, 0u);
    EXPECT_EQ(result.error, "unhandled native A32 fallback");
    EXPECT_EQ(std::memcmp(&state, &before, GuestState::kHashedBytes), 0);
}

TEST(ExecutionTypes, BaseSynchronousWaitDeclinesWithoutTouchingAnything) {
    NoServices services;
    GuestState state;
    state.r[0] = 7;
    NativeA32HostContext context;
    std::string error = "unchanged";
    EXPECT_FALSE(services.CompleteSynchronousWait(0x0A, NativeA32HostResult{}, state,
                                                  Unused<NativeA32Memory>(), context, &error));
    EXPECT_EQ(error, "unchanged");
    EXPECT_EQ(state.r[0], 7u);
}

}  // namespace
