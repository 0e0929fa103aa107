#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tavro_native/guest/aot/tavro_native_compiled_functions.h"
#include "tavro_native/guest/aot/tavro_native_direct_aot.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_test/child_process.h"

#include "aot_test_support.h"

namespace {

using namespace TavroNativeGame;
using namespace aot_test;
using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::GuestState;
using tavro::recomp::a32::MemoryBus;

// One block-level call through the whole-program entry, with the module's blocks run by the
// executable's packed-operation executor.
struct BlockLevel {
    BlockLevel() { MapRamPage(memory); }

    std::string Run(std::uint32_t pc, std::uint32_t budget = 1000, std::uint32_t stop = 0) {
        ExecutionResult result;
        std::uint32_t blocks = 99;
        stats = {};
        const bool ran = ExecuteTavroWholeAotFunction(pc, state, memory, &result, &stats,
                                                      ContinueWholeAotExternalCallInGuest, budget, &blocks, callback,
                                                      &seen, hooks.data(), hooks.size(), filter_pointer(), skip_first,
                                                      stop);
        if (!ran) return "none blocks=" + std::to_string(blocks);
        return DescribeExit(result, state, blocks) + " r0=" + std::to_string(state.r[0]);
    }

    const TavroAotBlockEntryFilter* filter_pointer() {
        filter = {};
        for (std::uint32_t hook : hooks) BlockEntryFilterAdd(filter, hook);
        return hooks.empty() ? nullptr : &filter;
    }

    static void Record(std::uint32_t pc, GuestState&, MemoryBus&, void* user) {
        static_cast<std::vector<std::uint32_t>*>(user)->push_back(pc);
    }

    NativeA32Memory memory;
    GuestState state;
    TavroWholeAotStats stats;
    NativeA32BlockEntryCallback callback = nullptr;
    std::vector<std::uint32_t> seen;
    std::vector<std::uint32_t> hooks;
    TavroAotBlockEntryFilter filter;
    bool skip_first = false;
};

std::string WithBlockLevelModule(const std::function<std::string()>& body) {
    tavro_test::ChildOutcome outcome = tavro_test::RunInFreshChild([&] {
        ConfigureTitlePlugin(std::filesystem::path(TAVRO_AOT_FIXTURE_DIR) / "title_aot_fixture_direct_only.so");
        return body();
    });
    EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.output;
    return outcome.output;
}

std::string Stats(const TavroWholeAotStats& s) {
    return " calls=" + std::to_string(s.calls) + " resolved=" + std::to_string(s.resolved_indirect_calls) +
           " svc=" + std::to_string(s.svc_exits) + " limit=" + std::to_string(s.block_limit_exits) +
           " faults=" + std::to_string(s.memory_faults) + " unsupported=" + std::to_string(s.unsupported_exits);
}

TEST(BlockLevelDispatch, FunctionsChainThroughTheEntryListUntilAnExit) {
    const std::string report = WithBlockLevelModule([] {
        std::string text;
        {
            BlockLevel call;
            text += call.Run(0x300000);
            text += Stats(call.stats) + "\n";
        }
        {
            BlockLevel call;
            text += call.Run(0x300000, 2);
            text += Stats(call.stats) + "\n";
        }
        {
            BlockLevel call;
            text += call.Run(0x300000, 1000, 0x300100);
            text += "\n";
        }
        {
            BlockLevel call;
            call.state.r[2] = 0x1000;
            text += call.Run(0x300200);
            text += Stats(call.stats) + "\n";
            call.state.r[2] = kRamBase;
            text += call.Run(0x300200) + "\n";
        }
        {
            BlockLevel call;
            text += call.Run(0x300300) + "\n";
            text += call.Run(0x300400) + "\n";  // an entry without a function
            text += call.Run(0x300004) + "\n";  // not an entry
            text += call.Run(0x300000, 0) + "\n";
        }
        return text;
    });
    EXPECT_EQ(report,
              "kind=2 pc=300104 reason=0 detail=32 r15=300104 blocks=4 r0=4 calls=1 resolved=1 svc=1 limit=0 "
              "faults=0 unsupported=0\n"
              "kind=5 pc=300080 reason=0 detail=2 r15=300080 blocks=2 r0=2 calls=1 resolved=0 svc=0 limit=1 "
              "faults=0 unsupported=0\n"
              "kind=1 pc=300100 reason=0 detail=0 r15=300100 blocks=3 r0=3\n"
              "kind=4 pc=300200 reason=0 detail=1000 r15=300200 blocks=1 r0=0 calls=1 resolved=0 svc=0 limit=0 "
              "faults=1 unsupported=0\n"
              "kind=1 pc=300240 reason=0 detail=0 r15=300240 blocks=1 r0=0\n"
              "kind=1 pc=300304 reason=0 detail=0 r15=300304 blocks=1 r0=0\n"
              "none blocks=0\n"
              "none blocks=0\n"
              "none blocks=99\n");
}

TEST(BlockLevelDispatch, BlockEntryCallbackHonoursHooksAndSkipFirst) {
    const std::string report = WithBlockLevelModule([] {
        std::string text;
        for (int variant = 0; variant < 3; ++variant) {
            BlockLevel call;
            call.callback = BlockLevel::Record;
            if (variant == 1) call.hooks = {0x300040, 0x300100, 0x7000};
            if (variant == 2) call.skip_first = true;
            call.Run(0x300000);
            for (std::uint32_t pc : call.seen) text += Hex(pc) + ",";
            text += "|";
        }
        return text;
    });
    EXPECT_EQ(report, "300000,300040,300080,300100,|300040,300100,|300040,300080,300100,|");
}

TEST(BlockLevelDispatch, ModuleAnswersAsAvailableButNotAsWholeProgram) {
    const std::string report = WithBlockLevelModule([] {
        return std::to_string(TavroWholeAotPluginV2Available()) + std::to_string(TavroWholeAotAvailable()) +
               std::to_string(TavroWholeAotPluginObservesMemoryWrites()) +
               std::to_string(TavroWholeAotPluginExecutionActive());
    });
    EXPECT_EQ(report, "0110");
}

TEST(BlockLevelDispatch, RunnerRefusesMissingPiecesAndAnEmptyBudget) {
    TavroWholeAotFlow flow{kFlowHandled, 0, 0};
    GuestState state;
    TavroWholeAotFrame frame{&state};
    TavroWholeAotContext context;
    TavroWholeAotStats stats;
    context.stats = &stats;
    const tavro::recomp::a32::PackedOp ops[1] = {{0xE2800001, 2 | (14u << 8)}};
    ExecuteDirectAotBlock(&flow, &frame, &context, 0x1000, nullptr, 1);
    EXPECT_EQ(flow.kind, kFlowFailure);
    EXPECT_EQ(flow.pc, 0x1000u);
    ExecuteDirectAotBlock(&flow, &frame, &context, 0x1000, ops, 0);
    EXPECT_EQ(flow.kind, kFlowFailure);
    ExecuteDirectAotBlock(nullptr, &frame, &context, 0x1000, ops, 1);  // nothing to write into
    context.blocks_remaining = 0;
    ExecuteDirectAotBlock(&flow, &frame, &context, 0x2000, ops, 1);
    EXPECT_EQ(flow.kind, kFlowBudget);
    EXPECT_EQ(flow.pc, 0x2000u);
    EXPECT_EQ(stats.block_limit_exits, 1u);
    EXPECT_EQ(state.r[0], 0u);
}

}  // namespace
