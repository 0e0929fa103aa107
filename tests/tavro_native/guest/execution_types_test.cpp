#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tavro_native/guest/a32/packed_op.h"
#include "tavro_native/guest/guest_state.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/guest/memory_bus.h"
#include "tavro_native/guest/native_a32_host_services.h"

namespace {

using namespace tavro::recomp::a32;
using namespace TavroNativeGame;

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
    NativeA32Memory memory;  // empty: the base behaviour never touches it
    const auto result = services.HandleFallback(FallbackReason::kVfpUnsupported, 0x100000, PackedOp{}, state, memory);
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
    NativeA32Memory memory;
    EXPECT_FALSE(services.CompleteSynchronousWait(0x0A, NativeA32HostResult{}, state, memory, context, &error));
    EXPECT_EQ(error, "unchanged");
    EXPECT_EQ(state.r[0], 7u);
}

}  // namespace
